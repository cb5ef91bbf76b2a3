/*
 * Tests a red-black tree whose nodes are allocated, compared and freed by a reference-counted
 * manager. The test manager counts live nodes, so leaks and double frees show up as a wrong total.
 * The fixture builds nodes through that manager, inserts them, and then walks the raw links to
 * check colors, parents, order and black heights. A random run compares the tree with a std::set,
 * and the last two tests look at the manager's lifetime and its copying of nodes.
 */
#include "gm/gm_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

// The base part holds the links and the color, and value is the sort key.
struct IntNode : GmTreeNode {
  int value = 0;
};

// Adds one to an external counter for each allocation and takes one off for each non-null free.
// The counter lives outside the manager, so a test can still read it after the manager is gone.
class IntManager : public GmClassManager<IntNode> {
 public:
  explicit IntManager(int* live) : _live(live) {}
  void* alloc() override {
    ++*_live;
    return GmClassManager<IntNode>::alloc();
  }
  void* alloc(const void* copy) override {
    ++*_live;
    return GmClassManager<IntNode>::alloc(copy);
  }
  void gm_free(void* e) override {
    if (e) --*_live;
    GmClassManager<IntNode>::gm_free(e);
  }
  int compare(const void* a, const void* b) override {
    // The difference cannot overflow here, because the nodes put in trees or searched for have
    // values from 0 to 499.
    return static_cast<const IntNode*>(a)->value - static_cast<const IntNode*>(b)->value;
  }

 private:
  int* _live;
};

class GmTreeTest : public ::testing::Test {
 protected:
  // Declared before tree and so destroyed after it: the tree's destructor frees nodes through the
  // manager, which still writes to this counter.
  int live = 0;
  // Released by the tree when its reference count runs out, so the fixture does not delete it.
  IntManager* manager = new IntManager(&live);
  GmTree<IntNode> tree{manager};

  IntNode* make(int v) {
    auto* n = static_cast<IntNode*>(manager->alloc());
    n->value = v;
    return n;
  }

  // Checks the red-black rules below n and returns its black height.
  int checkSubtree(const GmTreeNode* n, const GmTreeNode* parent, int& count) {
    if (GmTreeBase::is_end(n)) return 1;
    ++count;
    EXPECT_EQ(n->parent, parent);
    if (n->color == GmTreeNode::red) {
      EXPECT_EQ(n->left->color, GmTreeNode::black) << "red node with red child";
      EXPECT_EQ(n->right->color, GmTreeNode::black) << "red node with red child";
    }
    const int value = static_cast<const IntNode*>(n)->value;
    if (!GmTreeBase::is_end(n->left)) {
      EXPECT_LT(static_cast<const IntNode*>(n->left)->value, value);
    }
    if (!GmTreeBase::is_end(n->right)) {
      EXPECT_GT(static_cast<const IntNode*>(n->right)->value, value);
    }
    const int lh = checkSubtree(n->left, n, count);
    const int rh = checkSubtree(n->right, n, count);
    EXPECT_EQ(lh, rh) << "black heights differ below " << value;
    return lh + (n->color == GmTreeNode::black ? 1 : 0);
  }

  void checkInvariants() {
    // The sentinel is one static node, so its links and color must survive every insert and
    // remove. A changed sentinel would mislead the walks that stop at it.
    const GmTreeNode& nil = GmTreeNode::null;
    EXPECT_EQ(nil.color, GmTreeNode::black);
    EXPECT_EQ(nil.left, &nil);
    EXPECT_EQ(nil.right, &nil);
    EXPECT_EQ(nil.parent, &nil);
    EXPECT_EQ(tree.root()->color, GmTreeNode::black);
    int count = 0;
    checkSubtree(tree.root(), &nil, count);
    EXPECT_EQ(count, tree.elements());
  }

  int height(const GmTreeNode* n) {
    return GmTreeBase::is_end(n) ? 0 : 1 + std::max(height(n->left), height(n->right));
  }

  std::vector<int> inOrder() {
    std::vector<int> values;
    // The position is kept inside the tree, so this loop moves tree.current(), and nothing else
    // may move it during the walk.
    for (IntNode* n = tree.first(); n; n = tree.next()) values.push_back(n->value);
    return values;
  }
};

TEST_F(GmTreeTest, IncreasingInsertsStayBalancedAndIterateInOrder) {
  for (int v = 1; v <= 7; ++v) ASSERT_EQ(tree.insert(make(v))->value, v);
  checkInvariants();
  // Seven rising keys without rebalancing would form a chain of height 7.
  EXPECT_LE(height(tree.root()), 4);
  EXPECT_EQ(inOrder(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

  IntNode* duplicate = make(4);
  // A refused insert leaves the node with the caller and makes the existing equal node current.
  // The later insert_or_free refuses it again but frees it, which brings live from 8 back to 7.
  EXPECT_EQ(tree.insert(duplicate), nullptr);
  EXPECT_EQ(tree.current()->value, 4);
  EXPECT_NE(tree.current(), duplicate);
  EXPECT_EQ(tree.elements(), 7);
  EXPECT_FALSE(tree.insert_or_free(duplicate));
  EXPECT_EQ(live, 7);
}

TEST_F(GmTreeTest, ManyInsertsAndRemovesKeepRedBlackRules) {
  // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  std::set<int> reference;
  std::vector<IntNode*> nodes;
  for (int round = 0; round < 4000; ++round) {
    const int v = int(rng() % 500);
    // About two rounds in three insert and the rest remove. With only 500 possible values,
    // duplicates and misses both occur often.
    if (rng() % 3 != 0) {
      IntNode* n = make(v);
      // After a false result n has been freed and must not be used.
      const bool inserted = tree.insert_or_free(n);
      EXPECT_EQ(inserted, reference.insert(v).second);
    } else {
      // The search key stays on the stack and does not enter the tree.
      IntNode key;
      key.value = v;
      IntNode* found = tree.search(key);
      EXPECT_EQ(found != nullptr, reference.count(v) == 1);
      if (found) {
        // Removing only unlinks the node. It stays valid for the color check until the manager
        // frees it below.
        ASSERT_EQ(tree.remove(found), found);
        EXPECT_EQ(found->color, GmTreeNode::red);  // detached: fresh links
        manager->gm_free(found);
        reference.erase(v);
      }
    }
    if (round % 250 == 0) checkInvariants();
  }
  checkInvariants();
  EXPECT_EQ(inOrder(), std::vector<int>(reference.begin(), reference.end()));
  EXPECT_EQ(live, int(reference.size()));

  // Removing everything one by one, root first, empties it cleanly.
  while (!tree.empty()) manager->gm_free(tree.remove(static_cast<IntNode*>(tree.root())));
  EXPECT_TRUE(GmTreeBase::is_end(tree.root()));
  EXPECT_EQ(live, 0);
  checkInvariants();
}

TEST_F(GmTreeTest, RemoveAllFreesEverythingAndEmptyTreeStaysEmpty) {
  tree.remove_all();
  EXPECT_TRUE(tree.empty());
  // The node-level calls report the end with the sentinel, while first() turns it into a null
  // pointer.
  EXPECT_TRUE(GmTreeBase::is_end(tree.first_node()));
  EXPECT_TRUE(GmTreeBase::is_end(tree.next_node()));
  EXPECT_EQ(tree.first(), nullptr);

  for (int v : {50, 20, 80, 10, 30, 70, 90, 25}) tree.insert(make(v));
  EXPECT_EQ(live, 8);
  tree.remove_all();
  EXPECT_EQ(live, 0);
  EXPECT_EQ(tree.elements(), 0);
  EXPECT_TRUE(GmTreeBase::is_end(tree.root()));
  // A cleared tree must accept new nodes as a fresh one does.
  tree.insert(make(5));
  checkInvariants();
}

TEST(GmTree, ManagerIsSharedAndReleasedWithTheLastTree) {
  int live = 0;
  auto* manager = new IntManager(&live);
  {
    GmTree<IntNode> a(manager);
    {
      GmTree<IntNode> b(manager);
      // Each tree holds one reference. When b goes out of scope it frees its own node but leaves
      // the manager alive for a.
      EXPECT_EQ(manager->getref(), 2);
      auto* n = static_cast<IntNode*>(manager->alloc());
      n->value = 3;
      b.insert(n);
    }
    EXPECT_EQ(live, 0);  // b freed its node
    EXPECT_EQ(manager->getref(), 1);
  }
  // The manager is gone here; nothing to inspect but the absence of a leak under ASan.
}

TEST(GmTree, ManagerCopyKeepsDataButNotLinks) {
  GmClassManager<IntNode> manager;
  IntNode source;
  source.value = 42;
  source.color = GmTreeNode::black;
  // A copied link would make the new node point into the source. The copy must instead start red
  // with its links at the sentinel, as a new node does.
  source.left = &source;
  auto* copy = static_cast<IntNode*>(manager.alloc(&source));
  EXPECT_EQ(copy->value, 42);
  EXPECT_EQ(copy->color, GmTreeNode::red);
  EXPECT_TRUE(GmTreeBase::is_end(copy->left));
  auto* fresh = static_cast<IntNode*>(manager.alloc());
  EXPECT_EQ(fresh->value, 0);
  manager.gm_free(copy);
  manager.gm_free(fresh);
  manager.gm_free(nullptr);
}

}  // namespace
