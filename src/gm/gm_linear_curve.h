#pragma once

#include "avatera_export.h"

// Piecewise-linear scalar curve of (param, value) keys with a configurable behaviour before the
// first key (head) and after the last (tail). Evaluation starts its search at the key found last,
// so sweeping forward in time costs O(1) per call.
class AVATERA_API gmLinearCurve {
 public:
  enum BoundMode { BOUND_UNDEFINED = 0, BOUND_CLAMP = 1, BOUND_CYCLE = 2, BOUND_EXTRAPOLATE = 3 };

  // Slope stored for a vertical step (two keys at one param).
  static constexpr double MAX_SLOPE = 1e6;

  struct Key {
    double param;
    double value;
    // Derived by update(): distance, inverse distance and value difference to the next key; the
    // last key repeats its predecessor's.
    double dp;
    double inv_dp;
    double dv;
    Key* next;

    Key(double p, double v) : param(p), value(v), dp(0.0), inv_dp(0.0), dv(0.0), next(nullptr) {}
    double slope() const;
  };

  // Set directly by the owner.
  int head_bound_mode;
  int tail_bound_mode;
  // Extrapolation results for a vertical end segment.
  double low_limit;
  double high_limit;

  gmLinearCurve();
  gmLinearCurve(const gmLinearCurve& other);
  gmLinearCurve& operator=(const gmLinearCurve& other);
  ~gmLinearCurve();

  void insert(double param, double value);
  // Takes ownership; links the key after the last key with param <= its param (equal params keep
  // insertion order). Returns 1 for a null key, else 0.
  int insert_key(Key* key);
  // Last key with param <= t, null before the head.
  Key* find(double t);
  double evaluate(double t, bool* out_of_range = nullptr);
  void update();
  void clear();
  // Removes every key after find(t); all keys when t is before the head.
  void clear_after(double t);

  double get_head_param() const;
  // Param of the first key after find(t) whose value is not 0; -1 when there is none.
  double get_next_nonzero_param(double t);

  int get_num_keys() const { return _key_count; }
  bool is_dirty() const { return _dirty; }
  const Key* get_head() const { return _head; }
  const Key* get_tail() const { return _tail; }

 private:
  double head_boundary(double t, bool* out_of_range);
  double tail_boundary(double t, bool* out_of_range);
  double extrapolate(const Key* end, double t, bool* out_of_range) const;
  void copy_keys(const gmLinearCurve& other);

  int _key_count;
  bool _dirty;
  Key* _head;
  Key* _cursor;
  Key* _tail;
};
