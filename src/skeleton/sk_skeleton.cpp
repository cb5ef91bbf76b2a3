/*
 * Owns a joint tree and the data derived from it: a flat joint list, sorted name indexes, a
 * channel array, zero poses and the update order of the global matrices. Changes to the tree are
 * reported through _pose.topology_changed(), and the derived data is mostly rebuilt on demand:
 * search_joint fills empty name indexes, update_global_matrices works when the matrices are stale,
 * and ensure_zero_pose computes rest poses unless some are stored. Deletion goes by the joint list
 * and the detached list, not by the tree, so a joint must be in one of them to be freed.
 */
#include "skeleton/sk_skeleton.h"

#include <algorithm>
#include <deque>
#include <string_view>

#include "gm/gm_box.h"
#include "gm/gm_model.h"
#include "gm/gm_output.h"
#include "gm/gm_prefetch.h"
#include "gm/kcom_log.h"
#include "skeleton/av_joint.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_posture.h"

SkSkeleton::SkSkeleton() {
  setName("noname");
  _channels = new SkChannelArray;
  // The skeleton's own reference, given up in the destructor or when copy puts another array in
  // place. Postures sharing the array hold their own.
  _channels->ref();
}

SkSkeleton::SkSkeleton(SkSkeleton* source) : SkSkeleton() {
  if (!source) return;
  setName(source->getName());
  _skfilename = source->_skfilename;
  // An empty skeleton (a fresh definition) copies as an empty one.
  if (source->root()) copy_tree(source);
  // copy_tree lists joints depth first but hands them the source's indices. Renumbering makes
  // index and list position agree again: a source numbered breadth first may arrive as 0, 1, 3, 2
  // and becomes 0, 1, 2, 3.
  for (size_t i = 0; i < _joints.size(); i++) _joints[i]->index(int(i));
  _com = source->_com;
  make_active_channels();
  _pose.topology_changed();
}

SkSkeleton::~SkSkeleton() {
  // Must come before the unref, because init still empties the channel array.
  init();
  _channels->unref();
}

SkJoint* SkSkeleton::create_joint(SkJoint* parent, SkJoint::RotType type, int index) {
  return new AvJoint(this, parent, type, index);
}

void SkSkeleton::copy_tree(SkSkeleton* source) {
  // The copied joints carry the source's zero poses, or the same rest posture to compute them.
  source->ensure_zero_pose();
  // The source's zero poses are valid by now and copy_joint takes them over. Left false, the first
  // read of a zero pose would replace them with computed rest poses.
  _zero_pose_stored = true;
  SkJoint* src_root = source->root();
  _root = create_joint(nullptr, src_root->rot_type(), src_root->index());
  copy_joint(_root, src_root);
  _joints.push_back(_root);
  create_joints(src_root, _root);
}

void SkSkeleton::copy(SkSkeleton* source) {
  if (!source || !source->root()) {
    LOG("Original skeleton has no root joint, cannot be copied.");
    return;
  }
  setName(source->getName());
  _skfilename = source->_skfilename;
  copy_tree(source);
  // search_joint rebuilds the name map only when it is empty, so a map filled earlier would hide
  // the joints just copied from the channel loop below.
  clear_name_maps();
  // The old array is replaced, not refilled, so whoever still holds it keeps the layout its values
  // were stored in.
  SkChannelArray* channels = new SkChannelArray;
  channels->ref();
  _channels->unref();
  _channels = channels;
  SkChannelArray& src = source->channels();
  for (int i = 0; i < src.size(); i++) {
    // Channels without a joint, like those whose name finds none here, are left out. A channel's
    // index can therefore be lower than in the source.
    if (!src.joint(i)) continue;
    if (SkJoint* j = search_joint(src.name(i).c_str())) _channels->add(j, "", src.type(i));
  }
  _channels->count_floats();
  _com = source->_com;
  _pose.topology_changed();
}

// Leaves the skeleton empty but usable: the channel array object, the name, the file name and _com
// stay. Channels and postures are cleared before the joints they refer to are deleted.
void SkSkeleton::init() {
  _zero_pose_stored = false;
  _coldet_free_pairs.clear();
  _channels->init();
  for (int i = _postures.size() - 1; i >= 0; i--) delete _postures[i];
  _postures.size(0);
  for (auto it = _joints.rbegin(); it != _joints.rend(); ++it) delete *it;
  _joints.clear();
  for (SkJoint* j : _detached) delete j;
  _detached.clear();
  clear_name_maps();
  for (auto& m : _alt_maps) m.clear();
  _root = nullptr;
  _pose.topology_changed();
}

void SkSkeleton::refresh_joints() {
  std::vector<SkJoint*> old;
  // The former list is kept aside, since it is the one record of joints that the walk from the
  // root no longer reaches.
  old.swap(_joints);
  if (_root) {
    std::deque<SkJoint*> queue;
    queue.push_back(_root);
    while (!queue.empty()) {
      SkJoint* j = queue.front();
      queue.pop_front();
      j->index(int(_joints.size()));
      _joints.push_back(j);
      for (SkJoint* c : j->children()) queue.push_back(c);
    }
  }
  // Tests membership without a search: the walk has just set each reached joint's index to its
  // slot. An unreachable joint may still carry index 2, say, but slot 2 then holds another joint
  // or does not exist.
  auto listed = [this](SkJoint* j) { return j->index() < int(_joints.size()) && _joints[size_t(j->index())] == j; };
  // A joint linked back into the tree is owned through the list again.
  _detached.erase(std::remove_if(_detached.begin(), _detached.end(), listed), _detached.end());
  for (SkJoint* j : old)
    if (!listed(j)) _detached.push_back(j);
  // Joints linked in or out: the stored zero poses may not cover them. A new order alone
  // keeps them.
  std::vector<SkJoint*> before = old, after = _joints;
  // Sorted copies compare the two lists as sets: A, B, C against A, C, B keeps the zero poses,
  // while A, B, C against A, B drops them.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  if (before != after) _zero_pose_stored = false;
  _pose.topology_changed();
}

SkJoint* SkSkeleton::add_joint(SkJoint::RotType type, int parent) {
  _zero_pose_stored = false;
  clear_name_maps();
  SkJoint* p = nullptr;
  const int count = int(_joints.size());
  if (parent < 0)
    p = count > 0 ? _joints.back() : nullptr;
  else if (parent < count)
    p = _joints[parent];
  SkJoint* j = create_joint(p, type, count);
  _joints.push_back(j);
  if (!p) _root = j;
  // The new joint's global matrix is still the identity.
  _pose.topology_changed();
  return j;
}

SkJoint* SkSkeleton::insert_new_root_joint(SkJoint::RotType type) {
  _zero_pose_stored = false;
  clear_name_maps();
  SkJoint* j = create_joint(nullptr, type, int(_joints.size()));
  if (_root) {
    // Both directions are needed: the parent link serves walks up the tree, the child link those
    // down from the root.
    _root->set_parent(j);
    j->add_child(_root);
  }
  _root = j;
  // The new root takes the last slot and the highest index. Index 0 is not the root again until
  // refresh_joints renumbers.
  _joints.push_back(j);
  // Every joint now lies below the new root.
  _pose.topology_changed();
  return j;
}

namespace {

std::string_view name_at(const std::string& names, const SkSkeleton::NameIndex::Entry& e) {
  // Entries store offsets and not pointers, because names may move its block as it grows. The view
  // holds only while names is unchanged.
  return std::string_view(names.data() + e.at, e.size);
}

// Fills index with every joint under the name given by name_of, sorted, keeping the first
// joint of each name.
template <class NameOf>
void build_name_index(SkSkeleton::NameIndex& index, const std::vector<SkJoint*>& joints, NameOf name_of) {
  index.clear();
  size_t total = 0;
  // Summing the lengths first lets one reservation hold the text. "base" and "l_hip" need 9
  // characters and give the entries at 0 with size 4 and at 4 with size 5.
  for (SkJoint* j : joints) total += name_of(j).size();
  index.names.reserve(total);
  index.entries.reserve(joints.size());
  for (SkJoint* j : joints) {
    const std::string& name = name_of(j);
    // Places are 32 bits: names past 4 GiB in all are not indexed.
    if (index.names.size() + name.size() > UINT32_MAX) break;
    index.entries.push_back({j, uint32_t(index.names.size()), uint32_t(name.size())});
    index.names.append(name);
  }
  using Entry = SkSkeleton::NameIndex::Entry;
  const std::string& names = index.names;
  // The sort has to be stable: equal names stay in list order, and std::unique below keeps the
  // first of each run. That is what makes the earliest joint win.
  std::stable_sort(index.entries.begin(), index.entries.end(), [&names](const Entry& a, const Entry& b) {
    return name_at(names, a) < name_at(names, b);
  });
  index.entries.erase(std::unique(index.entries.begin(), index.entries.end(),
                                  [&names](const Entry& a, const Entry& b) {
                                    return name_at(names, a) == name_at(names, b);
                                  }),
                      index.entries.end());
  index.entries.shrink_to_fit();
}

SkJoint* find_in_name_index(const SkSkeleton::NameIndex& index, std::string_view name) {
  const std::string& names = index.names;
  auto it = std::lower_bound(index.entries.begin(), index.entries.end(), name,
                             [&names](const SkSkeleton::NameIndex::Entry& e, std::string_view n) {
                               return name_at(names, e) < n;
                             });
  return it != index.entries.end() && name_at(names, *it) == name ? it->joint : nullptr;
}

}  // namespace

void SkSkeleton::build_alt_maps() {
  for (int rank = 0; rank < 3; rank++) {
    NameIndex& m = _alt_maps[rank];
    // Emptiness means "not built". Joints without a name of this rank still leave one entry, for
    // the empty string, so such a map is not rebuilt on each search.
    if (!m.empty()) continue;
    build_name_index(m, _joints, [rank](SkJoint* j) -> const std::string& { return j->alt_name(rank); });
  }
}

SkJoint* SkSkeleton::search_joint(const char* name) {
  if (!name) return nullptr;
  if (_name_map.empty() && !_joints.empty()) updateJointMap();
  build_alt_maps();
  const std::string_view key(name);
  // The main name is tried before the alternatives, and these in rank order, so a joint named
  // "hip" wins over another that has "hip" as an alternative.
  if (SkJoint* j = find_in_name_index(_name_map, key)) return j;
  for (const NameIndex& m : _alt_maps)
    if (SkJoint* j = find_in_name_index(m, key)) return j;
  return nullptr;
}

// Compares the current names without using the maps, so it also finds a joint renamed since they
// were built.
SkJoint* SkSkeleton::linear_search_joint(const char* name) const {
  if (!name) return nullptr;
  for (SkJoint* j : _joints)
    if (j->name() == name) return j;
  return nullptr;
}

void SkSkeleton::updateJointMap() {
  clear_name_maps();
  build_name_index(_name_map, _joints, [](SkJoint* j) -> const std::string& { return j->name(); });
}

void SkSkeleton::resetSearchJoint() {
  // Unlike updateJointMap, this also empties the alternative maps. Nothing is rebuilt here; the
  // next search_joint does that.
  clear_name_maps();
  for (auto& m : _alt_maps) m.clear();
}

void SkSkeleton::clear_name_maps() {
  _name_map.clear();
  ++_joint_names_version;
}

void SkSkeleton::prefetch_frame_start(int level) const {
  if (level == 0) {
    // Asks for the line holding the pointer itself, which level 1 then has to read to reach the
    // array.
    gm_prefetch(&_channels);
    gm_prefetch(&_pose);
  } else {
    gm_prefetch(_channels);
  }
}

void SkSkeleton::update_global_matrices() {
  if (_pose.uptodate() || !_root) return;
  _pose.update(_root);
}

void SkSkeleton::updateGlobalMatricesZero() {
  // Every joint's zero pose is written below: none is computed first.
  _zero_pose_stored = true;
  update_global_matrices();
  for (SkJoint* j : _joints) j->gmatZero(j->gmat());
}

void SkSkeleton::ensure_zero_pose() {
  if (_zero_pose_stored) return;
  // Set first: the matrices below are written through the joints, whose reads come back here.
  _zero_pose_stored = true;
  if (!_root) return;
  // Parents before children, without recursion: a chain may be as long as the file made it.
  std::vector<std::pair<SkJoint*, GmMat>> pending = {{_root, GmMat::id}};
  while (!pending.empty()) {
    SkJoint* joint = pending.back().first;
    // Taken by value: pop_back destroys the element, and the later push_back may move the vector's
    // storage.
    const GmMat parent = pending.back().second;
    pending.pop_back();
    const SkJointQuat* rotation = joint->quat();
    GmQuat rest = rotation->base();
    // The joint's own rotation value is left out, so the result does not depend on the current
    // posture.
    if (rotation->has_prepost()) rest = rest * rotation->prerot() * rotation->postrot();
    GmMat local(GmMat::NotInitialized);
    rest.get_mat(local);
    local.set_translation(joint->offset());
    GmMat global(GmMat::NotInitialized);
    // Local stands left of parent. With nothing turned, an offset of (0, 1, 0) below a parent at
    // (0, 2, 0) ends at (0, 3, 0).
    global.mult(local, parent);
    joint->gmatZero(global);
    for (SkJoint* child : joint->children()) pending.push_back({child, global});
  }
}

void SkSkeleton::clearJointValues() {
  for (SkJoint* j : _joints) {
    j->quat()->value(GmQuat());
    SkJointPos* p = j->pos();
    for (int axis = 0; axis < 3; axis++) {
      // Picks the value nearest 0 that the limits admit: 2 to 5 gives 2, -5 to -1 gives -1, and -1
      // to 1 gives 0.
      float v = 0;
      if (p->limits(axis)) {
        if (p->lower_limit(axis) > 0)
          v = p->lower_limit(axis);
        else if (p->upper_limit(axis) < 0)
          v = p->upper_limit(axis);
      }
      p->value(axis, v);
    }
  }
  // update_global_matrices returns at once while the matrices count as current, so they are marked
  // stale first.
  _pose.invalidate();
  update_global_matrices();
}

void SkSkeleton::set_geo_local() {
  for (SkJoint* j : _joints) {
    j->reset_position();
    j->reset_rotation();
  }
  update_global_matrices();
  for (SkJoint* j : _joints) {
    // Takes geometry given in the common frame into the joint's frame. For an unturned joint at
    // (0, 3, 0), a vertex at (0, 4, 0) becomes (0, 1, 0). The joints must stand in the reset
    // posture here, or the current pose would be baked into the geometry.
    const GmMat inverse = j->gmat().inverse();
    if (j->visgeo()) j->visgeo()->apply_transformation(inverse);
    if (j->colgeo()) j->colgeo()->apply_transformation(inverse);
  }
  update_global_matrices();
}

// Spans the joint origins, not their geometry, so the heights derived from it run from the lowest
// joint to the highest.
GmBox SkSkeleton::getBoundingBox() {
  GmBox box;
  update_global_matrices();
  for (SkJoint* j : _joints) {
    j->update_gmat();
    box.extend(j->gmat().get_translation());
  }
  return box;
}

float SkSkeleton::getCurrentHeight() {
  const GmBox box = getBoundingBox();
  return box.b.y - box.a.y;
}

float SkSkeleton::getBaseHeight(const std::string& joint) {
  SkJoint* j = search_joint(joint.c_str());
  if (!j) return 0;
  const GmBox box = getBoundingBox();
  // Element 13 is the y translation. A joint at 0.9 over a lowest joint at 0.1 gives 0.8.
  // getBoundingBox has already brought the matrix up to date.
  return j->gmat()[13] - box.a.y;
}

GmVec SkSkeleton::boneGlobalDirection(const std::string& from, const std::string& to) {
  SkJoint* a = search_joint(from.c_str());
  SkJoint* b = search_joint(to.c_str());
  if (!a || !b) return GmVec();
  a->update_gmat();
  b->update_gmat();
  return normalize(b->gmat().get_translation() - a->gmat().get_translation());
}

GmVec SkSkeleton::getFacingDirection() {
  GmVec dir(0, 0, 1);
  _pose.invalidate();
  update_global_matrices();
  SkJoint* base = search_joint("base");
  SkJoint* lhip = search_joint("l_hip");
  SkJoint* rhip = search_joint("r_hip");
  if (!base || !lhip || !rhip) return dir;
  const GmVec b = base->gmatZero().get_translation();
  const GmVec l = lhip->gmatZero().get_translation();
  const GmVec r = rhip->gmatZero().get_translation();
  // The order of the operands decides front from back. With base (0, 1, 0), right hip (-0.1, 0.9,
  // 0) and left hip (0.1, 0.9, 0) the product is (0, 0, 0.02), facing +z. Zero poses are used, so
  // the current posture has no influence.
  GmVec d = cross(r - b, l - b);
  gm_console << "l_hip = " << l << "\n";
  gm_console << "r_hip = " << r << "\n";
  gm_console << "base = " << b << "\n";
  gm_console << "defaultDir = " << d << "\n";
  d.y = 0;
  d.normalize();
  return d;
}

void SkSkeleton::copy_joint(SkJoint* dst, SkJoint* src) {
  dst->name(src->name());
  for (int i = 0; i < 3; i++) dst->alt_name(i, src->alt_name(i));
  dst->visgeo(src->visgeo());
  dst->colgeo(src->colgeo());

  // Limits of every axis: an axis frozen at a value other than 0 thereby keeps that value.
  const SkJointPos* sp = src->pos();
  SkJointPos* dp = dst->pos();
  for (int axis = 0; axis < 3; axis++) {
    dp->limits(axis, sp->limits(axis));
    dp->setLimits(axis, sp->lower_limit(axis), sp->upper_limit(axis));
    // Sets the destination's own value again so that it passes through the new limits: with both
    // at 2, a 0 becomes 2. The source's current position values are not copied.
    if (dp->setValue(axis, dp->value(axis))) dst->set_lmat_changed();
  }

  SkJointQuat* sq = src->quat();
  SkJointQuat* dq = dst->quat();
  if (sq->active()) dq->active(true);
  dst->offset(src->offset());
  dst->end_offset(src->end_offset());
  dst->gmatZero(src->gmatZero());

  // The rotation parameters and their limits belong to the joint as much as its offset does.
  if (dst->rot_type() == src->rot_type()) {
    if (SkJointEuler* se = src->euler()) {
      SkJointEuler* de = dst->euler();
      de->type(se->type());
      for (int axis = 0; axis < 3; axis++) {
        de->limits(axis, se->limits(axis));
        de->setLimits(axis, se->lower_limit(axis), se->upper_limit(axis));
      }
    } else if (SkJointSwingTwist* ss = src->st()) {
      SkJointSwingTwist* ds = dst->st();
      ds->swing_limits(ss->ellipsex(), ss->ellipsey());
      ds->twist_limited(ss->twist_limited());
      ds->twist_limits(ss->twist_lower(), ss->twist_upper());
    }
  }

  // The raw rotation: the source's pre- and post-rotations are copied separately.
  const bool was_active = dq->active();
  // Active just for the write, then restored, so that an inactive joint receives the rotation and
  // stays inactive.
  dq->active(true);
  dq->value(sq->rawValue());
  dq->active(was_active);
  // Angles or swing and twist are copied only while the source's agree with its rotation;
  // otherwise the quaternion written above stands alone.
  if (dst->rot_type() == src->rot_type() && sq->params_uptodate()) {
    if (SkJointEuler* se = src->euler()) {
      for (int axis = 0; axis < 3; axis++) dst->euler()->value(axis, se->SkVecLimits::value(axis));
    } else if (SkJointSwingTwist* ss = src->st()) {
      dst->st()->swing(ss->swingx(), ss->swingy());
      dst->st()->twist(ss->twist());
    }
  }
  // Pre- and post-rotations only where the source has them: the identity pair would cost every
  // copied joint an allocation and change nothing.
  if (sq->has_prepost() || dq->has_prepost()) {
    // Also reached when just the destination has a pair, which must then be overwritten with the
    // source's.
    dq->prerot(sq->prerot());
    dq->postrot(sq->postrot());
  }
  dq->base(sq->base());
  dst->mass(src->mass());
  dst->kind(src->kind());
}

// Expects dst to be copied and listed already and adds what lies below it, parents before
// children, recursing once per level.
void SkSkeleton::create_joints(SkJoint* src, SkJoint* dst) {
  for (SkJoint* c : src->children()) {
    SkJoint* j = create_joint(dst, c->rot_type(), c->index());
    _joints.push_back(j);
    copy_joint(j, c);
    create_joints(c, j);
  }
}

void SkSkeleton::make_active_channels() {
  // Refills the same array object, so postures that share it see the new layout. SkPosture::get
  // then resizes its row, and apply refuses one that has become too short.
  _channels->init();
  _channels->add_active_channels(this);
}
