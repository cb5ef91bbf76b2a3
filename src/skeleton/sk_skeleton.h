#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_array.h"
#include "gm/gm_lifeline.h"
#include "gm/gm_shared_class.h"
#include "gm/gm_vec.h"
#include "skeleton/av_asset.h"
#include "skeleton/sk_joint.h"

class AvSkeleton;
class GmBox;
class GmInput;
class GmOutput;
class SkChannelArray;
class SkPosture;

// The joint tree of a character, pawn or skeleton asset. Owns its joints (always AvJoint
// objects), finds them by name or alternative name, keeps the channel array of their degrees of
// freedom and brings global matrices up to date on request.
class AVATERA_API SkSkeleton : public AvAsset, public GmSharedClass {
 public:
  SkSkeleton();
  // A copy with its own joints in depth-first order, renumbered, and fresh active channels.
  explicit SkSkeleton(SkSkeleton* source);
  SkSkeleton(const SkSkeleton&) = delete;
  SkSkeleton& operator=(const SkSkeleton&) = delete;
  ~SkSkeleton() override;

  // Motions connected to the skeleton watch it, and stop writing into its joints once it goes.
  const GmLifeline& lifeline() const { return _lifeline; }

  // Makes this empty skeleton a copy of source, keeping the source's joint indices.
  void copy(SkSkeleton* source);
  void init();
  // Rebuilds the joint list breadth first from the root and renumbers; unreachable joints leave.
  void refresh_joints();

  // A negative parent index takes the last joint; an index outside the list gives a new root.
  SkJoint* add_joint(SkJoint::RotType type, int parent = -1);
  SkJoint* insert_new_root_joint(SkJoint::RotType type);

  // By name, then by alternative names 1 to 3; exact and case-sensitive.
  SkJoint* search_joint(const char* name);
  SkJoint* search_joint(const std::string& name) { return search_joint(name.c_str()); }
  SkJoint* linear_search_joint(const char* name) const;
  void updateJointMap();
  // Call after renaming joints or changing alternative names.
  void resetSearchJoint();
  // Changes whenever what search_joint finds may change (joints added, relinked or removed, the
  // name maps rebuilt), so that a caller may keep a joint it found while it stays the same.
  unsigned joint_names_version() const { return _joint_names_version; }
  // Changes whenever a joint may have joined or left this skeleton or the tree was relinked, so
  // that a caller may keep what it found out about the joints while it stays the same.
  unsigned topology_version() const { return _pose.topology_version(); }

  void update_global_matrices();
  bool global_matrices_uptodate() const { return _pose.uptodate(); }
  void invalidate_global_matrices() { _pose.invalidate(); }
  // Stores the global matrices of the current posture as every joint's zero pose. A skeleton
  // whose builder stored none (one read from BVH or built in memory) gets the zero pose of its
  // rest posture (every joint at its offset, unturned but for its base, pre- and post-rotation)
  // when a joint's zero pose is first read after its joints changed.
  void updateGlobalMatricesZero();
  void clearJointValues();
  void set_geo_local();

  GmBox getBoundingBox();
  float getCurrentHeight();
  float getBaseHeight(const std::string& joint);
  GmVec boneGlobalDirection(const std::string& from, const std::string& to);
  GmVec getFacingDirection();

  void copy_joint(SkJoint* dst, SkJoint* src);
  void create_joints(SkJoint* src, SkJoint* dst);
  void make_active_channels();

  SkChannelArray& channels() { return *_channels; }
  SkChannelArray* channels_pointer() const { return _channels; }
  // Asks for the lines a frame starts on: level 0 the members holding the channel list and
  // update order, level 1 the list itself, reading only lines level 0 asked for. A step of
  // AvmPawn::prefetchFrameStart; a hint, it changes nothing.
  void prefetch_frame_start(int level) const;
  SkJoint* root() const { return _root; }
  void root(SkJoint* j) {
    _root = j;
    _pose.topology_changed();
  }
  std::vector<SkJoint*>& joints() { return _joints; }
  const std::vector<SkJoint*>& joints() const { return _joints; }
  std::vector<SkJoint*>& get_joint_array() { return _joints; }
  GmArray<SkPosture*>& postures() { return _postures; }
  std::vector<SkJoint*>& coldet_free_pairs() { return _coldet_free_pairs; }
  int coldet_id() const { return _coldet_id; }
  GmVec& com() { return _com; }
  void compute_com() {}
  void compress() {}

  void skfilename(const char* name) { _skfilename = name ? name : ""; }
  const std::string& skfilename() const { return _skfilename; }

  // The .sk text format. loadSk is true when the skeleton has a root afterwards; a malformed
  // text fails with a log line. save is false (after the header line) without a root.
  bool loadSk(GmInput& in, double scale = 1.0, const char* basedir = nullptr);
  bool save(GmOutput& out, const char* geometry_directory = nullptr);
  bool export_joints(GmOutput& out);

  // Hooks for the scriptable skeleton, which derives from this class: it is told when joints
  // are added or changed through the scriptable joints, and answers for itself in the cast.
  virtual void jointsChanged() {}
  virtual AvSkeleton* asAvSkeleton() { return nullptr; }

  // Names to joints sorted by name, each name once with the first joint in the list that has it;
  // the names are copies, so a joint renamed since is found by its old name until the next
  // rebuild, as the look-up always did. The copies lie back to back in one block, and each
  // entry is 16 bytes.
  struct NameIndex {
    struct Entry {
      SkJoint* joint;
      uint32_t at;    // the name's place in names
      uint32_t size;  // and its length
    };
    std::string names;
    std::vector<Entry> entries;
    bool empty() const { return entries.empty(); }
    void clear() {
      names.clear();
      entries.clear();
    }
  };

 private:
  GmLifeline _lifeline;
  friend class SkJoint;

  SkPoseOrder& pose_order() { return _pose; }
  SkJoint* create_joint(SkJoint* parent, SkJoint::RotType type, int index);
  void copy_tree(SkSkeleton* source);
  void build_alt_maps();
  void clear_name_maps();
  // Computes the rest posture's zero pose unless one is stored; called by SkJoint::gmatZero.
  void ensure_zero_pose();

  std::string _skfilename;
  SkJoint* _root = nullptr;
  std::vector<SkJoint*> _joints;
  // Joints that refresh_joints took out of the list: still owned (channels may link them), and
  // deleted with the others.
  std::vector<SkJoint*> _detached;
  NameIndex _name_map;
  NameIndex _alt_maps[3];
  unsigned _joint_names_version = 0;
  SkPoseOrder _pose;
  std::vector<SkJoint*> _coldet_free_pairs;
  int _coldet_id = -1;
  SkChannelArray* _channels = nullptr;
  GmArray<SkPosture*> _postures;
  GmVec _com;
  // Whether the joints' zero poses are those of the joints as they stand.
  bool _zero_pose_stored = false;

  friend class SkSkeletonReader;
};
