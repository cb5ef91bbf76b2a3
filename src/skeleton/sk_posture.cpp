/*
 * Keeps one row of floats, packed in channel order, and moves it between the joints, memory and a
 * text stream. The channel array fixes the layout: reading, writing, get and apply each walk the
 * channels from index 0 and step a pointer by the width of the channel just handled. The array is
 * shared by reference count and may be refilled by its other holders, so the row's size is checked
 * against floats() before joints or output use it.
 */
#include "skeleton/sk_posture.h"

#include <cstdlib>
#include <string>

#include "gm/gm.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_shared_class.h"
#include "gm/gm_string.h"
#include "skeleton/sk_channel_array.h"

SkPosture::SkPosture() = default;

SkPosture::~SkPosture() {
  // init drops both references but keeps the name, which is therefore freed separately.
  init();
  free(_name);
}

void SkPosture::init() {
  if (_channels) _channels->unref();
  _channels = nullptr;
  if (_skeleton) _skeleton->unref();
  _skeleton = nullptr;
  _flag = false;
  _values.size(0);
  _points.size(0);
}

void SkPosture::init(SkChannelArray* channels) {
  if (channels) channels->ref();  // before init, in case it is the array held already
  init();
  _channels = channels;
  if (_channels) _values.size(_channels->floats());
}

void SkPosture::name(const char* n) { gm_string_set(_name, n); }

void SkPosture::get() {
  if (!_channels) return;
  if (_values.size() != _channels->floats()) _values.size(_channels->floats());
  float* v = _values.data();
  // The return value is the count of floats taken: after channels of widths 1 and 3, the next one
  // starts at v + 4.
  for (int i = 0; i < _channels->size(); i++) v += _channels->get(i).get(v);
}

void SkPosture::apply() const {
  // A short row is refused because the walk would read past its end; surplus floats are ignored.
  if (!_channels || _values.size() < _channels->floats()) return;
  const float* v = _values.data();
  for (int i = 0; i < _channels->size(); i++) v += _channels->get(i).set(v);
}

void SkPosture::output(GmOutput& out, bool write_channels) const {
  if (write_channels && _channels) out << *_channels;
  if (_name && *_name) {
    GmString token;
    token.make_valid_string(_name);
    out << "name " << token << ' ';
  }
  if (_channels && _values.size() >= _channels->floats()) {
    const float* v = _values.data();
    for (int i = 0; i < _channels->size(); i++) {
      if (i > 0) out << ' ';
      SkChannel::save(_channels->type(i), v, out);
      v += SkChannel::size(_channels->type(i));
    }
  }
  out << '\n';
}

GmInput& operator>>(GmInput& in, SkPosture& p) {
  free(p._name);
  p._name = nullptr;
  GmInput::TokenType type = in.get_token();
  if (type == GmInput::TokName && gm_compare(in.last_token(), "add_posture") == 0) type = in.get_token();
  if (type == GmInput::TokName && gm_compare(in.last_token(), "channels") == 0) {
    SkChannelArray* channels = new SkChannelArray;
    channels->ref();
    if (p._channels) p._channels->unref();
    p._channels = channels;
    // Handed back so that the array's own reader sees its "channels" keyword first.
    in.unget_token(in.last_token(), type);
    in >> *channels;
    type = in.get_token();
  }
  if (type == GmInput::TokName && gm_compare(in.last_token(), "name") == 0) {
    // A name too long to read whole stays unset: its cut text would not read back as written.
    if (in.get_token() != GmInput::TokError) p.name(in.last_token());
  } else if (type != GmInput::TokEof) {
    in.unget_token(in.last_token(), type);
  }
  // Without an array there is no layout, so the values stay unread in the stream.
  if (!p._channels) return in;
  p._values.size(p._channels->floats());
  float* v = p._values.data();
  for (int i = 0; i < p._channels->size(); i++) {
    const SkChannel::Type t = p._channels->type(i);
    SkChannel::load(in, v, t, 1.0);
    v += SkChannel::size(t);
  }
  p._flag = false;
  return in;
}
