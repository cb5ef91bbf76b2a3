#include "gm/gm_linear_curve.h"

#include <cmath>
#include <cstdio>

double gmLinearCurve::Key::slope() const {
  if (dp > 0.0) return dv * inv_dp;
  if (dv > 0.0) return MAX_SLOPE;
  if (dv < 0.0) return -MAX_SLOPE;
  return 0.0;
}

gmLinearCurve::gmLinearCurve()
    : head_bound_mode(BOUND_CLAMP),
      tail_bound_mode(BOUND_CLAMP),
      low_limit(-1e9),
      high_limit(1e9),
      _key_count(0),
      _dirty(false),
      _head(nullptr),
      _cursor(nullptr),
      _tail(nullptr) {}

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

gmLinearCurve::~gmLinearCurve() { clear(); }

void gmLinearCurve::copy_keys(const gmLinearCurve& other) {
  Key** link = &_head;
  for (const Key* k = other._head; k; k = k->next) {
    *link = new Key(k->param, k->value);
    link = &(*link)->next;
    ++_key_count;
  }
  _dirty = true;
}

void gmLinearCurve::insert(double param, double value) { insert_key(new Key(param, value)); }

int gmLinearCurve::insert_key(Key* key) {
  if (!key) {
    _cursor = nullptr;
    return 1;
  }
  Key* prev = nullptr;
  for (Key* k = _head; k && k->param <= key->param; k = k->next) prev = k;
  if (prev) {
    key->next = prev->next;
    prev->next = key;
    _cursor = prev;
  } else {
    key->next = _head;
    _head = key;
    _cursor = key;
  }
  ++_key_count;
  _dirty = true;
  return 0;
}

gmLinearCurve::Key* gmLinearCurve::find(double t) {
  if (_dirty) update();
  if (!_head) return nullptr;
  Key* k = _cursor && _cursor->param <= t ? _cursor : _head;
  if (!(k->param <= t)) return nullptr;
  while (k->next && k->next->param <= t) k = k->next;
  return k;
}

void gmLinearCurve::update() {
  int counted = 0;
  Key* prev = nullptr;
  for (Key* k = _head; k; k = k->next) {
    ++counted;
    if (k->next) {
      k->dp = k->next->param - k->param;
      k->dv = k->next->value - k->value;
      if (k->dp > 0.0)
        k->inv_dp = 1.0 / k->dp;
      else
        k->inv_dp = k->dv >= 0.0 ? MAX_SLOPE : -MAX_SLOPE;
    } else if (prev) {
      // The tail has no segment of its own; extrapolation past it continues the last one.
      k->dp = prev->dp;
      k->inv_dp = prev->inv_dp;
      k->dv = prev->dv;
    } else {
      k->dp = k->inv_dp = k->dv = 0.0;
    }
    prev = k;
  }
  _tail = prev;
  _dirty = false;
  _cursor = nullptr;
  if (counted != _key_count)
    std::printf("gmLinearCurve::update ERR: corruption: counted %d of %d keys\n", counted, _key_count);
}

double gmLinearCurve::evaluate(double t, bool* out_of_range) {
  if (out_of_range) *out_of_range = false;
  Key* k = find(t);
  if (!k) {
    if (!_head) {
      if (out_of_range) *out_of_range = true;
      _cursor = nullptr;
      return 0.0;
    }
    return head_boundary(t, out_of_range);
  }
  _cursor = k;
  if (t == k->param) {
    // In cycle mode the tail's param is the head's param of the next cycle.
    if (tail_bound_mode == BOUND_CYCLE && !k->next) return tail_boundary(t, out_of_range);
    return k->value;
  }
  if (!(t > k->param)) return k->value;
  if (!k->next) return tail_boundary(t, out_of_range);
  // A vertical step (dp = 0) takes the later value only from its own param on.
  if (k->dp > 0.0) return k->value + (t - k->param) * k->dv * k->inv_dp;
  return k->value;
}

double gmLinearCurve::extrapolate(const Key* end, double t, bool* out_of_range) const {
  if (_head == _tail) return end->value;
  // A vertical end segment has no usable slope: report the limit instead of a huge value.
  double s = end->slope();
  if (s >= MAX_SLOPE) {
    if (out_of_range) *out_of_range = true;
    return high_limit;
  }
  if (s <= -MAX_SLOPE) {
    if (out_of_range) *out_of_range = true;
    return low_limit;
  }
  return end->value + (t - end->param) * s;
}

double gmLinearCurve::head_boundary(double t, bool* out_of_range) {
  switch (head_bound_mode) {
    case BOUND_UNDEFINED:
      if (out_of_range) *out_of_range = true;
      return 0.0;
    case BOUND_CLAMP:
      return _head->value;
    case BOUND_CYCLE: {
      double span = _tail->param - _head->param;
      if (span <= 0.0) return _head->value;
      double r = std::fmod(_head->param - t, span);
      return evaluate(r > 0.0 ? _tail->param - r : _head->param, nullptr);
    }
    case BOUND_EXTRAPOLATE:
      return extrapolate(_head, t, out_of_range);
    default:
      std::printf("gmLinearCurve::head_boundary ERR: bound-mode %d not recognized\n", head_bound_mode);
      return 0.0;
  }
}

double gmLinearCurve::tail_boundary(double t, bool* out_of_range) {
  switch (tail_bound_mode) {
    case BOUND_UNDEFINED:
      if (out_of_range) *out_of_range = true;
      return 0.0;
    case BOUND_CLAMP:
      return _tail->value;
    case BOUND_CYCLE: {
      double span = _tail->param - _head->param;
      if (span <= 0.0) return _head->value;
      return evaluate(_head->param + std::fmod(t - _tail->param, span), nullptr);
    }
    case BOUND_EXTRAPOLATE:
      return extrapolate(_tail, t, out_of_range);
    default:
      std::printf("gmLinearCurve::tail_boundary ERR: bound-mode %d not recognized\n", tail_bound_mode);
      return 0.0;
  }
}

void gmLinearCurve::clear() {
  Key* k = _head;
  while (k) {
    Key* next = k->next;
    delete k;
    k = next;
  }
  _key_count = 0;
  _dirty = false;
  _head = _cursor = _tail = nullptr;
}

void gmLinearCurve::clear_after(double t) {
  Key* keep = find(t);
  Key* k = keep ? keep->next : _head;
  while (k) {
    Key* next = k->next;
    delete k;
    --_key_count;
    _dirty = true;
    k = next;
  }
  if (keep)
    keep->next = nullptr;
  else
    _head = nullptr;
  // Both may have pointed at a freed key.
  _cursor = nullptr;
  _tail = keep;
}

double gmLinearCurve::get_head_param() const { return _head ? _head->param : 0.0; }

double gmLinearCurve::get_next_nonzero_param(double t) {
  Key* k = find(t);
  for (k = k ? k->next : _head; k; k = k->next) {
    if (k->value != 0.0) return k->param;
  }
  return -1.0;
}
