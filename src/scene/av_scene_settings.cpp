/*
 * Holds the scene's state around its pawns: system parameters, cameras and their tracks, default
 * controllers, terrain, navigation mesh, viewers, file logging and access to assets. Cameras are
 * pawns as well, so they are created and removed through the pawn registry, with a second map and
 * an active name kept in step. A track stores offsets from a joint when it is set, and
 * updateTrackedCameras later applies them to whichever camera is active. The asset methods forward
 * to the asset manager and fall back to an empty result when there is none.
 */
#include <cmath>
#include <map>

#include "controllers/me_ct_breathing.h"
#include "controllers/me_ct_eyelid_regulator.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_saccade.h"
#include "gm/gm_model.h"
#include "gm/gm_map_keys.h"
#include "gm/kcom_log.h"
#include "scene/av_heightfield.h"
#include "scene/av_navigation_mesh.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_scene_writer.h"
#include "scene/gm_camera.h"
#include "scene/gm_viewer.h"
#include "scene/gm_viewer_factory.h"
#include "scene/me_ct_example_body_reach.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"

namespace {

// Function-local, so that it exists before any scene and outlives every one.
std::map<std::string, std::string>& systemParameters() {
  // One map serves all scenes in the process, so a parameter set through one scene is seen by the
  // others.
  static std::map<std::string, std::string> parameters;
  return parameters;
}

GmVec jointPosition(SkSkeleton& skeleton, SkJoint& joint) {
  // The joint's global matrix is only current after this update; without it the position could
  // come from an earlier pose. Elements 12 to 14 hold the translation.
  if (!skeleton.global_matrices_uptodate()) skeleton.update_global_matrices();
  const GmMat& m = joint.gmat();
  return GmVec(m[12], m[13], m[14]);
}

}  // namespace

// ---- scene script

std::string AvScene::save(bool inlineAssets) { return AvSceneWriter(*this).save(inlineAssets); }

std::string AvScene::exportScene(const std::vector<std::string>& sections, bool inlineAssets) {
  return AvSceneWriter(*this).exportScene(sections, inlineAssets);
}

std::string AvScene::saveSceneSetting() { return AvSceneWriter(*this).saveSceneSetting(); }

// ---- system parameters

void AvScene::setSystemParameter(const std::string& name, const std::string& value) {
  systemParameters()[name] = value;
}

std::string AvScene::getSystemParameter(const std::string& name) {
  auto it = systemParameters().find(name);
  // A parameter that is not set reads the same as one set to an empty string. Using find keeps the
  // query from adding an entry.
  return it == systemParameters().end() ? std::string() : it->second;
}

void AvScene::removeSystemParameter(const std::string& name) {
  if (systemParameters().erase(name) == 0)
    LOG("Cannot remove system parameter named '%s', does not exist.", name.c_str());
}

void AvScene::removeAllSystemParameters() { systemParameters().clear(); }

std::vector<std::string> AvScene::getSystemParameterNames() {
  return gm_map_keys(systemParameters());
}

// ---- cameras

GmCamera* AvScene::createCamera(const std::string& name) {
  if (getPawn(name)) {
    LOG("A pawn with name '%s' already exists. Camera will not be created.", name.c_str());
    return nullptr;
  }
  auto* camera = new GmCamera(name.c_str());
  camera->setSkeleton(new AvSkeleton);
  if (!registerPawn(camera)) {
    delete camera;
    return nullptr;
  }
  _cameras[name] = camera;
  // A camera becomes active by itself only when it is the sole one in the map, which also covers
  // the first camera made after all others were removed. A second camera leaves the active name
  // alone.
  if (_cameras.size() == 1) _activeCameraName = name;
  return camera;
}

void AvScene::removeCamera(GmCamera* camera) {
  if (!camera) {
    LOG("No camera given. Camera will not be removed.");
    return;
  }
  // Copied: removing the pawn deletes the camera that holds the name.
  const std::string name = camera->getName();
  if (!getPawn(name)) {
    LOG("No camera with name '%s' already exists. Camera will not be removed.", name.c_str());
    return;
  }
  auto it = _cameras.find(name);
  // The pointer is compared too, so a camera that merely shares its name with the registered one
  // does not cause that one to be removed.
  if (it == _cameras.end() || it->second != camera) {
    LOG("Pawn with name '%s' already exists, but is not a camera. It will not be removed.",
        name.c_str());
    return;
  }
  // removePawn drops the camera from the camera map and the active name.
  removePawn(name);
}

void AvScene::setActiveCamera(GmCamera* camera) {
  // The choice is kept as a name, not a pointer, so a removed camera cannot be left dangling here;
  // getActiveCamera returns null when the name is not in the camera map.
  _activeCameraName = camera ? camera->getName() : std::string();
}

GmCamera* AvScene::getActiveCamera() const {
  if (_activeCameraName.empty()) return nullptr;
  auto it = _cameras.find(_activeCameraName);
  return it == _cameras.end() ? nullptr : it->second;
}

GmCamera* AvScene::getCamera(const std::string& name) const {
  auto it = _cameras.find(name);
  if (it == _cameras.end()) {
    LOG("No camera with name '%s' found.", name.c_str());
    return nullptr;
  }
  return it->second;
}

std::vector<std::string> AvScene::getCameraNames() const { return gm_map_keys(_cameras); }

void AvScene::rekeyCameras() {
  // Built aside because the loop needs the old keys to recognise the active camera. If "cam" is
  // active and was renamed to "front", the entry and the active name both become "front". An
  // active name that matches no entry ends up empty.
  std::map<std::string, GmCamera*> cameras;
  std::string active;
  for (const auto& entry : _cameras) {
    const std::string& name = entry.second->getName();
    if (entry.first == _activeCameraName) active = name;
    cameras[name] = entry.second;
  }
  _cameras.swap(cameras);
  _activeCameraName = active;
}

void AvScene::setCameraTrack(const std::string& objectName, const std::string& jointName) {
  GmCamera* camera = getActiveCamera();
  if (!camera) {
    LOG("No active camera found. Cannot create camera track.");
    return;
  }
  AvPawn* pawn = getPawn(objectName);
  if (!pawn) {
    LOG("Object %s was not found, cannot track.", objectName.c_str());
    return;
  }
  if (jointName.empty()) {
    LOG("Need to specify a joint to track.");
    return;
  }
  SkSkeleton* skeleton = pawn->skeleton();
  SkJoint* joint = skeleton ? skeleton->search_joint(jointName.c_str()) : nullptr;
  if (!joint) {
    LOG("Could not find joint %s on object %s.", jointName.c_str(), objectName.c_str());
    return;
  }
  const GmVec p = jointPosition(*skeleton, *joint);
  CameraTrack track;
  track.objectName = objectName;
  track.jointName = jointName;
  // Both offsets are fixed at this moment. With the joint at (0, 1, 0), the eye at (0, 2, 5) and
  // the center at (0, 2, 0), eyeOffset is (0, 1, 5) and viewOffset is (0, 0, 5). If the joint
  // moves to (1, 1, 0) and no height is held, the eye goes to (1, 2, 5) and the center to (1, 2,
  // 0), so the view direction stays the same.
  track.eyeOffset = camera->getEye() - p;
  track.viewOffset = camera->getEye() - camera->getCenter();
  _cameraTracks.push_back(track);
  LOG("Vector from joint to target is %f %f %f", track.eyeOffset.x, track.eyeOffset.y,
      track.eyeOffset.z);
  LOG("Vector from target to eye is %f %f %f", track.viewOffset.x, track.viewOffset.y,
      track.viewOffset.z);
  LOG("Object %s will now be tracked at joint %s.", objectName.c_str(), jointName.c_str());
}

void AvScene::removeCameraTrack() {
  if (_cameraTracks.empty()) return;
  _cameraTracks.clear();
  LOG("Removing current tracked object.");
}

void AvScene::updateTrackedCameras() {
  for (const CameraTrack& track : _cameraTracks) {
    // Pawn and joint are looked up by name on each update, so a track whose pawn is gone is
    // skipped and works again once one of that name exists. All tracks move the same active
    // camera, so the last one that finds its joint decides.
    AvPawn* pawn = getPawn(track.objectName);
    SkSkeleton* skeleton = pawn ? pawn->skeleton() : nullptr;
    SkJoint* joint = skeleton ? skeleton->search_joint(track.jointName.c_str()) : nullptr;
    if (!joint) continue;
    const GmVec p = jointPosition(*skeleton, *joint);
    double height = p.y;
    // Keeps small vertical movement of the joint from shaking the camera. With a holdHeight of 1.0
    // and a holdThreshold of 0.1, a joint at 1.05 counts as 1.0, while one at 1.2 is followed as
    // it is. The comparison is strict, so a threshold of 0 holds nothing.
    if (std::abs(double(p.y) - track.holdHeight) < track.holdThreshold) height = track.holdHeight;
    GmCamera* camera = getActiveCamera();
    if (!camera) continue;
    const GmVec eye = GmVec(p.x, float(height), p.z) + track.eyeOffset;
    camera->setEye(eye.x, eye.y, eye.z);
    const GmVec center = eye - track.viewOffset;
    camera->setCenter(center.x, center.y, center.z);
  }
}

// ---- default controllers

void AvScene::createDefaultControllers() {
  // The body reach controller has no engines: it only publishes its "reach." settings.
  MeController* controllers[] = {new MeCtEyeLidRegulator, new MeCtSaccade(nullptr),
                                 new MeCtExampleBodyReach(MeCtExampleBodyReach::EngineMap()),
                                 new MeCtBreathing, new MeCtGaze};
  for (MeController* controller : controllers) {
    // The list keeps one reference to each controller, which removeDefaultControllers gives back.
    // Each call adds a new set to the list.
    controller->ref();
    _defaultControllers.push_back(controller);
  }
}

void AvScene::removeDefaultControllers() {
  for (MeController* controller : _defaultControllers) controller->unref();
  _defaultControllers.clear();
}

// ---- terrain and navigation mesh

float AvScene::queryTerrain(float x, float z, float* normal) {
  if (_heightfield) return _heightfield->get_elevation(x, z, normal);
  // Without a heightfield the ground is flat at height 0 with its normal pointing up the y axis.
  // In this case the caller may pass null for the normal.
  if (normal) {
    normal[0] = 0.0f;
    normal[1] = 1.0f;
    normal[2] = 0.0f;
  }
  return 0.0f;
}

bool AvScene::createNavigationMesh(const std::string& fileName) {
  GmModel model;
  if (!model.import_obj(fileName.c_str())) {
    LOG("Error loading navigation mesh, filename = %s", fileName.c_str());
    return false;
  }
  model.computeNormals();
  if (!_navigationMeshFactory) {
    LOG("ERROR: No navigation subsystem; navigation mesh '%s' not built.", fileName.c_str());
    return false;
  }
  // The new mesh is held locally until it has been built; the assignment at the end then destroys
  // the old one. Every failure returns before that point.
  std::unique_ptr<AvNavigationMesh> mesh(_navigationMeshFactory());
  // A mesh that failed to build would answer no path query: the old one stays.
  if (!mesh || !mesh->buildNavigationMesh(model)) {
    LOG("ERROR: No navigation mesh could be built from '%s'.", fileName.c_str());
    return false;
  }
  _navigationMesh = std::move(mesh);
  return true;
}

// ---- viewers

void AvScene::setViewerFactory(GmViewerFactory* factory) {
  // The scene takes ownership of the factory. Setting the one it already holds must do nothing,
  // because reset would delete it and keep the dangling pointer.
  if (factory != _viewerFactory.get()) _viewerFactory.reset(factory);
}

void AvScene::setOgreViewerFactory(GmViewerFactory* factory) {
  if (factory != _ogreViewerFactory.get()) _ogreViewerFactory.reset(factory);
}

void AvScene::releaseViewers() {
  // Each viewer goes back to its factory before that factory is destroyed below. A viewer that has
  // no factory is only forgotten, not freed here.
  if (_viewer && _viewerFactory) _viewerFactory->reset(_viewer);
  if (_ogreViewer && _ogreViewerFactory) _ogreViewerFactory->remove(_ogreViewer);
  _viewer = nullptr;
  _ogreViewer = nullptr;
  _viewerFactory.reset();
  _ogreViewerFactory.reset();
}

// ---- file logging

void AvScene::startFileLogging(const std::string& fileName) {
  // The earlier file listener would otherwise stay in the log with nothing left to remove it.
  stopFileLogging();
  // The assignment destroys the previous listener, so it has to be out of the log by now.
  _fileLogListener = std::make_unique<kcom::Log::FileListener>(fileName.c_str());
  kcom::Log::g_logger.AddListener(_fileLogListener.get());
}

void AvScene::stopFileLogging() {
  // Only detaches the listener; the object itself is kept until the next startFileLogging replaces
  // it or the scene lets go of it.
  if (_fileLogListener) kcom::Log::g_logger.RemoveListener(_fileLogListener.get());
}

// ---- assets

std::vector<std::string> AvScene::getAssetPaths(const std::string& type) {
  // A missing asset manager is not logged here or in the methods below, so an empty list can mean
  // either no manager or no paths.
  AvAssetManager* assets = getAssetManager();
  return assets ? assets->getAssetPaths(type) : std::vector<std::string>();
}

std::vector<std::string> AvScene::getLocalAssetPaths(const std::string& type) {
  AvAssetManager* assets = getAssetManager();
  return assets ? assets->getLocalAssetPaths(type) : std::vector<std::string>();
}

void AvScene::addAssetPath(const std::string& type, const std::string& path) {
  // Without a manager the path is dropped, not stored for later, so the manager must be in place
  // before paths are added.
  if (AvAssetManager* assets = getAssetManager()) assets->addAssetPath(type, path);
}

void AvScene::removeAssetPath(const std::string& type, const std::string& path) {
  if (AvAssetManager* assets = getAssetManager()) assets->removeAssetPath(type, path);
}

void AvScene::removeAllAssetPaths(const std::string& type) {
  if (AvAssetManager* assets = getAssetManager()) assets->removeAllAssetPaths(type);
}

void AvScene::loadAssets() {
  if (AvAssetManager* assets = getAssetManager()) assets->loadAssets();
}

void AvScene::loadAsset(const std::string& file) {
  if (AvAssetManager* assets = getAssetManager()) assets->loadAsset(file);
}

void AvScene::loadAssetsFromPath(const std::string& path) {
  if (AvAssetManager* assets = getAssetManager()) assets->loadAssetsFromPath(path);
}

void AvScene::addMotions(const std::string& path, bool recursive) {
  if (AvAssetManager* assets = getAssetManager()) assets->load_motions(path, recursive);
}

AvSkeleton* AvScene::addSkeletonDefinition(const std::string& name) {
  // Null is the answer when there is no manager, so callers of this and the other pointer getters
  // must test the result.
  AvAssetManager* assets = getAssetManager();
  return assets ? assets->addSkeletonDefinition(name) : nullptr;
}

AvMotion* AvScene::addMotionDefinition(const std::string& name, double duration) {
  AvAssetManager* assets = getAssetManager();
  return assets ? assets->addMotionDefinition(name, duration) : nullptr;
}

AvSkeleton* AvScene::createSkeleton(const std::string& name) {
  AvAssetManager* assets = getAssetManager();
  return assets ? assets->createSkeleton(name) : nullptr;
}

AvSkeleton* AvScene::getSkeleton(const std::string& name) {
  AvAssetManager* assets = getAssetManager();
  return assets ? assets->getSkeleton(name) : nullptr;
}

AvMotion* AvScene::getMotion(const std::string& name) {
  AvAssetManager* assets = getAssetManager();
  return assets ? assets->getMotion(name) : nullptr;
}

std::vector<std::string> AvScene::getSkeletonNames() {
  AvAssetManager* assets = getAssetManager();
  return assets ? assets->getSkeletonNames() : std::vector<std::string>();
}

std::vector<std::string> AvScene::getMotionNames() {
  AvAssetManager* assets = getAssetManager();
  return assets ? assets->getMotionNames() : std::vector<std::string>();
}

int AvScene::getNumSkeletons() {
  // Matches getSkeletonNames, which is empty without a manager, so a loop over the count then does
  // nothing.
  AvAssetManager* assets = getAssetManager();
  return assets ? assets->getNumSkeletons() : 0;
}

int AvScene::getNumMotions() {
  AvAssetManager* assets = getAssetManager();
  return assets ? assets->getNumMotions() : 0;
}
