#include "skeleton/sk_motion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "skeleton/av_motion_event.h"
#include "skeleton/av_retarget_interface.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

#if defined(__SSE2__)
// SkChannel::interp_quat on up to four channels at once, giving the same floats: the square
// roots and divisions of the normalisations, the bulk of the work, go four to a vector. The
// results come back as four rows, one quaternion each; rows past count are to be dropped.
inline __attribute__((always_inline)) void interp_quat_rows(const float* const* a, const float* const* b,
                                                            int count, float u, __m128 (&rows)[4]) {
  // Lanes past count repeat the first channel.
  __m128 aw = _mm_loadu_ps(a[0]), ax = _mm_loadu_ps(a[count > 1 ? 1 : 0]),
         ay = _mm_loadu_ps(a[count > 2 ? 2 : 0]), az = _mm_loadu_ps(a[count > 3 ? 3 : 0]);
  __m128 bw = _mm_loadu_ps(b[0]), bx = _mm_loadu_ps(b[count > 1 ? 1 : 0]),
         by = _mm_loadu_ps(b[count > 2 ? 2 : 0]), bz = _mm_loadu_ps(b[count > 3 ? 3 : 0]);
  _MM_TRANSPOSE4_PS(aw, ax, ay, az);
  _MM_TRANSPOSE4_PS(bw, bx, by, bz);
  const __m128 sign_bit = _mm_set1_ps(-0.0f);
  __m128 d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(aw, bw), _mm_mul_ps(ax, bx)), _mm_mul_ps(ay, by)),
                        _mm_mul_ps(az, bz));
  // Opposite hemispheres: the shorter arc runs from -a.
  const __m128 flip = _mm_and_ps(_mm_cmplt_ps(d, _mm_setzero_ps()), sign_bit);
  d = _mm_xor_ps(d, flip);
  __m128 mv = _mm_set1_ps(1.0f - u), nv = _mm_set1_ps(u);
  const int far = _mm_movemask_ps(_mm_cmpge_ps(_mm_sub_ps(_mm_set1_ps(1.0f), d), _mm_set1_ps(0.05f)));
  // Nearly equal rotations take the linear weights without a trip through memory; only
  // rotations far apart take the sines.
  if (far & ((1 << count) - 1)) {
    alignas(16) float m[4], n[4], dots[4];
    _mm_store_ps(m, mv);
    _mm_store_ps(n, nv);
    _mm_store_ps(dots, d);
    for (int k = 0; k < count; k++) {
      if (!(far & (1 << k))) continue;
      const float theta = std::acos(dots[k]);
      const float s = std::sin(theta);
      m[k] = std::sin((1.0f - u) * theta) / s;
      n[k] = std::sin(u * theta) / s;
    }
    mv = _mm_load_ps(m);
    nv = _mm_load_ps(n);
  }
  mv = _mm_xor_ps(mv, flip);
  __m128 rw = _mm_add_ps(_mm_mul_ps(mv, aw), _mm_mul_ps(nv, bw));
  __m128 rx = _mm_add_ps(_mm_mul_ps(mv, ax), _mm_mul_ps(nv, bx));
  __m128 ry = _mm_add_ps(_mm_mul_ps(mv, ay), _mm_mul_ps(nv, by));
  __m128 rz = _mm_add_ps(_mm_mul_ps(mv, az), _mm_mul_ps(nv, bz));
  const __m128 len2 = _mm_add_ps(
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(rw, rw), _mm_mul_ps(rx, rx)), _mm_mul_ps(ry, ry)), _mm_mul_ps(rz, rz));
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 positive = _mm_cmpgt_ps(len2, _mm_setzero_ps());
  __m128 inv = _mm_or_ps(_mm_and_ps(positive, _mm_div_ps(one, _mm_sqrt_ps(len2))), _mm_andnot_ps(positive, one));
  // w >= 0.
  inv = _mm_xor_ps(inv, _mm_and_ps(_mm_cmplt_ps(_mm_mul_ps(rw, inv), _mm_setzero_ps()), sign_bit));
  rw = _mm_mul_ps(rw, inv);
  rx = _mm_mul_ps(rx, inv);
  ry = _mm_mul_ps(ry, inv);
  rz = _mm_mul_ps(rz, inv);
  _MM_TRANSPOSE4_PS(rw, rx, ry, rz);
  rows[0] = rw;
  rows[1] = rx;
  rows[2] = ry;
  rows[3] = rz;
}
#endif

// interp_quat_rows into out, which has room for four results whatever count is.
void interp_quats(const float* const* a, const float* const* b, int count, float u, float (*out)[4]) {
#if defined(__SSE2__)
  __m128 rows[4];
  interp_quat_rows(a, b, count, u, rows);
  for (int k = 0; k < 4; k++) _mm_storeu_ps(out[k], rows[k]);
#else
  for (int k = 0; k < count; k++) SkChannel::interp_quat(a[k], b[k], u, out[k]);
#endif
}

// interp_quats straight into the destinations (count of them), for channels that are neither
// added nor retargeted.
inline void interp_quats_to(const float* const* a, const float* const* b, float* const* dst, int count,
                            float u) {
#if defined(__SSE2__)
  __m128 rows[4];
  interp_quat_rows(a, b, count, u, rows);
  for (int k = 0; k < count; k++) _mm_storeu_ps(dst[k], rows[k]);
#else
  for (int k = 0; k < count; k++) SkChannel::interp_quat(a[k], b[k], u, dst[k]);
#endif
}

// Quaternion channels waiting for interp_quats. The batch is written out before any other
// channel, so every channel is still read, retargeted and written in channel order.
struct QuatBatch {
  int count = 0;
  int channel[4];
  SkJoint* joint[4];
  float* dst[4];
  const float* from[4];
  const float* to[4];
};

// Interpolates the batch, then adds, retargets and writes each channel in its order.
void write_quats(QuatBatch& batch, float u, bool additive, AvRetargetInterface* retarget,
                 const SkChannelArray& channels) {
  if (batch.count == 0) return;
  float out[4][4];
  interp_quats(batch.from, batch.to, batch.count, u, out);
  for (int b = 0; b < batch.count; b++) {
    float* dst = batch.dst[b];
    GmQuat q(out[b]);
    if (additive) {
      float current[4];
      if (dst)
        for (int v = 0; v < 4; v++) current[v] = dst[v];
      else
        channels.get(batch.channel[b]).get(current);
      q = GmQuat(current) * q;
    }
    if (retarget) q = retarget->applyRetargetJointRotation(channels.name(batch.channel[b]), q);
    if (dst) {
      dst[0] = q.w;
      dst[1] = q.x;
      dst[2] = q.y;
      dst[3] = q.z;
    } else {
      batch.joint[b]->quat()->value(q);
    }
  }
  batch.count = 0;
}

// Channels written straight into a buffer, neither added nor retargeted. Quaternions wait in
// groups of eight, two vectors' worth of independent work in flight; any other channel first
// writes out the quaternions before it, so that channels are still written in their order.
void sample_into_buffer(const SkChannelArray& channels, const float* p0, const float* p1, float u,
                        float* buffer, const GmBuffer<int>* map) {
  const int count = channels.size();
  const int* indices = map ? map->data() : nullptr;
  const int mapped = map ? map->size() : 0;
  const float* from[8];
  const float* to[8];
  float* dst[8];
  int pending = 0;
  auto flush = [&] {
    if (pending > 4) {
      interp_quats_to(from, to, dst, 4, u);
      interp_quats_to(from + 4, to + 4, dst + 4, pending - 4, u);
    } else if (pending > 0) {
      interp_quats_to(from, to, dst, pending, u);
    }
    pending = 0;
  };
  int fi = 0;
  for (int c = 0; c < count; c++) {
    const SkChannel::Type type = channels.type(c);
    const int at = fi;
    fi += SkChannel::size(type);
    int m = at;
    if (indices) {
      m = c < mapped ? indices[c] : -1;
      if (m < 0) continue;
    }
    if (type == SkChannel::Quat) {
      from[pending] = p0 + at;
      to[pending] = p1 + at;
      dst[pending] = buffer + m;
      if (++pending == 8) flush();
      continue;
    }
    flush();
    float out[4];
    const int k = SkChannel::interp(type, p0 + at, p1 + at, u, out);
    for (int v = 0; v < k; v++) buffer[m + v] = out[v];
  }
  flush();
}

// Index of the first frame past t, or frames.size(), searching from frame `from` on; key
// times are sorted. Forward playback moves a frame or two per call, so the next frames are
// looked at before the rest is halved. The halving picks its half without a branch: random
// times would mispredict every other step.
int first_frame_after(const std::vector<SkMotion::Frame>& frames, int from, float t) {
  const int n = int(frames.size());
  if (from > 0) {
    for (const int end = std::min(from + 4, n); from < end; from++)
      if (frames[size_t(from)].keytime > t) return from;
  }
  if (from >= n) return n;
  // The last frame at or before t lies in [first, first + count), or none does.
  const SkMotion::Frame* first = frames.data() + from;
  for (int count = n - from; count > 1;) {
    const int half = count / 2;
    first = first[half].keytime <= t ? first + half : first;
    count -= half;
  }
  return int(first - frames.data()) + (first->keytime <= t ? 1 : 0);
}

}  // namespace

SkMotion::SkMotion() = default;

SkMotion::~SkMotion() {
  init();
  for (AvMotionEvent* e : _events) delete e;
  _events.clear();
}

void SkMotion::connect(float* buffer) {
  _buffer = buffer;
  connected_skeleton(nullptr);
}

void SkMotion::disconnect() {
  connected_skeleton(nullptr);
  _buffer = nullptr;
  _channels.connect(nullptr);
}

void SkMotion::connected_skeleton(SkSkeleton* s) {
  _skeleton = s;
  _skeletonWatch = s ? s->lifeline().watch() : GmLifeline::Watch();
}

void SkMotion::drop_gone_skeleton() {
  if (_skeleton && !_skeletonWatch.alive()) {
    _skeleton = nullptr;
    _channels.connect(nullptr);
  }
}

void SkMotion::release() {
  if (_holders > 0) --_holders;
  if (_holders == 0 && _retired) delete this;
}

void SkMotion::retire() {
  _retired = true;
  if (_holders == 0) delete this;
}

void SkMotionHold::reset(SkMotion* motion) {
  // The new claim first: holding the motion already held must not let it go in between.
  if (motion) motion->hold();
  SkMotion* previous = get();
  _motion = motion;
  _watch = motion ? motion->lifeline().watch() : GmLifeline::Watch();
  if (previous) previous->release();
}

int SkMotion::removeMotionEvents() {
  const int count = int(_events.size());
  for (AvMotionEvent* e : _events) delete e;
  _events.clear();
  ++_eventsRevision;
  return count;
}

void SkMotion::free_frames() {
  for (Frame& f : _frames) free(f.posture);
  _frames.clear();
}

void SkMotion::init() {
  free_frames();
  _channels.init();
  _postsize = 0;
  connected_skeleton(nullptr);
  _buffer = nullptr;
  _last_apply_frame = 0;
}

void SkMotion::init(const SkChannelArray& channels) {
  init();
  _channels = channels;
  _postsize = _channels.floats();
}

bool SkMotion::insert_frame(int pos, float keytime) {
  if (pos < 0 || pos > frames()) return false;
  Frame f;
  f.keytime = keytime;
  f.posture = static_cast<float*>(malloc(sizeof(float) * size_t(_postsize > 0 ? _postsize : 1)));
  _frames.insert(_frames.begin() + pos, f);
  return true;
}

void SkMotion::move_keytimes(float t) {
  if (_frames.empty() || _frames[0].keytime == t) return;
  const float shift = t - _frames[0].keytime;
  for (Frame& f : _frames) f.keytime += shift;
}

float SkMotion::duration() const {
  if (_frames.empty()) return 0;
  return _frames.back().keytime - _frames.front().keytime;
}

void SkMotion::addMotionEvent(AvMotionEvent* event) {
  if (!event) return;
  ++_eventsRevision;
  _events.push_back(event);
  std::sort(_events.begin(), _events.end(),
            [](const AvMotionEvent* a, const AvMotionEvent* b) { return a->getTime() < b->getTime(); });
}

void SkMotion::apply(float t, InterpType type, int* lastFrame, AvRetargetInterface* retarget) {
  apply(t, _buffer, nullptr, type, lastFrame, false, retarget);
}

void SkMotion::apply(float t, float* buffer, GmBuffer<int>* map, InterpType type, int* lastFrame,
                     bool additive, AvRetargetInterface* retarget) {
  apply_at(t, 0.0f, buffer, map, type, lastFrame, additive, retarget);
}

void SkMotion::apply_from_start(float t, float* buffer, GmBuffer<int>* map, InterpType type,
                                int* lastFrame, bool additive, AvRetargetInterface* retarget) {
  if (_frames.empty()) return;
  const float first = _frames[0].keytime;
  apply_at(t == 0.0f ? first : first + t, first, buffer, map, type, lastFrame, additive, retarget);
}

void SkMotion::apply_at(float t, float origin, float* buffer, GmBuffer<int>* map,
                        InterpType type, int* lastFrame, bool additive,
                        AvRetargetInterface* retarget) {
  const int n = frames();
  if (n == 0) return;
  if (!buffer) drop_gone_skeleton();
  const float first = _frames[0].keytime;
  // Exactly the origin samples a motion that starts there; any other time at or before the
  // start (or no time at all, a NaN), nothing.
  if (!(t > first) && !(t == first && t == origin)) return;

  if (type == Ease) {
    const float span = _frames[n - 1].keytime - first;
    if (span > 0) {
      // Clamped, so that a time past the end holds the last pose instead of folding back.
      float u = (t - first) / span;
      if (u > 1.0f) u = 1.0f;
      const float s = 3.0f * u * u - 2.0f * u * u * u;
      t = first + span * s;
    }
  }

  if (lastFrame) _last_apply_frame = *lastFrame;
  const int start = (_last_apply_frame > 0 && _last_apply_frame < n && _frames[_last_apply_frame].keytime < t)
                        ? _last_apply_frame + 1
                        : 0;
  // A time that easing or a degenerate span made NaN finds no frame after it: the first frame
  // is the floor, never the one before it.
  const int i = std::max(std::min(1, n), first_frame_after(_frames, start, t));

  const float* p0;
  const float* p1;
  float u;
  if (i == n) {
    // Past the end the last frame holds, through the same additive and retarget path as every
    // other time, so a retargeted motion does not snap back to its source pose on its last frame.
    p0 = p1 = _frames[n - 1].posture;
    u = 0.0f;
  } else {
    const int f = i - 1;
    _last_apply_frame = f;
    if (lastFrame) *lastFrame = f;
    const float k0 = _frames[f].keytime;
    u = (t - k0) / (_frames[f + 1].keytime - k0);
    // Two frames of one key time, or a NaN time, would give weights outside the two postures.
    if (!(u >= 0.0f)) u = 0.0f;
    if (u > 1.0f) u = 1.0f;
    p0 = _frames[f].posture;
    p1 = _frames[f + 1].posture;
  }

  if (buffer && !additive && !retarget) {
    sample_into_buffer(_channels, p0, p1, u, buffer, map);
    return;
  }

  QuatBatch batch;
  const int channels = _channels.size();
  const int* indices = map ? map->data() : nullptr;
  const int mapped = map ? map->size() : 0;
  int fi = 0;
  for (int c = 0; c < channels; fi += SkChannel::size(_channels.type(c)), c++) {
    const SkChannel& ch = std::as_const(_channels).get(c);
    float* dst = nullptr;
    if (buffer) {
      if (indices) {
        const int m = c < mapped ? indices[c] : -1;
        if (m < 0) continue;
        dst = buffer + m;
      } else {
        dst = buffer + fi;
      }
    } else if (!ch.joint) {
      continue;
    }

    if (ch.type == SkChannel::Quat) {
      const int b = batch.count++;
      batch.channel[b] = c;
      batch.joint[b] = ch.joint;
      batch.dst[b] = dst;
      batch.from[b] = p0 + fi;
      batch.to[b] = p1 + fi;
      if (batch.count == 4) write_quats(batch, u, additive, retarget, _channels);
      continue;
    }
    write_quats(batch, u, additive, retarget, _channels);

    const int k = SkChannel::size(ch.type);
    float current[4] = {0, 0, 0, 0};
    if (additive) {
      if (dst)
        for (int v = 0; v < k; v++) current[v] = dst[v];
      else
        ch.get(current);
    }
    float out[4];
    SkChannel::interp(ch.type, p0 + fi, p1 + fi, u, out);
    for (int v = 0; v < k; v++) {
      if (additive) out[v] += current[v];
      if (retarget) out[v] = retarget->applyRetargetJointTranslation(_channels.name(c), out[v]);
    }
    // At most two floats: a loop the compiler unrolls beats a library call per channel.
    if (dst)
      for (int v = 0; v < k; v++) dst[v] = out[v];
    else
      ch.set(out);
  }
  write_quats(batch, u, additive, retarget, _channels);
}

void SkMotion::apply_frame(int f) { apply_frame(f, _buffer, nullptr, false); }

void SkMotion::apply_frame(int f, float* buffer, GmBuffer<int>* map, bool additive) {
  const int n = frames();
  if (n == 0) return;
  if (!buffer) drop_gone_skeleton();
  if (f < 0) f = 0;
  if (f >= n) f = n - 1;
  const float* p = _frames[f].posture;
  const int channels = _channels.size();
  if (!buffer) {
    int fi = 0;
    for (int c = 0; c < channels; c++) {
      const SkChannel& ch = std::as_const(_channels).get(c);
      if (ch.joint) ch.set(p + fi);
      fi += ch.size();
    }
    return;
  }
  if (!map) {
    memcpy(buffer, p, sizeof(float) * size_t(_postsize));
    return;
  }
  const int* indices = map->data();
  const int mapped = map->size();
  int fi = 0;
  for (int c = 0; c < channels; c++) {
    const SkChannel::Type type = _channels.type(c);
    const int k = SkChannel::size(type);
    const int m = c < mapped ? indices[c] : -1;
    if (m >= 0) {
      float* dst = buffer + m;
      if (!additive) {
        for (int v = 0; v < k; v++) dst[v] = p[fi + v];
      } else if (type == SkChannel::Quat) {
        const GmQuat q = GmQuat(dst) * GmQuat(p + fi);
        dst[0] = q.w;
        dst[1] = q.x;
        dst[2] = q.y;
        dst[3] = q.z;
      } else {
        for (int v = 0; v < k; v++) dst[v] += p[fi + v];
      }
    }
    fi += k;
  }
}
