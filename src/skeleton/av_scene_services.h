#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/gm_vec.h"

class AvAssetManager;
class AvCharacterListener;
class AvJointMapManager;
class AvMotionEvent;
class AvPawn;
class AvRetargetManager;
class SkSkeleton;

// What the layers below the scene need of it: its managers, media path and scale. The scene
// derives from this class and installs its factory, so that the process-wide instance is the
// scene itself; until then (and in tests of lower layers) a plain instance serves.
class AVATERA_API AvSceneServices {
 public:
  using Factory = AvSceneServices* (*)();

  AvSceneServices();
  AvSceneServices(const AvSceneServices&) = delete;
  AvSceneServices& operator=(const AvSceneServices&) = delete;
  virtual ~AvSceneServices();

  // The process-wide instance, created through the installed factory on first use.
  static AvSceneServices* get();
  // Returns the previous factory. An instance made by another factory is destroyed, so that the
  // next get() builds one through the new factory. Null restores the plain factory.
  static Factory installFactory(Factory factory);
  static bool exists();
  static void destroy();
  // The process-wide instance's simulation time, 0 when there is none: code that only reads
  // the clock (a controller stopped while it is released, after the scene went) must not
  // build a new scene that nothing would free.
  static double currentSimulationTime();

  virtual AvAssetManager* getAssetManager() { return _assetManager; }
  void setAssetManager(AvAssetManager* manager) { _assetManager = manager; }
  // The retarget and joint-map managers are made on first use when the scene has not made
  // them yet, so that the layers below it work on their own; the destructor deletes any still
  // held.
  virtual AvRetargetManager* getRetargetManager();
  void setRetargetManager(AvRetargetManager* manager) { _retargetManager = manager; }
  virtual AvJointMapManager* getJointMapManager();
  void setJointMapManager(AvJointMapManager* manager) { _jointMapManager = manager; }
  // May be null: the host need not listen.
  virtual AvCharacterListener* getCharacterListener() { return _characterListener; }
  void setCharacterListener(AvCharacterListener* listener) { _characterListener = listener; }

  // "." until the host or a script sets it; relative paths resolve against it when not empty.
  const std::string& getMediaPath() const { return _mediaPath; }
  void setMediaPath(const std::string& path) { _mediaPath = path; }
  // 0.01 by default; motion operations divide their lengths by it.
  float getScale() const { return _scale; }
  void setScale(float scale) { _scale = scale; }
  // The simulation clock's current time; the scene overrides it. Controllers started and
  // stopped by the framework itself use it.
  virtual double getSimulationTime() const { return 0.0; }
  // The pawn whose skeleton is the given one, visiting pawns in creation order; the scene
  // overrides it.
  virtual AvPawn* findPawnWithSkeleton(SkSkeleton* /*skeleton*/) { return nullptr; }
  // The skeleton of the pawn or character of that name, or null; the scene overrides it.
  // Looked up by name each time, so that a caller never holds on to a removed pawn's joints.
  virtual SkSkeleton* findPawnSkeleton(const std::string& /*name*/) { return nullptr; }
  // Where a character stands: the name of its skeleton, its world position and its heading in
  // degrees.
  struct CharacterPlacement {
    std::string skeletonName;
    GmVec position;
    float heading = 0.0f;
  };
  // False when the scene has no character of that name; the scene overrides it.
  virtual bool findCharacterPlacement(const std::string& /*name*/,
                                      CharacterPlacement& /*placement*/) {
    return false;
  }
  // A skeleton's joints or channels were rebuilt; the scene tells the host listener when the
  // skeleton belongs to a character.
  virtual void skeletonUpdated(SkSkeleton* /*skeleton*/) {}
  // A skeleton's joints or channels were renamed; the scene has the controller tree of the pawn
  // that owns it rebuild its channel map before it next evaluates.
  virtual void notifySkeletonChannelsChanged(SkSkeleton* /*skeleton*/) {}
  // An event that motion playback has reached, for the scene's event manager; the scene
  // overrides it.
  virtual void handleMotionEvent(AvMotionEvent* /*event*/, double /*time*/) {}
  // The scene's "colladaTrimFrames": frames dropped from the front of each COLLADA motion that
  // a motion directory walk loads.
  virtual int getColladaTrimFrames() const { return 0; }

 protected:
  // Called by get() once a factory-made instance is the process-wide one, so that its
  // initialisation can reach itself through get().
  virtual void published() {}

 private:
  AvAssetManager* _assetManager = nullptr;
  AvRetargetManager* _retargetManager = nullptr;
  AvJointMapManager* _jointMapManager = nullptr;
  AvCharacterListener* _characterListener = nullptr;
  std::string _mediaPath = ".";
  float _scale = 0.01f;
};
