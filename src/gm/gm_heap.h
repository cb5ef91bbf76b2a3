#pragma once

#include "gm/gm_array.h"

// Binary min-heap of (element, cost) pairs kept in a GmArray: the pair of lowest cost is at
// the front. An element never passes one of equal cost, so equal costs leave in arrival order
// along each path. C needs only <, <= and >=.
template <class X, class C>
class GmHeap {
 public:
  struct Elem {
    X e;
    C c;
  };

  GmHeap() = default;

  // Empties the heap and keeps its block.
  void init() { _heap.size(0); }
  int size() const { return _heap.size(); }
  bool empty() const { return _heap.size() == 0; }

  void insert(const X& e, C cost) {
    // e is copied before the block may move: it may be an element of this heap.
    _heap.push(Elem{e, cost});
    // 1-based positions: k's parent is k / 2.
    int k = _heap.size();
    while (k > 1) {
      int p = k / 2;
      if (cost_at(k) >= cost_at(p)) break;
      swap(k, p);
      k = p;
    }
  }

  // Drops the front pair. The heap must not be empty.
  void remove() {
    int size = _heap.size() - 1;
    _heap.size(size);
    if (size == 0) return;
    _heap[0] = _heap.data()[size];
    int k = 1;
    while (2 * k <= size) {
      int j = 2 * k;
      if (j < size && cost_at(j + 1) < cost_at(j)) j++;
      if (cost_at(k) <= cost_at(j)) break;
      swap(k, j);
      k = j;
    }
  }

  // Front element and its cost; the heap must not be empty.
  const X& top() const { return _heap[0].e; }
  C lowest_cost() const { return _heap[0].c; }
  const Elem& elem(int i) const { return _heap[i]; }

 private:
  const C& cost_at(int k) const { return _heap[k - 1].c; }
  void swap(int a, int b) {
    Elem t = _heap[a - 1];
    _heap[a - 1] = _heap[b - 1];
    _heap[b - 1] = t;
  }

  GmArray<Elem> _heap;
};
