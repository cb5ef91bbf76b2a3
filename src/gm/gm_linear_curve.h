#pragma once

#include "avatera_export.h"

// Piecewise-linear scalar curve of (param, value) keys with a configurable behaviour before the
// first key (head) and after the last (tail). Evaluation starts its search at the key found last,
// so sweeping forward in time costs O(1) per call.
//
// The keys live in one array in param order, inside the curve for the usual few (most blend and
// time-warp curves have 1 to 4 keys) and in a single heap array past that: every track's curves
// are evaluated each frame, and keys scattered over the heap cost a cache line apiece per frame.
// Key pointers (get_head/get_tail/find and the keys' `next`) stay valid until the curve's keys
// change (insert, clear, clear_after, assignment) or the curve goes.
class AVATERA_API gmLinearCurve {
 public:
  enum BoundMode { BOUND_UNDEFINED = 0, BOUND_CLAMP = 1, BOUND_CYCLE = 2, BOUND_EXTRAPOLATE = 3 };

  // Slope stored for a vertical step (two keys at one param).
  static constexpr double MAX_SLOPE = 1e6;

  struct Key {
    double param;
    double value;
    // Derived by update(): the inverse distance to the next key (+-MAX_SLOPE for a vertical
    // step, by the sign of the value change); the last key repeats its predecessor's.
    double inv_dp;
    // The following key (the next array element), null at the tail.
    Key* next;

    Key() = default;
    Key(double p, double v) : param(p), value(v), inv_dp(0.0), next(nullptr) {}
  };

  // What an evaluation past a clamped tail reads comes first, then what a search reads.
 private:
  // Set by update(): beyond this param a clamped tail answers _tail_value without reading a
  // key (most curves of a running scene are past their last key). +infinity whenever unknown:
  // the keys changed since, a key's param is not a number, or find() handed out a key.
  double _clamp_after;
  double _tail_value;

 public:
  // Set directly by the owner. The tail's first: such an evaluation reads it.
  int tail_bound_mode;

 private:
  // Index of the key found last, -1 for none. The five fields from _clamp_after on are all a
  // clamped-tail answer reads: 28 bytes together.
  int _cursor;
  int _key_count;

 public:
  int head_bound_mode;

  gmLinearCurve();
  gmLinearCurve(const gmLinearCurve& other);
  gmLinearCurve& operator=(const gmLinearCurve& other);
  ~gmLinearCurve();

  // Adds a key after the last key with param <= its param (equal params keep insertion order).
  void insert(double param, double value);
  // Takes ownership of a heap key: its param and value are inserted and the key is freed.
  // Returns 1 for a null key, else 0.
  int insert_key(Key* key);
  // Last key with param <= t, null before the head. A key changed through the pointer is
  // seen by the next evaluation (the curve stops taking its clamped tail from its own copy).
  Key* find(double t);
  double evaluate(double t, bool* out_of_range = nullptr);
  void update();
  // Removes every key; the storage is kept for the next keys.
  void clear();
  // Removes every key after find(t); all keys when t is before the head.
  void clear_after(double t);

  double get_head_param() const;
  // Param of the first key after find(t) whose value is not 0; -1 when there is none.
  double get_next_nonzero_param(double t);

  int get_num_keys() const { return _key_count; }
  bool is_dirty() const { return _dirty; }
  const Key* get_head() const { return _key_count > 0 ? _keys : nullptr; }
  const Key* get_tail() const { return _key_count > 0 ? _keys + (_key_count - 1) : nullptr; }

 private:
  // Enough for a blend's fade in and out; longer curves spill to the heap.
  static constexpr int kInlineKeys = 4;

  int find_index(double t);
  double head_boundary(double t, bool* out_of_range);
  double tail_boundary(double t, bool* out_of_range);
  // Continues the segment from key `segment` to the next one from `end` (its head or tail).
  double extrapolate(int segment, const Key& end, double t, bool* out_of_range) const;
  void reserve(int count);
  void link_keys();
  void copy_keys(const gmLinearCurve& other);

  Key* _keys;  // _inline_keys or a heap array of _capacity keys
  int _capacity;
  bool _dirty;
  Key _inline_keys[kInlineKeys];

 public:
  // Extrapolation results for a vertical end segment.
  double low_limit;
  double high_limit;
};
