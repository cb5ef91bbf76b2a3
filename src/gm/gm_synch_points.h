#pragma once

#include "avatera_export.h"

// The seven timing points of a motion or gesture, in seconds; a negative time means the point is
// undefined.
class AVATERA_API gmSynchPoints {
 public:
  enum Index { START = 0, READY, STROKE_START, STROKE, STROKE_STOP, RELAX, STOP, NUM_SYNCH_TAGS };
  enum Error {
    ERR_NONE = 0,
    ERR_BAD_TAG,
    ERR_BUMPED_BACK_TAG,
    ERR_BUMPED_FWD_TAG,
    ERR_NEGATIVE_RAMP,
    ERR_UNDEFINED_INTERVAL,
    ERR_OVERLAPPED_RAMPS
  };

  gmSynchPoints();

  // Case-insensitive; -1 for anything but the seven point names.
  static int tag_index(const char* name);
  static const char* tag_label(int index);
  static const char* error_label(int code);

  // True when t was stored. A negative index is refused; an index past the last point also
  // raises ERR_BAD_TAG.
  bool set_time(int index, double t);
  double get_time(int index, bool with_offset = false);
  void set_all(double start, double ready, double stroke_start, double stroke, double stroke_stop,
               double relax, double stop);
  // Every defined point of source becomes t * scale + offset; undefined points stay undefined.
  void copy_scaled(const gmSynchPoints& source, double offset, double scale);
  // |t[j] - t[i]|, or -1 when either point is undefined.
  double get_interval(int i, int j);
  // Nearest defined point before / after *index (from the far end when *index < 0): its time,
  // with its index stored back; -1 (and *index = -1) when there is none.
  double get_prev(int* index) const;
  double get_next(int* index) const;

  void print_error() const;

  int error() const { return _error; }
  void error(int code) { _error = code; }
  double offset() const { return _offset; }
  void offset(double o) { _offset = o; }
  double spare_time() const { return _spare_time; }
  void spare_time(double t) { _spare_time = t; }
  double relax_interval() const { return _relax_interval; }

 private:
  void reset_derived();

  int _error;
  double _spare_time;
  double _relax_interval;
  double _offset;
  double _t[NUM_SYNCH_TAGS];
};
