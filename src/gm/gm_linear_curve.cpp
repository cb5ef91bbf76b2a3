#include "gm/gm_linear_curve.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// No param is beyond it: the clamped-tail shortcut is off.
constexpr double kUnknown = std::numeric_limits<double>::infinity();

}  // namespace

gmLinearCurve::gmLinearCurve()
    : _clamp_after(kUnknown),
      _tail_value(0.0),
      tail_bound_mode(BOUND_CLAMP),
      _cursor(-1),
      _key_count(0),
      head_bound_mode(BOUND_CLAMP),
      _keys(_inline_keys),
      _capacity(kInlineKeys),
      _dirty(false),
      low_limit(-1e9),
      high_limit(1e9) {}

gmLinearCurve::gmLinearCurve(const gmLinearCurve& other) : gmLinearCurve() {
  head_bound_mode = other.head_bound_mode;
  tail_bound_mode = other.tail_bound_mode;
  low_limit = other.low_limit;
  high_limit = other.high_limit;
  copy_keys(other);
}

gmLinearCurve& gmLinearCurve::operator=(const gmLinearCurve& other) {
  if (this == &other) return *this;
  clear();
  head_bound_mode = other.head_bound_mode;
  tail_bound_mode = other.tail_bound_mode;
  low_limit = other.low_limit;
  high_limit = other.high_limit;
  copy_keys(other);
  return *this;
}

gmLinearCurve::~gmLinearCurve() {
  if (_keys != _inline_keys) delete[] _keys;
}

void gmLinearCurve::reserve(int count) {
  if (count <= _capacity) return;
  const int capacity = count > 2 * _capacity ? count : 2 * _capacity;
  Key* keys = new Key[size_t(capacity)];
  for (int i = 0; i < _key_count; ++i) keys[i] = _keys[i];
  if (_keys != _inline_keys) delete[] _keys;
  _keys = keys;
  _capacity = capacity;
}

void gmLinearCurve::link_keys() {
  for (int i = 0; i + 1 < _key_count; ++i) _keys[i].next = &_keys[i + 1];
  if (_key_count > 0) _keys[_key_count - 1].next = nullptr;
}

void gmLinearCurve::copy_keys(const gmLinearCurve& other) {
  reserve(other._key_count);
  for (int i = 0; i < other._key_count; ++i)
    _keys[i] = Key(other._keys[i].param, other._keys[i].value);
  _key_count = other._key_count;
  link_keys();
  _dirty = true;
  _clamp_after = kUnknown;
}

void gmLinearCurve::insert(double param, double value) {
  int at = 0;
  while (at < _key_count && _keys[at].param <= param) ++at;
  reserve(_key_count + 1);
  for (int i = _key_count; i > at; --i) _keys[i] = _keys[i - 1];
  _keys[at] = Key(param, value);
  ++_key_count;
  link_keys();
  // update() recomputes the derived slopes and drops the cursor before the next search.
  _dirty = true;
  _clamp_after = kUnknown;
}

int gmLinearCurve::insert_key(Key* key) {
  if (!key) {
    _cursor = -1;
    return 1;
  }
  insert(key->param, key->value);
  delete key;
  return 0;
}

int gmLinearCurve::find_index(double t) {
  if (_dirty) update();
  if (_key_count == 0) return -1;
  int i = _cursor >= 0 && _keys[_cursor].param <= t ? _cursor : 0;
  if (!(_keys[i].param <= t)) return -1;
  const int last = _key_count - 1;
  while (i < last && _keys[i + 1].param <= t) ++i;
  return i;
}

gmLinearCurve::Key* gmLinearCurve::find(double t) {
  const int i = find_index(t);
  // The caller may change the key: the tail is read from the keys until they change again.
  _clamp_after = kUnknown;
  return i >= 0 ? &_keys[i] : nullptr;
}

void gmLinearCurve::update() {
  const int n = _key_count;
  for (int i = 0; i + 1 < n; ++i) {
    Key& k = _keys[i];
    const double dp = _keys[i + 1].param - k.param;
    if (dp > 0.0)
      k.inv_dp = 1.0 / dp;
    else
      k.inv_dp = _keys[i + 1].value - k.value >= 0.0 ? MAX_SLOPE : -MAX_SLOPE;
  }
  // The tail has no segment of its own; extrapolation past it continues the last one.
  if (n > 1)
    _keys[n - 1].inv_dp = _keys[n - 2].inv_dp;
  else if (n == 1)
    _keys[0].inv_dp = 0.0;
  _dirty = false;
  _cursor = -1;
  // A search from any key walks to the tail for every t beyond it only while every param is a
  // number (a comparison with a non-number stops the walk) and the params are in order.
  _clamp_after = kUnknown;
  bool ordered = n > 0;
  for (int i = 0; ordered && i < n; ++i)
    ordered = !std::isnan(_keys[i].param) && (i == 0 || _keys[i - 1].param <= _keys[i].param);
  if (ordered) {
    _clamp_after = _keys[n - 1].param;
    _tail_value = _keys[n - 1].value;
  }
}

double gmLinearCurve::evaluate(double t, bool* out_of_range) {
  if (out_of_range) *out_of_range = false;
  // What the search below would find for a clamped tail, without reading a key.
  if (t > _clamp_after && tail_bound_mode == BOUND_CLAMP) {
    _cursor = _key_count - 1;
    return _tail_value;
  }
  const int i = find_index(t);
  if (i < 0) {
    if (_key_count == 0) {
      if (out_of_range) *out_of_range = true;
      _cursor = -1;
      return 0.0;
    }
    return head_boundary(t, out_of_range);
  }
  _cursor = i;
  const Key& k = _keys[i];
  const bool at_tail = i + 1 == _key_count;
  if (t == k.param) {
    // In cycle mode the tail's param is the head's param of the next cycle.
    if (tail_bound_mode == BOUND_CYCLE && at_tail) return tail_boundary(t, out_of_range);
    return k.value;
  }
  if (!(t > k.param)) return k.value;
  if (at_tail) return tail_boundary(t, out_of_range);
  const Key& n = _keys[i + 1];
  // A vertical step (dp = 0) takes the later value only from its own param on.
  if (n.param - k.param > 0.0) return k.value + (t - k.param) * (n.value - k.value) * k.inv_dp;
  return k.value;
}

double gmLinearCurve::extrapolate(int segment, const Key& end, double t, bool* out_of_range) const {
  if (_key_count == 1) return end.value;
  const Key& a = _keys[segment];
  const Key& b = _keys[segment + 1];
  const double dp = b.param - a.param;
  const double dv = b.value - a.value;
  double s = 0.0;
  if (dp > 0.0)
    s = dv * a.inv_dp;
  else if (dv > 0.0)
    s = MAX_SLOPE;
  else if (dv < 0.0)
    s = -MAX_SLOPE;
  // A vertical end segment has no usable slope: report the limit instead of a huge value.
  if (s >= MAX_SLOPE) {
    if (out_of_range) *out_of_range = true;
    return high_limit;
  }
  if (s <= -MAX_SLOPE) {
    if (out_of_range) *out_of_range = true;
    return low_limit;
  }
  return end.value + (t - end.param) * s;
}

double gmLinearCurve::head_boundary(double t, bool* out_of_range) {
  const Key& head = _keys[0];
  const Key& tail = _keys[_key_count - 1];
  switch (head_bound_mode) {
    case BOUND_UNDEFINED:
      if (out_of_range) *out_of_range = true;
      return 0.0;
    case BOUND_CLAMP:
      return head.value;
    case BOUND_CYCLE: {
      double span = tail.param - head.param;
      if (span <= 0.0) return head.value;
      double r = std::fmod(head.param - t, span);
      return evaluate(r > 0.0 ? tail.param - r : head.param, nullptr);
    }
    case BOUND_EXTRAPOLATE:
      return extrapolate(0, head, t, out_of_range);
    default:
      std::printf("gmLinearCurve::head_boundary ERR: bound-mode %d not recognized\n", head_bound_mode);
      return 0.0;
  }
}

double gmLinearCurve::tail_boundary(double t, bool* out_of_range) {
  const Key& head = _keys[0];
  const Key& tail = _keys[_key_count - 1];
  switch (tail_bound_mode) {
    case BOUND_UNDEFINED:
      if (out_of_range) *out_of_range = true;
      return 0.0;
    case BOUND_CLAMP:
      return tail.value;
    case BOUND_CYCLE: {
      double span = tail.param - head.param;
      if (span <= 0.0) return head.value;
      return evaluate(head.param + std::fmod(t - tail.param, span), nullptr);
    }
    case BOUND_EXTRAPOLATE:
      return extrapolate(_key_count - 2, tail, t, out_of_range);
    default:
      std::printf("gmLinearCurve::tail_boundary ERR: bound-mode %d not recognized\n", tail_bound_mode);
      return 0.0;
  }
}

void gmLinearCurve::clear() {
  _key_count = 0;
  _dirty = false;
  _cursor = -1;
  _clamp_after = kUnknown;
}

void gmLinearCurve::clear_after(double t) {
  const int kept = find_index(t) + 1;
  if (kept < _key_count) {
    _key_count = kept;
    _dirty = true;
    _clamp_after = kUnknown;
  }
  link_keys();
  _cursor = -1;
}

double gmLinearCurve::get_head_param() const { return _key_count > 0 ? _keys[0].param : 0.0; }

double gmLinearCurve::get_next_nonzero_param(double t) {
  for (int i = find_index(t) + 1; i < _key_count; ++i) {
    if (_keys[i].value != 0.0) return _keys[i].param;
  }
  return -1.0;
}
