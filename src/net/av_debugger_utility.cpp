/*
 * Applies what a remote engine reports to the viewer's own scene. queryResources sends a fixed set
 * of requests through the scene's debugger client, and each answer comes back to requestCallback,
 * which sorts it by request id into asset paths, motion definitions or the scale. The two update
 * methods take single placements and write them to joints looked up by name. Missing scenes, names
 * and joints are passed over silently.
 */
#include "net/av_debugger_utility.h"

#include "gm/gm_number_text.h"
#include "gm/gm_quat.h"
#include "net/av_debugger_client.h"
#include "net/net_request.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"

void AvDebuggerUtility::queryResources() {
  AvDebuggerClient* client = _scene ? _scene->getDebuggerClient() : nullptr;
  if (!client) return;
  struct Query {
    int id;
    const char* type;
    const char* code;
  };
  // The id selects the branch in requestCallback, the type tells the remote side how to answer,
  // and the code is the Python expression asked for.
  static const Query kQueries[] = {
      {NetRequest::kScriptPaths, "string-array", "scene.getAssetPaths('script')"},
      {NetRequest::kMotionPaths, "string-array", "scene.getAssetPaths('motion')"},
      {NetRequest::kAudioPaths, "string-array", "scene.getAssetPaths('audio')"},
      {NetRequest::kMeshPaths, "string-array", "scene.getAssetPaths('mesh')"},
      {NetRequest::kScriptNames, "string-array", "scene.getScriptNames()"},
      {NetRequest::kServiceNames, "string-array", "scene.getServiceManager().getServiceNames()"},
      {NetRequest::kMotionNames, "string-array", "scene.getMotionNames()"},
      {NetRequest::kScale, "float", "scene.getScale()"},
  };
  for (const Query& q : kQueries) {
    // The utility itself travels as user data and is dereferenced when the answer arrives, so it
    // must still exist then.
    client->SendAVMCommand(q.id, q.type, q.code, &AvDebuggerUtility::requestCallback, this);
  }
}

bool AvDebuggerUtility::requestCallback(void* userData, NetRequest* request) {
  auto* utility = static_cast<AvDebuggerUtility*>(userData);
  AvScene* scene = utility ? utility->_scene : nullptr;
  if (!scene || !request) return true;
  const std::vector<std::string> args = request->Args();
  const char* kind = nullptr;
  switch (request->Rid()) {
    case NetRequest::kScriptPaths:
      kind = "script";
      break;
    case NetRequest::kMotionPaths:
      kind = "motion";
      break;
    case NetRequest::kAudioPaths:
      kind = "audio";
      break;
    case NetRequest::kMeshPaths:
      kind = "mesh";
      break;
    case NetRequest::kMotionNames:
      for (const std::string& name : args) scene->addMotionDefinition(name, 0);
      return true;
    case NetRequest::kScale: {
      double scale = 0;
      // An empty or unreadable answer leaves the scene's scale as it was.
      if (!args.empty() && gm_parse_number(args[0].c_str(), scale)) {
        scene->setScale(static_cast<float>(scale));
      }
      return true;
    }
    default:
      return true;
  }
  // Only the four path requests get here; the other cases have returned, so kind is set.
  for (const std::string& path : args) scene->addAssetPath(kind, path);
  return true;
}

void AvDebuggerUtility::updateCharacter(const std::string& character, const std::string& joint,
                                        float x, float y, float z, float qx, float qy, float qz,
                                        float qw) {
  AvCharacter* c = _scene ? _scene->getCharacter(character) : nullptr;
  AvSkeleton* skeleton = c ? c->getSkeleton() : nullptr;
  auto* j = skeleton ? dynamic_cast<AvJoint*>(skeleton->search_joint(joint)) : nullptr;
  if (!j || !j->quat()) return;
  j->pos()->value(0, x);
  j->pos()->value(1, y);
  j->pos()->value(2, z);
  // The quaternion's constructor takes w first, while the parameters end with it.
  const GmQuat q(qw, qx, qy, qz);
  // Takes the pre-rotation off from the left: where it is 90 degrees about an axis and 120 about
  // the same axis arrive, the joint keeps 30.
  j->quat()->value(j->quat()->prerot().inverse() * q);
}

void AvDebuggerUtility::updatePawn(const std::string& pawn, float x, float y, float z, float qx,
                                   float qy, float qz, float qw) {
  AvPawn* p = _scene ? _scene->getPawn(pawn) : nullptr;
  AvSkeleton* skeleton = p ? p->getSkeleton() : nullptr;
  // A pawn is placed through its "world_offset" joint. The rotation is stored as it arrives, with
  // no pre-rotation taken off as in updateCharacter.
  auto* j = skeleton ? dynamic_cast<AvJoint*>(skeleton->search_joint("world_offset")) : nullptr;
  if (!j || !j->quat()) return;
  j->pos()->value(0, x);
  j->pos()->value(1, y);
  j->pos()->value(2, z);
  j->quat()->value(GmQuat(qw, qx, qy, qz));
}
