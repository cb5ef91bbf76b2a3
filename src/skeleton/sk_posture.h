#pragma once

#include "avatera_export.h"
#include "gm/gm_buffer.h"
#include "gm/gm_vec.h"

class GmInput;
class GmOutput;
class GmSharedClass;
class SkChannelArray;

// A named set of channel values laid out by a (shared) channel array.
class AVATERA_API SkPosture {
 public:
  SkPosture();
  SkPosture(const SkPosture&) = delete;
  SkPosture& operator=(const SkPosture&) = delete;
  virtual ~SkPosture();

  // Releases the channel array and the skeleton reference; empties the buffers.
  void init();
  // Shares the array and sizes the values to its float count (values left unset).
  void init(SkChannelArray* channels);

  void name(const char* n);
  const char* name() const { return _name; }
  float* values() { return _values.data(); }
  const float* values() const { return _values.data(); }
  GmBuffer<float>& value_buffer() { return _values; }
  GmBuffer<GmVec>& points() { return _points; }
  SkChannelArray* channels() const { return _channels; }
  bool flag() const { return _flag; }

  // From the channels' joints into the values, and back.
  void get();
  void apply() const;

  void output(GmOutput& out, bool write_channels) const;

 private:
  friend GmInput& operator>>(GmInput& in, SkPosture& p);

  GmBuffer<float> _values;
  GmBuffer<GmVec> _points;
  char* _name = nullptr;
  bool _flag = false;
  SkChannelArray* _channels = nullptr;
  GmSharedClass* _skeleton = nullptr;
};

// Optional "add_posture", optional own channel list, optional "name <name>", then the values.
AVATERA_API GmInput& operator>>(GmInput& in, SkPosture& p);
