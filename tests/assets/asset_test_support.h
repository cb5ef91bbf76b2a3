/*
 * Gives the asset reader tests their inputs and their comparisons. COLLADA text is put together
 * from pieces: the result of colladaAnimation goes into the animations argument of
 * colladaDocument, next to raw node markup. Nothing is escaped or checked on the way, so a test
 * can also build documents that are wrong on purpose. The comparison helpers return an assertion
 * result, so a failing check prints both values.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../gm/av_test_log_capture.h"
#include "gm/gm_euler.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"

// The fixtures of this layer, and the packaged third-party files read in place.
inline std::string assetFixture(const std::string& name) {
  return std::string(AVATERA_TEST_DATA_DIR) + "/assets/" + name;
}
inline const char* const kAssimpCollada = "/usr/share/assimp/models/Collada/";
inline const char* const kPonySkeleton = "/usr/share/games/pink-pony/models/Pony-animated.skeleton.xml";

// What one COLLADA read gives: the skeleton (held), the motion, the result and the log lines.
struct ColladaReadResult {
  // Allocated with new because its lifetime is counted: the constructor takes one reference and
  // the destructor gives it back.
  AvSkeleton* skeleton = new AvSkeleton;
  AvMotion motion;
  bool ok = false;
  AvTestLogCapture log;

  ColladaReadResult() { skeleton->ref(); }
  // A copy would release the same skeleton a second time without having taken a reference, so
  // copying is ruled out.
  ColladaReadResult(const ColladaReadResult&) = delete;
  ColladaReadResult& operator=(const ColladaReadResult&) = delete;
  ~ColladaReadResult() { skeleton->unref(); }
  SkJoint* joint(const std::string& name) { return skeleton->search_joint(name); }
};

// A COLLADA document around the given visual-scene nodes and animations.
inline std::string colladaDocument(const std::string& nodes, const std::string& animations = "",
                                   const std::string& asset = "<asset><up_axis>Y_UP</up_axis></asset>") {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n" +
      asset + "\n";
  // With no animations the library element is left out altogether, not written empty.
  if (!animations.empty()) text += "<library_animations>" + animations + "</library_animations>\n";
  text += "<library_visual_scenes><visual_scene id=\"scene\">" + nodes +
          "</visual_scene></library_visual_scenes>\n</COLLADA>\n";
  return text;
}

// One animation of a channel over float sources: times, values (with their stride) and a
// target, named by id.
inline std::string colladaAnimation(const std::string& id, const std::string& target,
                                    const std::string& times, int timeCount,
                                    const std::string& values, int valueCount, int stride) {
  // All inner ids derive from the given one: "m" gives m-in, m-out and m-s, so ids must differ
  // within a document. The counts are written as passed and not taken from the text. valueCount
  // counts floats, not keys, so 2 keys with a stride of 3 need 6.
  return "<animation id=\"" + id + "\">"
         "<source id=\"" + id + "-in\"><float_array count=\"" + std::to_string(timeCount) + "\">" +
         times + "</float_array><technique_common><accessor stride=\"1\"/></technique_common></source>"
         "<source id=\"" + id + "-out\"><float_array count=\"" + std::to_string(valueCount) + "\">" +
         values + "</float_array><technique_common><accessor stride=\"" + std::to_string(stride) +
         "\"/></technique_common></source>"
         "<sampler id=\"" + id + "-s\"><input semantic=\"INPUT\" source=\"#" + id + "-in\"/>"
         "<input semantic=\"OUTPUT\" source=\"#" + id + "-out\"/></sampler>"
         "<channel source=\"#" + id + "-s\" target=\"" + target + "\"/></animation>";
}

// The product is formed in double and rounded to float once. 90 degrees gives about 1.5708.
inline float radians(float degrees) { return float(double(degrees) * double(0.017453293f)); }

inline GmQuat eulerQuat(int code, float rx, float ry, float rz) {
  GmMat m;
  // The angles are given in degrees and the code is passed on unchanged. The quaternion is taken
  // from the resulting matrix.
  gm_euler_mat(code, m, radians(rx), radians(ry), radians(rz));
  return GmQuat(m);
}

// Same rotation (q and -q alike), within tolerance.
inline ::testing::AssertionResult sameRotation(const GmQuat& a, const GmQuat& b, float tol = 1e-5f) {
  // q and -q turn things the same way but give dot products of opposite sign, hence the absolute
  // value.
  const float d = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
  // With the default tolerance the dot product may be off by 1e-4, which for unit quaternions is a
  // turn of about 1.6 degrees. The length check on a stops a long and a short quaternion, say 2
  // and 0.5, from multiplying out to 1. A NaN fails both checks.
  if (std::fabs(d - 1.0f) <= tol * 10 && std::fabs(a.w * a.w + a.x * a.x + a.y * a.y + a.z * a.z - 1.0f) < tol * 20)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.w << ", " << a.x << ", " << a.y << ", " << a.z
                                       << ") vs (" << b.w << ", " << b.x << ", " << b.y << ", "
                                       << b.z << ")";
}

inline ::testing::AssertionResult near(const GmVec& a, const GmVec& b, float tol = 1e-5f) {
  // Each axis is held to the tolerance on its own, not the distance between the points. A NaN on
  // any axis fails.
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

inline bool loggedText(const AvTestLogCapture& log, const std::string& text) {
  // The text must lie within one line, since lines are not joined before the search.
  for (const std::string& line : log.lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}
