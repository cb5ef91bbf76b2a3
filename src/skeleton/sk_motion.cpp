#include "skeleton/sk_motion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "skeleton/av_motion_event.h"
#include "skeleton/av_retarget_interface.h"
#include "skeleton/sk_channel.h"

SkMotion::SkMotion() = default;

SkMotion::~SkMotion() {
  init();
  for (AvMotionEvent* e : _events) delete e;
  _events.clear();
}

void SkMotion::connect(float* buffer) {
  _buffer = buffer;
  _skeleton = nullptr;
}

void SkMotion::disconnect() {
  _skeleton = nullptr;
  _buffer = nullptr;
  _channels.connect(nullptr);
}

void SkMotion::free_frames() {
  for (Frame& f : _frames) free(f.posture);
  _frames.clear();
}

void SkMotion::init() {
  free_frames();
  _channels.init();
  _postsize = 0;
  _skeleton = nullptr;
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
  _events.push_back(event);
  std::sort(_events.begin(), _events.end(),
            [](const AvMotionEvent* a, const AvMotionEvent* b) { return a->getTime() < b->getTime(); });
}

void SkMotion::apply(float t, InterpType type, int* lastFrame, AvRetargetInterface* retarget) {
  apply(t, _buffer, nullptr, type, lastFrame, false, retarget);
}

void SkMotion::apply(float t, float* buffer, GmBuffer<int>* map, InterpType type, int* lastFrame,
                     bool additive, AvRetargetInterface* retarget) {
  const int n = frames();
  if (n == 0) return;
  const float first = _frames[0].keytime;
  // Exactly 0 samples a motion that starts at 0; any other time at or before the start (or no
  // time at all, a NaN), nothing.
  if (!(t > first) && !(t == first && t == 0.0f)) return;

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
  int i = (_last_apply_frame > 0 && _last_apply_frame < n && _frames[_last_apply_frame].keytime < t)
              ? _last_apply_frame + 1
              : 0;
  // Key times are sorted: when the fourth ahead is not past t, none of the four is.
  while (i + 3 < n && _frames[i + 3].keytime <= t) i += 4;
  while (i < n && _frames[i].keytime <= t) i++;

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
    p0 = _frames[f].posture;
    p1 = _frames[f + 1].posture;
  }
  const int channels = _channels.size();
  const int* indices = map ? map->data() : nullptr;
  const int mapped = map ? map->size() : 0;
  int fi = 0;
  for (int c = 0; c < channels; fi += SkChannel::size(_channels.type(c)), c++) {
    const SkChannel& ch = _channels.get(c);
    const int k = SkChannel::size(ch.type);
    float* dst = nullptr;
    float current[4] = {0, 0, 0, 0};
    if (buffer) {
      if (indices) {
        const int m = c < mapped ? indices[c] : -1;
        if (m < 0) continue;
        dst = buffer + m;
      } else {
        dst = buffer + fi;
      }
      if (additive)
        for (int v = 0; v < k; v++) current[v] = dst[v];
    } else {
      if (!ch.joint) continue;
      if (additive) ch.get(current);
    }

    float out[4];
    if (ch.type == SkChannel::Quat)
      SkChannel::interp_quat(p0 + fi, p1 + fi, u, out);
    else
      SkChannel::interp(ch.type, p0 + fi, p1 + fi, u, out);
    if (ch.type == SkChannel::Quat) {
      GmQuat q(out);
      if (additive) q = GmQuat(current) * q;
      if (retarget) q = retarget->applyRetargetJointRotation(_channels.name(c), q);
      out[0] = q.w;
      out[1] = q.x;
      out[2] = q.y;
      out[3] = q.z;
    } else {
      for (int v = 0; v < k; v++) {
        if (additive) out[v] += current[v];
        if (retarget) out[v] = retarget->applyRetargetJointTranslation(_channels.name(c), out[v]);
      }
    }
    // At most four floats: a loop the compiler unrolls beats a library call per channel.
    if (dst)
      for (int v = 0; v < k; v++) dst[v] = out[v];
    else
      ch.set(out);
  }
}

void SkMotion::apply_frame(int f) { apply_frame(f, _buffer, nullptr, false); }

void SkMotion::apply_frame(int f, float* buffer, GmBuffer<int>* map, bool additive) {
  const int n = frames();
  if (n == 0) return;
  if (f < 0) f = 0;
  if (f >= n) f = n - 1;
  const float* p = _frames[f].posture;
  const int channels = _channels.size();
  if (!buffer) {
    int fi = 0;
    for (int c = 0; c < channels; c++) {
      const SkChannel& ch = _channels.get(c);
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
