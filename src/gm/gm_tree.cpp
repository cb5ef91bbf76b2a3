/*
 * Implements a red-black tree whose nodes carry their own links, with one black sentinel standing
 * for every missing child and for the root's parent. Insertion and removal first change the links
 * as in a plain search tree, then a fixup recolours and rotates until no red node has a red parent
 * and every path down holds equally many black nodes. Searches, insertions and the in-order walk
 * share the single position _cur, so a search made during a walk moves the walk.
 */
#include "gm/gm_tree.h"

#include "gm/gm_assert.h"

GmTreeNode GmTreeNode::null{GmTreeNode::SentinelTag{}};

namespace {

GmTreeNode* const kNil = &GmTreeNode::null;

GmTreeNode* leftmost(GmTreeNode* n) {
  while (n->left != kNil) n = n->left;
  return n;
}

}  // namespace

GmTreeBase::GmTreeBase(GmClassManagerBase* manager)
    : _root(kNil), _cur(kNil), _manager(manager), _elements(0) {
  GM_ASSERT(manager != nullptr);
  // Paired with the unref in the destructor, which comes after remove_all because freeing the
  // nodes still needs the manager.
  _manager->ref();
}

GmTreeBase::~GmTreeBase() {
  remove_all();
  _manager->unref();
}

void GmTreeBase::rotate_left(GmTreeNode* x) {
  GmTreeNode* y = x->right;
  x->right = y->left;
  // The sentinel is shared, so a rotation must not give it a parent.
  if (y->left != kNil) y->left->parent = x;
  y->parent = x->parent;
  if (x->parent == kNil)
    _root = y;
  else if (x == x->parent->left)
    x->parent->left = y;
  else
    x->parent->right = y;
  y->left = x;
  x->parent = y;
}

void GmTreeBase::rotate_right(GmTreeNode* x) {
  GmTreeNode* y = x->left;
  x->left = y->right;
  if (y->right != kNil) y->right->parent = x;
  y->parent = x->parent;
  if (x->parent == kNil)
    _root = y;
  else if (x == x->parent->right)
    x->parent->right = y;
  else
    x->parent->left = y;
  y->right = x;
  x->parent = y;
}

// Descends to the empty place where n belongs; the sign of the last comparison then picks the side
// of the parent.
GmTreeNode* GmTreeBase::insert_node(GmTreeNode* n) {
  GmTreeNode* parent = kNil;
  GmTreeNode* x = _root;
  int r = 0;
  while (x != kNil) {
    parent = x;
    r = _manager->compare(n, x);
    if (r == 0) {
      _cur = x;
      return nullptr;
    }
    x = r < 0 ? x->left : x->right;
  }
  n->reset_links();
  n->parent = parent;
  if (parent == kNil)
    _root = n;
  else if (r < 0)
    parent->left = n;
  else
    parent->right = n;
  insert_fixup(n);
  // Recolouring can climb to the root and leave it red; blackening it adds one black node to every
  // path alike.
  _root->color = GmTreeNode::black;
  _elements++;
  _cur = n;
  return n;
}

void GmTreeBase::insert_fixup(GmTreeNode* n) {
  // The root's parent is the black sentinel, so the loop stops at the root.
  while (n->parent->color == GmTreeNode::red) {
    GmTreeNode* p = n->parent;
    GmTreeNode* g = p->parent;
    if (p == g->left) {
      GmTreeNode* u = g->right;
      // With a red uncle, the grandparent's black moves down to both its children. That may put a
      // red grandparent under a red parent, so the loop goes on from there.
      if (u->color == GmTreeNode::red) {
        p->color = u->color = GmTreeNode::black;
        g->color = GmTreeNode::red;
        n = g;
        continue;
      }
      // An inner child is first rotated to the outside. Inserting 3, 1, 2 turns 1 below 2 here,
      // and the rotation at 3 then leaves 2 on top with 1 and 3 as red children.
      if (n == p->right) {
        n = p;
        rotate_left(n);
        p = n->parent;
      }
      p->color = GmTreeNode::black;
      g->color = GmTreeNode::red;
      rotate_right(g);
    } else {
      GmTreeNode* u = g->left;
      if (u->color == GmTreeNode::red) {
        p->color = u->color = GmTreeNode::black;
        g->color = GmTreeNode::red;
        n = g;
        continue;
      }
      if (n == p->left) {
        n = p;
        rotate_right(n);
        p = n->parent;
      }
      p->color = GmTreeNode::black;
      g->color = GmTreeNode::red;
      rotate_left(g);
    }
  }
}

// After false, n has been handed to the manager to free and must not be used.
bool GmTreeBase::insert_or_free(GmTreeNode* n) {
  if (insert_node(n)) return true;
  _manager->gm_free(n);
  return false;
}

// On a miss _cur stays at the last node compared; in an empty tree it does not change.
GmTreeNode* GmTreeBase::search_node(const GmTreeNode* key) {
  GmTreeNode* x = _root;
  while (x != kNil) {
    _cur = x;
    const int r = _manager->compare(key, x);
    if (r == 0) return x;
    x = r < 0 ? x->left : x->right;
  }
  return nullptr;
}

void GmTreeBase::transplant(GmTreeNode* u, GmTreeNode* v) {
  if (u->parent == kNil)
    _root = v;
  else if (u == u->parent->left)
    u->parent->left = v;
  else
    u->parent->right = v;
  // v may be the sentinel: removal then uses its parent link until the fixup is done.
  v->parent = u->parent;
}

GmTreeNode* GmTreeBase::remove_node(GmTreeNode* z) {
  GmTreeNode* y = z;
  GmTreeNode::Color removed_color = y->color;
  GmTreeNode* x;
  if (z->left == kNil) {
    x = z->right;
    transplant(z, z->right);
  } else if (z->right == kNil) {
    x = z->left;
    transplant(z, z->left);
  } else {
    // The successor y takes over z's place and colour, so black nodes can go missing only where y
    // stood. That is why removed_color now follows y.
    y = leftmost(z->right);
    removed_color = y->color;
    x = y->right;
    if (y->parent == z) {
      // x may be the sentinel, whose parent link must name y before remove_fixup climbs from it.
      x->parent = y;
    } else {
      transplant(y, y->right);
      y->right = z->right;
      y->right->parent = y;
    }
    transplant(z, y);
    y->left = z->left;
    y->left->parent = y;
    y->color = z->color;
  }
  // Unlinking a red node changes no black count; unlinking a black one leaves the paths through x
  // one short.
  if (removed_color == GmTreeNode::black) remove_fixup(x);
  // Undoes the temporary parent link that transplant or the step above may have left in the shared
  // sentinel.
  GmTreeNode::null.parent = kNil;
  GmTreeNode::null.color = GmTreeNode::black;
  z->reset_links();
  _elements--;
  // Removing the current node ends a walk, so step to the next node before removing the one just
  // visited.
  if (_cur == z) _cur = kNil;
  return z;
}

void GmTreeBase::remove_fixup(GmTreeNode* x) {
  while (x != _root && x->color == GmTreeNode::black) {
    GmTreeNode* p = x->parent;
    if (x == p->left) {
      GmTreeNode* w = p->right;
      // A red sibling is rotated above p, which gives x a black sibling for the cases below.
      if (w->color == GmTreeNode::red) {
        w->color = GmTreeNode::black;
        p->color = GmTreeNode::red;
        rotate_left(p);
        w = p->right;
      }
      // Reddening the sibling evens out both sides of p, and the shortage moves up to p. If p is
      // red, the loop ends and the last line blackens it.
      if (w->left->color == GmTreeNode::black && w->right->color == GmTreeNode::black) {
        w->color = GmTreeNode::red;
        x = p;
      } else {
        // Only the inner nephew is red here; the rotation moves the red to the outside, where the
        // final step needs it.
        if (w->right->color == GmTreeNode::black) {
          w->left->color = GmTreeNode::black;
          w->color = GmTreeNode::red;
          rotate_right(w);
          w = p->right;
        }
        w->color = p->color;
        p->color = GmTreeNode::black;
        w->right->color = GmTreeNode::black;
        rotate_left(p);
        // That rotation supplied the missing black node, so setting x to the root ends the loop.
        x = _root;
      }
    } else {
      GmTreeNode* w = p->left;
      if (w->color == GmTreeNode::red) {
        w->color = GmTreeNode::black;
        p->color = GmTreeNode::red;
        rotate_right(p);
        w = p->left;
      }
      if (w->right->color == GmTreeNode::black && w->left->color == GmTreeNode::black) {
        w->color = GmTreeNode::red;
        x = p;
      } else {
        if (w->left->color == GmTreeNode::black) {
          w->right->color = GmTreeNode::black;
          w->color = GmTreeNode::red;
          rotate_left(w);
          w = p->left;
        }
        w->color = p->color;
        p->color = GmTreeNode::black;
        w->left->color = GmTreeNode::black;
        rotate_right(p);
        x = _root;
      }
    }
  }
  x->color = GmTreeNode::black;
}

void GmTreeBase::remove_all() {
  // Frees leaves bottom-up without recursion, so a deep tree cannot exhaust the stack.
  GmTreeNode* n = _root;
  while (n != kNil) {
    if (n->left != kNil) {
      n = n->left;
    } else if (n->right != kNil) {
      n = n->right;
    } else {
      // The parent is read before the node is freed, and its link is cleared so that the climb
      // does not descend into freed memory.
      GmTreeNode* parent = n->parent;
      if (parent != kNil) {
        if (parent->left == n)
          parent->left = kNil;
        else
          parent->right = kNil;
      }
      _manager->gm_free(n);
      n = parent;
    }
  }
  _root = _cur = kNil;
  _elements = 0;
}

GmTreeNode* GmTreeBase::first_node() {
  _cur = _root == kNil ? kNil : leftmost(_root);
  return _cur;
}

// The successor is the leftmost node on the right, or else the first ancestor reached from its
// left side. With 2 above 1 and 3, the step from 1 gives 2, and from 3 it climbs past 2 to the
// sentinel.
GmTreeNode* GmTreeBase::next_node() {
  if (_cur == kNil) return kNil;
  if (_cur->right != kNil) {
    _cur = leftmost(_cur->right);
    return _cur;
  }
  GmTreeNode* p = _cur->parent;
  while (p != kNil && _cur == p->right) {
    _cur = p;
    p = p->parent;
  }
  _cur = p;
  return _cur;
}
