#pragma once

#include <memory>
#include <string>

#include "avatera_export.h"
#include "gm/av_object.h"
#include "gm/av_transform.h"
#include "gm/gm_box.h"
#include "gm/gm_frame_pool.h"
#include "gm/gm_lifeline.h"
#include "gm/gm_mat.h"
#include "skeleton/av_transform_obj_interface.h"

class AvGeomObject;
class AvPawnVisual;
class AvSteeringObstacle;
class AvStreamEntry;
class MeControllerTreeRoot;
class MeCtChannelWriter;
class SkChannelArray;
class SkJoint;
class SkSkeleton;

// The per-frame half of a pawn: its skeleton with the "world_offset" root joint, the controller
// tree root evaluated every frame, the channel writer that places the world offset, and the
// pawn's collision geometry, steering obstacle, visual and stream entry.
//
// The pawn never moves its joint directly: set_world_offset hands the values to the writer,
// which writes them into the tree's buffer at the next evaluation. Reads go through a cache
// keyed on the simulation time, so a value set is read back unchanged within the same time.
//
// Pawns live in the frame pool: each frame reads a dozen of a character's lines, and a crowd's
// pawns on the heap's small pages cost a page-table miss each.
class AVATERA_API AvmPawn : public AvObject, public AvTransformObjInterface, public GmFramePooled {
 public:
  // The name is the one the scene's valid-name rule makes from "object".
  AvmPawn();
  explicit AvmPawn(const char* name);
  ~AvmPawn() override;

  // The pawn's AvObject part, for the controller layer, which sees pawns only as declared
  // (installed as MeController's pawn object resolver with the scene layer).
  static AvObject* asObject(AvmPawn* pawn);
  // The pawn's skeleton, likewise (MeController's pawn skeleton resolver).
  static SkSkeleton* skeletonOf(AvmPawn* pawn);
  // Whether the pawn is a character (MeController's pawn character test).
  static bool isCharacter(AvmPawn* pawn);
  // Controllers a host may keep past the pawn watch it through this (MeController's pawn
  // lifeline resolver).
  static const GmLifeline* lifelineOf(AvmPawn* pawn);
  const GmLifeline& lifeline() const { return _lifeline; }

  // Replaces the skeleton and gives it a "world_offset" root joint; -1 when it already has one
  // (the pawn then keeps the new skeleton, outside the tree root).
  virtual int init(SkSkeleton* skeleton);
  virtual int prune_controller_tree() { return 0; }
  virtual std::string getClassType() { return _classType; }
  virtual void setClassType(std::string type) { _classType = std::move(type); }
  // Inserts the world_offset root joint and points the writer at its channels; -1 when the
  // skeleton already has one.
  virtual int init_skeleton_offset();
  // init_skeleton_offset that also rebuilds the skeleton's channels, then tells the listener.
  virtual int setup();

  // Replaces the skeleton without adding a world_offset joint; null is refused with a log line.
  void setSkeleton(SkSkeleton* skeleton);
  SkSkeleton* skeleton() const { return _skeleton; }
  MeControllerTreeRoot* ct_tree_root() const { return _treeRoot; }
  // The lines a frame of this pawn starts on lie behind pointers: the pawn's own, then its tree
  // root's and skeleton's, then the lists and buffer those hold. Each level reads only lines
  // the level before asked for, so that a loop over many pawns asks for level k of the pawn
  // kPrefetchLevels - k places ahead and none of it waits for memory (see gm_prefetch). A hint;
  // it changes nothing.
  static constexpr int kPrefetchLevels = 4;
  void prefetchFrameStart(int level) const;
  MeCtChannelWriter* world_offset_writer() const { return _worldOffsetWriter; }
  bool is_initialized() const { return _skeleton != nullptr; }
  const SkJoint* get_joint(const char* name) const;
  // Found by name once, and again only after the skeleton or its joints changed.
  const SkJoint* get_world_offset_joint() const;
  // Of the joints' global positions; the empty box (1, 1, 1)-(0, 0, 0) without skeleton.
  GmBox getBoundingBox();
  float getHeight() const { return _height; }
  void setHeight(float height) { _height = height; }
  // Identity for every channel of the skeleton the tree root maps: quaternions (1, 0, 0, 0),
  // everything else 0. The frame loop runs it before each evaluation.
  void reset_all_channels();

  // Position, then heading, pitch, roll in degrees.
  void get_world_offset(float& x, float& y, float& z, float& h, float& p, float& r);
  GmMat get_world_offset();
  void set_world_offset(float x, float y, float z, float h, float p, float r);
  void setWorldOffset(const GmMat& m);
  const AvTransform& getGlobalTransform() override;
  void setGlobalTransform(const AvTransform& transform) override;

  AvGeomObject* getGeomObject();
  const std::string& getGeomObjectName() const { return _geomName; }
  // Gives the pawn's physics object the world offset, after a controller moved the pawn.
  void updateToColObject();

  // Creates or moves the pawn's box obstacle while the steering engine runs.
  void initSteeringSpaceObject();
  // The same, only for a pawn that already has an obstacle.
  void updateToSteeringSpaceObject();
  // Takes the obstacle out of the steering engine (while it runs) and frees it.
  void removeSteeringSpaceObject();
  AvSteeringObstacle* getSteeringObstacle() const { return _steeringObstacle.get(); }
  void setSteeringHalfSize(float x, float y, float z);
  const float* getSteeringHalfSize() const { return _steeringHalfSize; }

  // Owned; replaces (and deletes) an earlier one and gives it the skeleton.
  void setVisual(std::unique_ptr<AvPawnVisual> visual);
  AvPawnVisual* getVisual() const { return _visual.get(); }
  // Owned by the streaming client; the pawn only points at it.
  AvStreamEntry* getStreamEntry() const { return _streamEntry; }
  void setStreamEntry(AvStreamEntry* entry) { _streamEntry = entry; }

 protected:
  // Refreshes the cache from the joint when it was last set at another simulation time.
  void wo_cache_update();
  // The cached world offset after a refresh when stale.
  const float* world_offset_cache();
  // The geometry key follows a new name.
  void renameGeometry(const std::string& newName);

 private:
  void initData();
  int insertWorldOffsetJoint(bool rebuildChannels);
  // Gives the pawn the scene's visual when it has none and the scene can make one.
  void ensureVisual();
  // Takes the pawn's current skeleton off its controller tree.
  void releaseTreeSkeleton();
  // The skeleton's "world_offset" joint, kept between frames while the skeleton's joints stay
  // the same.
  SkJoint* worldOffsetJoint() const;

  float _woCache[6] = {0, 0, 0, 0, 0, 0};
  double _woCacheTime;
  // Heading, pitch and roll of the world-offset rotation last converted.
  GmQuat _woAnglesRotation;
  float _woAngles[3] = {0, 0, 0};
  bool _woAnglesValid = false;
  MeCtChannelWriter* _worldOffsetWriter = nullptr;
  float _height = 0.0f;
  std::string _geomName;
  SkSkeleton* _skeleton = nullptr;
  // The world-offset joint found in _skeleton at its joint-names version; cleared whenever
  // _skeleton is replaced, so that a new skeleton at an old one's address is searched afresh.
  mutable SkJoint* _worldOffsetJoint = nullptr;
  mutable unsigned _worldOffsetVersion = 0;
  mutable bool _worldOffsetFound = false;
  std::unique_ptr<AvPawnVisual> _visual;
  std::unique_ptr<AvSteeringObstacle> _steeringObstacle;
  float _steeringHalfSize[3] = {20.0f, 20.0f, 20.0f};
  std::string _classType;
  MeControllerTreeRoot* _treeRoot = nullptr;
  AvStreamEntry* _streamEntry = nullptr;
  AvTransform _globalTransform;
  GmLifeline _lifeline;
};
