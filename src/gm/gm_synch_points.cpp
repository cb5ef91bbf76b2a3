/*
 * Keeps seven optional times and the values derived from them. set_all and copy_scaled replace
 * every time and then run reset_derived, which clears the error, offset and spare time and
 * recomputes the relax interval; set_time changes one entry and leaves all of those as they were.
 * An error code raised by a bad index stays in _error until it is overwritten or reset.
 */
#include "gm/gm_synch_points.h"

#include <strings.h>

#include <cmath>

#include "gm/kcom_log.h"

namespace {

// Must follow the order of Index, because tag_index returns the position found here as the point's
// index.
const char* const kTagLabels[gmSynchPoints::NUM_SYNCH_TAGS] = {"start",       "ready", "stroke_start", "stroke",
                                                               "stroke_stop", "relax", "stop"};

// Indexed by Error. A code added after ERR_OVERLAPPED_RAMPS needs a label here and a higher bound
// in error_label.
const char* const kErrorLabels[] = {"NONE",          "BAD_TAG",           "BUMPED_BACK_TAG", "BUMPED_FWD_TAG",
                                    "NEGATIVE_RAMP", "UNDEFINED_INTERVAL", "OVERLAPPED_RAMPS"};

}  // namespace

gmSynchPoints::gmSynchPoints() : _error(ERR_NONE), _spare_time(-1.0), _relax_interval(0.0), _offset(0.0) {
  for (double& t : _t) t = -1.0;
}

int gmSynchPoints::tag_index(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < NUM_SYNCH_TAGS; ++i) {
    if (strcasecmp(name, kTagLabels[i]) == 0) return i;
  }
  return -1;
}

const char* gmSynchPoints::tag_label(int index) {
  return index >= 0 && index < NUM_SYNCH_TAGS ? kTagLabels[index] : nullptr;
}

const char* gmSynchPoints::error_label(int code) {
  return code >= 0 && code <= ERR_OVERLAPPED_RAMPS ? kErrorLabels[code] : "UNKNOWN";
}

bool gmSynchPoints::set_time(int index, double t) {
  if (index < 0) return false;
  if (index >= NUM_SYNCH_TAGS) {
    _error = ERR_BAD_TAG;
    return false;
  }
  _t[index] = t;
  return true;
}

double gmSynchPoints::get_time(int index, bool with_offset) {
  if (index < 0) return -1.0;
  if (index >= NUM_SYNCH_TAGS) {
    _error = ERR_BAD_TAG;
    return -1.0;
  }
  if (_t[index] < 0.0) return -1.0;
  return with_offset ? _t[index] + _offset : _t[index];
}

void gmSynchPoints::reset_derived() {
  _error = ERR_NONE;
  _offset = 0.0;
  _spare_time = -1.0;
  // Relax at 2.0 and stop at 3.5 give 1.5; if either is undefined the interval is 0, not -1.
  _relax_interval = _t[RELAX] >= 0.0 && _t[STOP] >= 0.0 ? std::fabs(_t[STOP] - _t[RELAX]) : 0.0;
}

void gmSynchPoints::set_all(double start, double ready, double stroke_start, double stroke, double stroke_stop,
                            double relax, double stop) {
  _t[START] = start;
  _t[READY] = ready;
  _t[STROKE_START] = stroke_start;
  _t[STROKE] = stroke;
  _t[STROKE_STOP] = stroke_stop;
  _t[RELAX] = relax;
  _t[STOP] = stop;
  reset_derived();
}

void gmSynchPoints::copy_scaled(const gmSynchPoints& source, double offset, double scale) {
  for (int i = 0; i < NUM_SYNCH_TAGS; ++i) {
    // Undefined points are tested before scaling: with scale 2 and offset 5, a -1 would otherwise
    // turn into a valid-looking 3.
    _t[i] = source._t[i] >= 0.0 ? source._t[i] * scale + offset : -1.0;
  }
  reset_derived();
}

double gmSynchPoints::get_interval(int i, int j) {
  if (i >= NUM_SYNCH_TAGS || j >= NUM_SYNCH_TAGS) {
    _error = ERR_BAD_TAG;
    return -1.0;
  }
  if (i < 0 || j < 0 || _t[i] < 0.0 || _t[j] < 0.0) return -1.0;
  return std::fabs(_t[j] - _t[i]);
}

double gmSynchPoints::get_prev(int* index) const {
  if (!index) return -1.0;
  // Starting one past the end lets the search include STOP, and the upper clamp keeps an oversized
  // index from reading beyond _t.
  int from = *index < 0 || *index > NUM_SYNCH_TAGS ? NUM_SYNCH_TAGS : *index;
  for (int i = from - 1; i >= 0; --i) {
    if (_t[i] >= 0.0) {
      *index = i;
      return _t[i];
    }
  }
  *index = -1;
  return -1.0;
}

double gmSynchPoints::get_next(int* index) const {
  if (!index) return -1.0;
  int from = *index < 0 ? -1 : *index;
  for (int i = from + 1; i < NUM_SYNCH_TAGS; ++i) {
    if (_t[i] >= 0.0) {
      *index = i;
      return _t[i];
    }
  }
  *index = -1;
  return -1.0;
}

void gmSynchPoints::print_error() const {
  if (_error == ERR_NONE)
    LOG("gmSynchPoints NOTE: NO_ERROR_DETECTED");
  else
    LOG("gmSynchPoints ERR: %s", error_label(_error));
}
