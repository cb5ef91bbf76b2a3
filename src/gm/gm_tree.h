#pragma once

#include <type_traits>

#include "avatera_export.h"
#include "gm/gm_shared_class.h"

class GmInput;
class GmOutput;

// Header of every element of a GmTreeBase: element structures derive from it. Missing links
// point at the one shared black sentinel GmTreeNode::null (whose own links point at itself), so
// colour tests need no null checks.
struct AVATERA_API GmTreeNode {
  enum Color { red = 0, black = 1 };

  Color color;
  GmTreeNode* parent;
  GmTreeNode* left;
  GmTreeNode* right;

  static GmTreeNode null;

  // A new element: red, every link at the sentinel.
  GmTreeNode() : color(red), parent(&null), left(&null), right(&null) {}
  void reset_links() {
    color = red;
    parent = left = right = &null;
  }

 private:
  struct SentinelTag {};
  constexpr explicit GmTreeNode(SentinelTag)
      : color(black), parent(this), left(this), right(this) {}
};

// Allocates, frees and orders the elements of a tree; shared (reference counted) by the trees
// that use it.
class AVATERA_API GmClassManagerBase : public GmSharedClass {
 public:
  ~GmClassManagerBase() override = default;
  // A new element copied from `copy`.
  virtual void* alloc(const void* copy) = 0;
  // A new default element.
  virtual void* alloc() = 0;
  // Deletes an element; nothing for null.
  virtual void gm_free(void* e) = 0;
  virtual void output(GmOutput& out, const void* e) {}
  virtual void input(GmInput& in, void* e) {}
  // Negative, zero or positive.
  virtual int compare(const void* a, const void* b) { return 0; }
};

// Element management with new and delete of T. Tree elements come out red with sentinel links;
// a copy keeps the source's data fields but not its place in a tree.
template <class T>
class GmClassManager : public GmClassManagerBase {
 public:
  void* alloc(const void* copy) override {
    T* e = new T(*static_cast<const T*>(copy));
    if constexpr (std::is_base_of_v<GmTreeNode, T>) e->reset_links();
    return e;
  }
  void* alloc() override { return new T(); }
  void gm_free(void* e) override { delete static_cast<T*>(e); }
};

// Red-black binary search tree of caller-allocated nodes, ordered by the manager's compare. The
// tree allocates nothing itself; it frees nodes through the manager in remove_all() and in its
// destructor. Equal elements are refused.
class AVATERA_API GmTreeBase {
 public:
  // References the manager for the tree's lifetime.
  explicit GmTreeBase(GmClassManagerBase* manager);
  // remove_all(), then releases the manager.
  virtual ~GmTreeBase();
  GmTreeBase(const GmTreeBase&) = delete;
  GmTreeBase& operator=(const GmTreeBase&) = delete;

  int elements() const { return _elements; }
  bool empty() const { return _elements == 0; }
  // The root, or the sentinel when empty.
  GmTreeNode* root() const { return _root; }
  // Where the last search stopped, or the iteration position.
  GmTreeNode* cur() const { return _cur; }
  GmClassManagerBase* class_manager() const { return _manager; }

  // Inserts n (red, sentinel links) and returns it; null when an element comparing equal is
  // present, which then becomes cur() while the caller keeps n.
  GmTreeNode* insert_node(GmTreeNode* n);
  // insert_node, freeing n through the manager when it is refused; true when n was inserted.
  bool insert_or_free(GmTreeNode* n);
  // The element comparing equal to key (cur() is then it), or null.
  GmTreeNode* search_node(const GmTreeNode* key);
  // Unlinks n, which must be in this tree, and returns it; the caller owns it again.
  GmTreeNode* remove_node(GmTreeNode* n);
  // Frees every node through the manager.
  void remove_all();

  // In-order walk through cur(): the leftmost node, then each successor; the sentinel (see
  // is_end) ends it.
  GmTreeNode* first_node();
  GmTreeNode* next_node();
  static bool is_end(const GmTreeNode* n) { return n == &GmTreeNode::null; }

 private:
  void rotate_left(GmTreeNode* x);
  void rotate_right(GmTreeNode* x);
  void insert_fixup(GmTreeNode* n);
  void remove_fixup(GmTreeNode* x);
  void transplant(GmTreeNode* u, GmTreeNode* v);

  GmTreeNode* _root;
  GmTreeNode* _cur;
  GmClassManagerBase* _manager;
  int _elements;
};

// GmTreeBase over elements of type T (derived from GmTreeNode). The typed walk returns null at
// its end instead of the sentinel, which is not a T.
template <class T>
class GmTree : public GmTreeBase {
  // The tree hands elements to the manager as the address of their header, which is the
  // element's own address only while T has no virtual table in front of it.
  static_assert(std::is_base_of_v<GmTreeNode, T> && !std::is_polymorphic_v<T>,
                "tree elements are plain structures derived from GmTreeNode");

 public:
  explicit GmTree(GmClassManagerBase* manager) : GmTreeBase(manager) {}

  T* insert(T* n) { return typed(insert_node(n)); }
  T* search(const T& key) { return typed(search_node(&key)); }
  T* remove(T* n) { return typed(remove_node(n)); }
  T* first() { return typed(first_node()); }
  T* next() { return typed(next_node()); }
  T* current() const { return typed(cur()); }

 private:
  static T* typed(GmTreeNode* n) {
    return n == nullptr || is_end(n) ? nullptr : static_cast<T*>(n);
  }
};
