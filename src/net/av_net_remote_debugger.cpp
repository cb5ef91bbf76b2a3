/*
 * Sets up the debugger objects of a scene and routes host calls to them. Installing creates a
 * server, a client and a utility for the scene, plus the debugger itself, which a map keyed by
 * scene owns. The methods fetch the server or client from the scene on each call, so a replaced
 * one is picked up and an absent one is skipped.
 */
#include "net/av_net_remote_debugger.h"

#include <cmath>
#include <map>
#include <memory>

#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "net/av_debugger_client.h"
#include "net/av_debugger_server.h"
#include "net/av_debugger_utility.h"
#include "scene/av_scene.h"
#include "scene/gm_camera.h"

namespace {
// The debugger made for each scene, kept here: a host or test may put another one in the
// scene's place for a while.
std::map<AvScene*, std::unique_ptr<AvNetRemoteDebugger>>& ownDebuggers() {
  static std::map<AvScene*, std::unique_ptr<AvNetRemoteDebugger>> debuggers;
  return debuggers;
}
}  // namespace

void AvNetRemoteDebugger::installInScene(AvScene& scene) {
  auto* server = new AvDebuggerServer;
  // The server learns its scene before it is placed in the slot, and Update streams nothing
  // without one.
  server->setScene(&scene);
  server->Init();
  scene.setDebuggerServer(server);
  scene.setDebuggerClient(new AvDebuggerClient(&scene));
  scene.setDebuggerUtility(new AvDebuggerUtility(&scene));
  // A reference to the map entry: installing again for the same scene replaces the debugger kept
  // there.
  auto& own = ownDebuggers()[&scene];
  own = std::make_unique<AvNetRemoteDebugger>(scene);
  scene.setRemoteDebugger(own.get());
}

void AvNetRemoteDebugger::uninstallFromScene(AvScene& scene) {
  auto found = ownDebuggers().find(&scene);
  if (found != ownDebuggers().end()) {
    // Clears the slot only if it still holds this scene's own debugger, and does so before the
    // erase destroys it. One put there by a host stays.
    if (scene.getRemoteDebugger() == found->second.get()) scene.setRemoteDebugger(nullptr);
    ownDebuggers().erase(found);
  }
  AvDebuggerClient* client = scene.getDebuggerClient();
  // A non-empty full id means there is an engine to leave, and that has to happen while the client
  // still exists.
  if (client && !client->getFullId().empty()) client->Disconnect();
  delete scene.getDebuggerUtility();
  delete client;
  delete scene.getDebuggerServer();
}

void AvNetRemoteDebugger::sendActiveCamera() {
  AvDebuggerServer* server = _scene.getDebuggerServer();
  GmCamera* camera = _scene.getActiveCamera();
  // Without viewers nobody reads the camera, so the matrix work is saved.
  if (!server || !camera || server->viewerCount() == 0) return;
  GmMat view;
  camera->get_view_mat(view);
  const GmQuat q(view);
  const GmVec& eye = camera->getEye();
  const GmVec& center = camera->getCenter();
  // The order is the one setCameraValues expects. The field of view is turned from radians into
  // degrees: 0.7854 becomes about 45.
  const double values[14] = {eye.x,    eye.y,    eye.z, center.x, center.y,
                             center.z, q.x,      q.y,   q.z,      q.w,
                             camera->getFov() * 180.0 / M_PI, camera->getAspectRatio(),
                             camera->getNearPlane(), camera->getFarPlane()};
  server->setCameraValues(values);
}

void AvNetRemoteDebugger::updateServer() {
  if (AvDebuggerServer* server = _scene.getDebuggerServer()) server->Update();
}

void AvNetRemoteDebugger::setId(const std::string& id) {
  if (AvDebuggerServer* server = _scene.getDebuggerServer()) server->SetID(id);
}

void AvNetRemoteDebugger::setCameraValues(double x, double y, double z, double rx, double ry,
                                          double rz, double rw, double fov, double aspect,
                                          double zNear, double zFar) {
  AvDebuggerServer* server = _scene.getDebuggerServer();
  if (!server) return;
  // The host sets all but the point looked at.
  const double* old = server->getCameraValues();
  // old points into the server's own array, so the three kept values are copied out here before
  // the array is overwritten.
  const double values[14] = {x,  y,  z,  old[3], old[4], old[5], rx,
                             ry, rz, rw, fov,    aspect, zNear,  zFar};
  server->setCameraValues(values);
}

void AvNetRemoteDebugger::setRendererRightHanded(bool rightHanded) {
  if (AvDebuggerServer* server = _scene.getDebuggerServer()) {
    server->setRendererRightHanded(rightHanded);
  }
}

void AvNetRemoteDebugger::updateClient() {
  if (AvDebuggerClient* client = _scene.getDebuggerClient()) client->Update();
}

// In remote mode the scene acts as a viewer and its messages go to the client alone. The server
// does not see them, even when there is no client.
void AvNetRemoteDebugger::processMessage(const std::string& kind, const std::string& text) {
  if (_scene.isRemoteMode()) {
    if (AvDebuggerClient* client = _scene.getDebuggerClient()) {
      client->ProcessParlos(kind.c_str(), text.c_str());
    }
    return;
  }
  if (AvDebuggerServer* server = _scene.getDebuggerServer()) {
    server->ProcessParlos(kind.c_str(), text.c_str());
  }
}
