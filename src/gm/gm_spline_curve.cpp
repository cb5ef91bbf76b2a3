/*
 * Keeps a linked list of keys in param order and derives from it a second list of cubic nodes,
 * which evaluate() and query_span() read. Edits touch the keys and set dirty; find_node(),
 * query_span() and phantom inserts then call update(), which rebuilds the nodes from scratch. With
 * phantom set, the outermost keys are placeholders that give the real end keys a neighbour on both
 * sides. The tail placeholder is added late, by build_tail() inside update(), and with extension
 * set both are placed again before the nodes are built.
 */
#include "gm/gm_spline_curve.h"

#include <cstdio>
#include <new>

namespace {

// Secant slope between two keys; keys at one param give a flat tangent instead of a division
// by zero.
double secant(const gmSplineCurve::Key* from, const gmSplineCurve::Key* to) {
  double dp = to->param - from->param;
  return dp != 0.0 ? (to->value - from->value) / dp : 0.0;
}

// Interval and tangent fields stay zero here; update() fills them for the keys that become nodes.
qarn::spline_key as_spline_key(const gmSplineCurve::Key* k) {
  qarn::spline_key r{};
  r.time = k->param;
  r.value = k->value;
  return r;
}

}  // namespace

gmSplineCurve::gmSplineCurve()
    : dirty(false),
      phantom(false),
      tail_pending(false),
      head_extension(EXTEND_MIRROR),
      tail_extension(EXTEND_MIRROR),
      extension(false),
      slope_algorithm(SLOPE_CENTRAL),
      _key_count(0),
      _node_count(0),
      _head_key(nullptr),
      _tail_key(nullptr),
      _head_node(nullptr),
      _tail_node(nullptr) {}

gmSplineCurve::~gmSplineCurve() { clear(); }

// Resets the settings along with the keys, so an owner that wants phantom keys or another slope
// rule must set them again afterwards.
void gmSplineCurve::clear() {
  Key* k = _head_key;
  while (k) {
    Key* next = k->next;
    delete k;
    --_key_count;
    k = next;
  }
  // The count falls by one per deleted key, so anything but zero means that the list and the
  // counter went out of step.
  if (_key_count != 0) std::printf("key_count ERR: %d\n", _key_count);
  clear_nodes();
  _key_count = 0;
  _node_count = 0;
  dirty = false;
  phantom = false;
  tail_pending = false;
  extension = false;
  head_extension = EXTEND_MIRROR;
  tail_extension = EXTEND_MIRROR;
  slope_algorithm = SLOPE_CENTRAL;
  _head_key = _tail_key = nullptr;
}

// Only the derived nodes go; the keys they point to through source stay. The caller must rebuild
// or set dirty before nodes are needed again.
void gmSplineCurve::clear_nodes() {
  Node* n = _head_node;
  while (n) {
    Node* next = n->next;
    delete n;
    --_node_count;
    n = next;
  }
  if (_node_count != 0) std::printf("node_count ERR: %d\n", _node_count);
  _node_count = 0;
  _head_node = _tail_node = nullptr;
}

// A key with a param already present goes after the existing ones. _tail_key is not moved here, so
// it may be out of date until update() finds the last key again.
void gmSplineCurve::insert_key(Key* key) {
  if (!key) return;
  Key* prev = nullptr;
  for (Key* k = _head_key; k && k->param <= key->param; k = k->next) prev = k;
  if (prev) {
    key->next = prev->next;
    prev->next = key;
  } else {
    key->next = _head_key;
    _head_key = key;
  }
  ++_key_count;
  dirty = true;
}

// Relies on the param order to stop early. Returns null when t lies before the first key, and can
// return a phantom key, since those sit in the same list.
gmSplineCurve::Key* gmSplineCurve::find_key(double t) const {
  Key* found = nullptr;
  for (Key* k = _head_key; k && k->param <= t; k = k->next) found = k;
  return found;
}

gmSplineCurve::Node* gmSplineCurve::find_node(double t) {
  if (dirty) update();
  Node* found = nullptr;
  for (Node* n = _head_node; n && n->key.time <= t; n = n->next) found = n;
  return found;
}

// Overwrites the key in place without relinking it, so the new param must not pass that of the
// next key.
bool gmSplineCurve::set_head_key(double t, double v) {
  if (!_head_key) return false;
  _head_key->param = t;
  _head_key->value = v;
  dirty = true;
  return true;
}

// _tail_key is set by build_tail() and update() only, so this returns false on a curve that has
// not been updated since it was created or cleared.
bool gmSplineCurve::set_tail_key(double t, double v) {
  if (!_tail_key) return false;
  _tail_key->param = t;
  _tail_key->value = v;
  dirty = true;
  return true;
}

// With phantom set, insert(0, 5) on an empty curve links keys at -1 and 0 and leaves the tail
// pending. insert(2, 7) first runs update(), which adds a tail at 1, then moves that tail to 2 as
// a real key. The next update adds a phantom at 3, leaving nodes at 0 and 2.
bool gmSplineCurve::insert(double param, double value) {
  if (phantom) {
    // The comparisons below need current end nodes, and a pending tail must exist before it can be
    // turned into a real key.
    if (dirty) update();
    if (!_head_key) {
      Key* head = new (std::nothrow) Key(param - 1.0, value);
      if (!head) return false;
      insert_key(head);
      tail_pending = true;
    } else if (!tail_pending) {
      if (_head_node && _tail_node) {
        if (param > _tail_node->source->param) {
          // The phantom tail becomes the new last real key; a new phantom follows at the next update.
          set_tail_key(param, value);
          tail_pending = true;
          return true;
        }
        // The mirror case: the phantom head takes the new values and becomes real, and a fresh
        // phantom is linked one step before it. No tail work is needed.
        if (param < _head_node->source->param) {
          set_head_key(param, value);
          Key* head = new (std::nothrow) Key(param - 1.0, value);
          if (!head) return false;
          insert_key(head);
          return true;
        }
      } else {
        std::printf("gmSplineCurve::insert WARN: head:%d tail:%d\n", _head_node ? 1 : 0, _tail_node ? 1 : 0);
      }
    }
  }
  Key* key = new (std::nothrow) Key(param, value);
  if (!key) return false;
  insert_key(key);
  return true;
}

// Walks by count rather than to the null link, so a list shorter than _key_count is reported
// instead of extended. The new key sits 1.0 beyond the last one with the same value, and
// tail_pending stays set if it could not be made.
void gmSplineCurve::build_tail() {
  if (_key_count < 2) return;
  Key* last = _head_key;
  for (int i = 1; i < _key_count; ++i) {
    if (!last || !last->next) {
      std::printf(_key_count <= 2 ? "gmSplineCurve::build_tail major ERROR\n"
                                  : "gmSplineCurve::build_tail minor ERROR\n");
      return;
    }
    last = last->next;
  }
  Key* tail = new (std::nothrow) Key(last->param + 1.0, last->value);
  if (!tail) {
    std::printf("gmSplineCurve::build_tail ERR: new Key FAILED\n");
    return;
  }
  tail->next = last->next;
  last->next = tail;
  ++_key_count;
  tail_pending = false;
  _tail_key = tail;
}

bool gmSplineCurve::extend_head() {
  if (head_extension < EXTEND_HOLD || head_extension > EXTEND_EXTRAPOLATE) return false;
  Key* phantom = _head_key;
  Key* first = phantom ? phantom->next : nullptr;
  if (!first) return false;
  Key* second = first->next;
  // With one real key there is no spacing to copy, so the phantom goes a fixed step away. The tail
  // phantom must not count as a real neighbour, here or as third.
  if (!second || second == _tail_key) return place_lone_phantom(phantom, first, -1.0);
  Key* third = second->next;
  if (third == _tail_key) third = nullptr;
  return place_phantom(phantom, head_extension, first, second, third);
}

// The list is singly linked, so the walk from the head shifts three trailing pointers. The phantom
// head is then filtered out, as it is no real key either.
bool gmSplineCurve::extend_tail() {
  if (tail_extension < EXTEND_HOLD || tail_extension > EXTEND_EXTRAPOLATE) return false;
  // The three real keys before the phantom tail, the last one first.
  Key* last = nullptr;
  Key* before_last = nullptr;
  Key* third_last = nullptr;
  Key* k = _head_key;
  while (k && k != _tail_key) {
    third_last = before_last;
    before_last = last;
    last = k;
    k = k->next;
  }
  if (!k) {
    std::printf("gmSplineCurve::extend_tail ERR: tail NOT FOUND!\n");
    return false;
  }
  if (!last) return false;
  if (!before_last || before_last == _head_key) return place_lone_phantom(k, last, 1.0);
  if (third_last == _head_key) third_last = nullptr;
  return place_phantom(k, tail_extension, last, before_last, third_last);
}

bool gmSplineCurve::place_lone_phantom(Key* phantom, const Key* end, double side) {
  phantom->param = end->param + side;
  phantom->value = end->value;
  return true;
}

// Works for both ends because the sign comes from end minus near. With end (10, 4) and near (8, 1)
// the phantom lands at 12, with value 4 for HOLD, 7 for SLOPE and 1 for MIRROR. EXTRAPOLATE needs
// a third real key and otherwise leaves the phantom where it was.
bool gmSplineCurve::place_phantom(Key* phantom, int mode, const Key* end, const Key* near,
                                  const Key* far) {
  // One step beyond the end, as far as the end lies from its neighbour.
  double param = end->param + (end->param - near->param);
  double value;
  switch (mode) {
    case EXTEND_HOLD: value = end->value; break;
    case EXTEND_SLOPE: value = end->value + (end->value - near->value); break;
    case EXTEND_MIRROR: value = near->value; break;
    default: {
      if (!far) return false;
      qarn::spline_key p =
          qarn::spline_phantom_key(as_spline_key(end), as_spline_key(near), as_spline_key(far));
      param = p.time;
      value = p.value;
      break;
    }
  }
  phantom->param = param;
  phantom->value = value;
  return true;
}

void gmSplineCurve::update() {
  // The tail must exist before extend_tail() looks for it, and both phantoms must be in place
  // before intervals and slopes are computed from them.
  if (tail_pending) build_tail();
  if (extension) {
    extend_head();
    extend_tail();
  }
  clear_nodes();
  if (_key_count > 2) {
    Node** link = &_head_node;
    // r, p and q slide over three neighbouring keys and p gets the node, so n keys give n - 2
    // nodes.
    for (Key* r = _head_key; r && r->next && r->next->next; r = r->next) {
      Key* p = r->next;
      Key* q = p->next;
      qarn::spline_key key = as_spline_key(p);
      key.in_interval = p->param - r->param;
      key.out_interval = q->param - p->param;
      double slope = 0.0;
      // For keys (0, 0), (1, 2), (3, 3) the middle slope is 1 for CENTRAL, 0.5 for HALF_CENTRAL
      // and 1.25 for MEAN. CENTRAL_UNIT also replaces the real intervals by 1.
      switch (slope_algorithm) {
        case SLOPE_CENTRAL_UNIT:
          slope = secant(r, q);
          key.in_interval = key.out_interval = 1.0;
          break;
        case SLOPE_FLAT: slope = 0.0; break;
        case SLOPE_CENTRAL: slope = secant(r, q); break;
        case SLOPE_HALF_CENTRAL: slope = 0.5 * secant(r, q); break;
        case SLOPE_MEAN: slope = 0.5 * (secant(r, p) + secant(p, q)); break;
        default:
          slope = qarn::spline_tangent_tcb(as_spline_key(r), key, as_spline_key(q), 0.0, 0.0, 0.0).in_tangent;
          break;
      }
      key.in_tangent = key.out_tangent = slope;
      Node* node = new Node{key, nullptr, p};
      *link = node;
      link = &node->next;
      _tail_node = node;
      ++_node_count;
    }
  }
  Key* last = _head_key;
  while (last && last->next) last = last->next;
  _tail_key = last;
  int expected = _key_count > 2 ? _key_count - 2 : 0;
  if (_node_count != expected) std::printf("gmSplineCurve::update ERR: %d[%d]\n", _key_count, _node_count);
  dirty = false;
}

// Gives 0 before the first node and beyond the last. The last node has no segment after it, so its
// value holds only up to 1e-5 past its param; find_node() already ensures param is not below it.
double gmSplineCurve::evaluate(double param) {
  Node* a = find_node(param);
  if (!a) return 0.0;
  if (a->next) return qarn::spline_segment_value(a->key, a->next->key, param);
  return param - a->key.time <= 1e-5 ? a->key.value : 0.0;
}

// Either pointer may be null, and neither is written when the result is false.
bool gmSplineCurve::query_span(double* start, double* end) {
  if (dirty) update();
  if (!_head_node) return false;
  if (!_tail_node) {
    std::printf("gmSplineCurve::query_span ERR: head node without tail!\n");
    return false;
  }
  if (start) *start = _head_node->key.time;
  if (end) *end = _tail_node->key.time;
  return true;
}
