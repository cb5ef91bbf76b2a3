#pragma once

#include "avatera_export.h"
#include "gm/qarn_math.h"

// Smooth scalar curve through keys. Each real key with a neighbour on both sides gets a cubic
// node; with the phantom flag the curve keeps one extra key beyond each end so that the first
// and last real keys get nodes too.
class AVATERA_API gmSplineCurve {
 public:
  enum SlopeAlgorithm { SLOPE_CENTRAL_UNIT = 0, SLOPE_FLAT = 1, SLOPE_CENTRAL = 2, SLOPE_HALF_CENTRAL = 3,
                        SLOPE_MEAN = 4, SLOPE_TCB = 5 };
  enum ExtensionMode { EXTEND_NONE = 0, EXTEND_HOLD = 1, EXTEND_SLOPE = 2, EXTEND_MIRROR = 3,
                       EXTEND_EXTRAPOLATE = 4 };

  struct Key {
    double param;
    double value;
    Key* next;
    Key(double p, double v) : param(p), value(v), next(nullptr) {}
  };

  struct Node {
    qarn::spline_key key;
    Node* next;
    Key* source;
  };

  // Settings the owner writes directly.
  bool dirty;
  // Keep phantom end keys while inserting.
  bool phantom;
  // A phantom tail key is to be added at the next update.
  bool tail_pending;
  int head_extension;
  int tail_extension;
  // Re-place both phantom keys at every update.
  bool extension;
  int slope_algorithm;

  gmSplineCurve();
  gmSplineCurve(const gmSplineCurve&) = delete;
  gmSplineCurve& operator=(const gmSplineCurve&) = delete;
  ~gmSplineCurve();

  bool insert(double param, double value);
  double evaluate(double param);
  // Params of the first and last nodes; false without nodes.
  bool query_span(double* start, double* end);
  void update();
  bool extend_head();
  bool extend_tail();
  void clear();
  void clear_nodes();

  // Takes ownership; links after the last key with param <= its param.
  void insert_key(Key* key);
  Key* find_key(double t) const;
  Node* find_node(double t);
  bool set_head_key(double t, double v);
  bool set_tail_key(double t, double v);

  int key_count() const { return _key_count; }
  int node_count() const { return _node_count; }
  const Key* head_key() const { return _head_key; }
  const Node* head_node() const { return _head_node; }

 private:
  void build_tail();
  // Phantom key beyond `end` (near is its neighbour, far the next one or null); the key is
  // only changed when it can be placed.
  static bool place_phantom(Key* phantom, int mode, const Key* end, const Key* near, const Key* far);
  // The phantom next to a single real key: one step to `side` of it, with its value.
  static bool place_lone_phantom(Key* phantom, const Key* end, double side);

  int _key_count;
  int _node_count;
  Key* _head_key;
  Key* _tail_key;
  Node* _head_node;
  Node* _tail_node;
};
