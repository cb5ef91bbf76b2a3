#pragma once

#include <climits>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_frame_pool.h"

class SkJoint;
class SkJointQuat;

// The order in which a skeleton brings its global matrices up to date: every joint reachable
// from the root, parents first (depth first in child order), and the first place whose global
// matrix is stale. The rebuild tells each joint's rotation part its parent's global matrix, so
// that an entry is one pointer. A joint whose local matrix changes lowers that place to its
// own, so a frame that moved only the head recomputes only what lies after it, and the pass is
// one loop over this list instead of a walk through child lists.
class AVATERA_API SkPoseOrder {
 public:
  // The joint's rotation part, which leads to the joint and holds its parent's global matrix.
  struct Entry {
    SkJointQuat* rotation;
  };

  // The joint at place (its place in this order, or -1) changed its local matrix.
  void joint_changed(int place) {
    if (place < _first_stale) _first_stale = place < 0 ? 0 : place;
  }
  void invalidate() { _first_stale = 0; }
  // Joints were added, removed or relinked, or a joint's rotation part was replaced: the order
  // is rebuilt by the next update.
  void topology_changed() {
    _order_stale = true;
    _first_stale = 0;
    ++_topology_version;
  }
  // Changes whenever joints may have been added, removed, relinked or moved to another skeleton,
  // or a joint's rotation part replaced.
  unsigned topology_version() const { return _topology_version; }
  bool uptodate() const { return _first_stale == kNone; }
  // Whether the global matrix of the joint whose rotation part this is was made by the last
  // pass and nothing has changed since: the order is current and lists the part where the part
  // says (a part the last rebuild left out keeps the place it had).
  inline bool current(const SkJointQuat* rotation) const;
  // Rebuilds the order from root when the tree changed, then recomputes every local matrix
  // that is stale and every global matrix from the first stale place on. Allocates only when
  // rebuilding.
  void update(SkJoint* root);

 private:
  static const int kNone = INT_MAX;

  void rebuild(SkJoint* root);
  // Whether the entry at place (in range or not) is the rotation part's.
  bool lists(int place, const SkJointQuat* rotation) const {
    return place >= 0 && size_t(place) < _entries.size() && _entries[size_t(place)].rotation == rotation;
  }

  std::vector<Entry, GmFramePoolAllocator<Entry>> _entries;
  std::vector<SkJoint*> _walk;  // the rebuild's stack, kept for its capacity
  int _first_stale = 0;
  unsigned _topology_version = 0;
  bool _order_stale = true;
};
