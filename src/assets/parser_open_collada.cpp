/*
 * Builds a skeleton from the joint nodes of a COLLADA document and a motion from its animation
 * library. parseDocument sets the order: visual scenes, then the Z-up turn of the root and the
 * matrices, then the animations, which need the finished joints for names, offsets and
 * pre-rotations. The scene pass hands the animation pass the rotation order code and the sids of
 * matrix elements. Animation data is gathered into tables keyed by id, resolved channel by channel
 * into posture floats, converted to quaternions and finally made relative to the rest pose by
 * adjustMotionToSkeleton.
 */
#include "assets/parser_open_collada.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <xercesc/dom/DOM.hpp>

#include "assets/av_asset_file_name.h"
#include "assets/av_xml_document.h"
#include "gm/gm_euler.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_motion.h"
#include "skeleton/sk_skeleton.h"

using namespace XERCES_CPP_NAMESPACE;

namespace {

constexpr XMLCh kAccessor[] = u"accessor";
constexpr XMLCh kAnimation[] = u"animation";
constexpr XMLCh kAsset[] = u"asset";
constexpr XMLCh kBindMaterial[] = u"bind_material";
constexpr XMLCh kChannel[] = u"channel";
constexpr XMLCh kFloatArray[] = u"float_array";
constexpr XMLCh kInput[] = u"input";
constexpr XMLCh kInstanceMaterial[] = u"instance_material";
constexpr XMLCh kLibraryAnimations[] = u"library_animations";
constexpr XMLCh kLibraryVisualScenes[] = u"library_visual_scenes";
constexpr XMLCh kMatrix[] = u"matrix";
constexpr XMLCh kNode[] = u"node";
constexpr XMLCh kRotate[] = u"rotate";
constexpr XMLCh kSampler[] = u"sampler";
constexpr XMLCh kSource[] = u"source";
constexpr XMLCh kTechniqueCommon[] = u"technique_common";
constexpr XMLCh kTranslate[] = u"translate";
constexpr XMLCh kUpAxis[] = u"up_axis";
constexpr XMLCh kVisualScene[] = u"visual_scene";

constexpr XMLCh kAttrCount[] = u"count";
constexpr XMLCh kAttrId[] = u"id";
constexpr XMLCh kAttrName[] = u"name";
constexpr XMLCh kAttrSemantic[] = u"semantic";
constexpr XMLCh kAttrSid[] = u"sid";
constexpr XMLCh kAttrSource[] = u"source";
constexpr XMLCh kAttrStride[] = u"stride";
constexpr XMLCh kAttrSymbol[] = u"symbol";
constexpr XMLCh kAttrTarget[] = u"target";
constexpr XMLCh kAttrType[] = u"type";

// pi/180 as the single-precision value files of this kind were written with, used in double.
constexpr double kDegreesToRadians = double(0.017453293f);
// The Z-up turn about X: a single-precision constant, not exactly -pi/2.
constexpr float kZUpAngle = -1.570795f;

// Used for the skeleton's root and again for the root's keys. Both must turn by the same amount,
// or subtracting the rest pose from the motion would leave a remainder.
GmQuat zUpRotation() { return GmQuat(GmVec(1, 0, 0), kZUpAngle); }

DOMElement* firstChildElement(const DOMNode* node) { return avXmlFirstChildElement(node); }
DOMElement* nextSiblingElement(const DOMNode* node) { return avXmlNextSiblingElement(node); }

bool startsWith(const std::string& text, const char* prefix) {
  // A text shorter than the prefix compares unequal, so no length test is needed.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// For every element below root: the first element of that name strictly below it, in
// document order. One pass, so a reader asking it of every node stays linear.
std::unordered_map<const DOMNode*, DOMElement*> firstDescendants(const DOMNode* root,
                                                                 const XMLCh* name) {
  std::unordered_map<const DOMNode*, DOMElement*> first;
  const DOMNode* node = root ? root->getFirstChild() : nullptr;
  // Called as each element is left: children are left in document order, so the first one to
  // report to its parent is the parent's first match.
  auto leave = [&](const DOMNode* n) {
    const DOMNode* parent = n->getParentNode();
    // A parent that already has an entry got it from an earlier child, which comes first in
    // document order.
    if (!avXmlIsElement(n) || !parent || first.count(parent)) return;
    if (avXmlNameIs(n, name)) {
      // A matching element reports itself, even if another match lies inside it, because it opens
      // first.
      first.emplace(parent, const_cast<DOMElement*>(static_cast<const DOMElement*>(n)));
    } else {
      // A non-matching element passes its own first match upwards. With M inside B inside A,
      // leaving M records M for B, and leaving B records M for A.
      auto found = first.find(n);
      if (found != first.end()) first.emplace(parent, found->second);
    }
  };
  while (node) {
    if (const DOMNode* child = node->getFirstChild()) {
      node = child;
      continue;
    }
    // Climbs until a node has a following sibling, reporting each node on the way. The root is not
    // reported itself; reaching it ends the walk.
    while (node != root) {
      leave(node);
      if (node->getNextSibling()) break;
      node = node->getParentNode();
    }
    if (node == root) break;
    node = node->getNextSibling();
  }
  return first;
}

void logParseFailure(AvXmlDocument::Status status, const AvXmlDocument& document,
                     const char* where, const std::string& fileName) {
  switch (status) {
    case AvXmlDocument::Status::Ok:
      return;
    case AvXmlDocument::Status::NoFile:
      LOG("Unexpected Exception in ParseOpenCollada::parse()");
      LOG("ERROR: %s: cannot read '%s' (%s).", where, fileName.c_str(), document.message().c_str());
      return;
    case AvXmlDocument::Status::XmlException:
      std::printf("Exception message is: \n%s\n", document.message().c_str());
      LOG("ERROR: %s: XML error in '%s': %s", where, fileName.c_str(), document.message().c_str());
      return;
    case AvXmlDocument::Status::Malformed:
      LOG("Unexpected Exception in ParseOpenCollada::parse()");
      LOG("ERROR: %s: '%s' is not well-formed XML: %s", where, fileName.c_str(),
          document.message().c_str());
      return;
    case AvXmlDocument::Status::NoLibrary:
      std::printf("Error during initialization! :\n%s\n", document.message().c_str());
      LOG("ERROR: %s: the XML library could not be initialised.", where);
      return;
  }
}

void nameAssets(SkMotion& motion, SkSkeleton& skeleton, const std::string& fileName) {
  const AvAssetFileName parts(fileName);
  // The motion takes the bare base name, while the skeleton's name keeps the extension, or a dot
  // when there is none.
  motion.setName(parts.baseName);
  skeleton.setName(parts.baseName + (parts.extension.empty() ? "." : parts.extension));
}

// What readNodeTransform collects from one node and setJointTransform turns into the joint's
// offset, pre-rotation and base rotation. The offset is already scaled.
struct NodeTransform {
  GmVec offset;
  // Angles by axis, X first, whatever order the file lists them in. setJointTransform converts
  // these and the orientation from degrees to radians.
  float rotation[3] = {0, 0, 0};
  float orientation[3] = {0, 0, 0};
  // Axis letters in file order; getRotationOrderCode makes the order code from them.
  std::vector<std::string> axes;
  // Lets parseLibraryAnimations recognise a channel that drives this matrix even when its sid is
  // not "matrix".
  std::string matrixSid;
};

// The transform elements among a joint node's children, as the joint reads them.
void readNodeTransform(const DOMElement* node, float scale, NodeTransform& t,
                       std::vector<float>& numbers, std::string& scratch) {
  // Only the first translate with three numbers sets the offset; later ones are passed over.
  bool translated = false;
  for (DOMElement* c = firstChildElement(node); c; c = nextSiblingElement(c)) {
    numbers.clear();
    if (avXmlNameIs(c, kMatrix)) {
      avXmlReadNumbers(c, numbers, 16, scratch);
      // An incomplete matrix is skipped whole, so no half-read transform reaches the joint.
      if (numbers.size() < 16) continue;
      GmMat m(numbers.data());
      // COLLADA writes matrices row by row with the translation in the last column. Transposing
      // brings numbers 3, 7 and 11, counted from 0, to places 12, 13 and 14, where they are read
      // next.
      m.transpose();
      t.offset = GmVec(m[12], m[13], m[14]) * scale;
      const GmVec euler = GmQuat(m).getEuler();
      t.rotation[0] = euler.x;
      t.rotation[1] = euler.y;
      t.rotation[2] = euler.z;
      // Stands for the order in which the three Euler angles are put together again: Y, X, Z gives
      // the code 312.
      t.axes.push_back("Y");
      t.axes.push_back("X");
      t.axes.push_back("Z");
      t.matrixSid = avXmlAttribute(c, kAttrSid);
    } else if (avXmlNameIs(c, kTranslate)) {
      if (translated) continue;
      avXmlReadNumbers(c, numbers, 3, scratch);
      if (numbers.size() < 3) continue;
      t.offset = GmVec(numbers[0], numbers[1], numbers[2]) * scale;
      translated = true;
    } else if (avXmlNameIs(c, kRotate)) {
      const std::string sid = avXmlAttribute(c, kAttrSid);
      if (sid.empty()) continue;
      avXmlReadNumbers(c, numbers, 4, scratch);
      if (numbers.size() < 4) continue;
      const float angle = numbers[3];
      // The axis comes from the sid; the file's axis numbers are not read.
      float* angles = nullptr;
      // The length of the matched prefix, and so the position of the axis letter in the sid.
      size_t prefix = 0;
      if (startsWith(sid, "jointOrient")) {
        angles = t.orientation;
        prefix = 11;
      } else if (startsWith(sid, "rotation")) {
        angles = t.rotation;
        prefix = 8;
      } else if (startsWith(sid, "rotate")) {
        angles = t.rotation;
        prefix = 6;
      } else {
        continue;
      }
      // Only a sid that ends right after one letter sets an angle: "rotateY" with 30 gives
      // rotation[1] = 30.
      if (sid.size() == prefix + 1) {
        const char axis = sid[prefix];
        if (axis >= 'X' && axis <= 'Z') angles[axis - 'X'] = angle;
      }
      // Orientation and rotation elements both add to this list, and the first three decide the
      // order. The sids rotateZ, rotateY, rotateX give Z, Y, X and thus the code 123.
      if (t.axes.size() < 3 && sid.size() > prefix) t.axes.push_back(sid.substr(prefix, 1));
    }
  }
}

SkJoint* addJoint(SkSkeleton& skeleton, SkJoint* parent, const std::string& name,
                  const std::string& id, const std::string& sid) {
  // Parent index -1 stands for a joint without a parent.
  SkJoint* joint = skeleton.add_joint(SkJoint::TypeQuat, parent ? parent->index() : -1);
  joint->name(name);
  joint->alt_name(0, name);
  joint->alt_name(1, id);
  joint->alt_name(2, sid);
  SkChannelArray& channels = skeleton.channels();
  // The three positions and the quaternion are added in a row. channelFloatIndex counts on this
  // when a "translate" channel starts at X and runs on into Y and Z.
  channels.add(joint, name, SkChannel::XPos);
  channels.add(joint, name, SkChannel::YPos);
  channels.add(joint, name, SkChannel::ZPos);
  channels.add(joint, name, SkChannel::Quat);
  for (int axis = 0; axis < 3; axis++) joint->pos()->limits(axis, false);
  joint->quat()->active(true);
  return joint;
}

void setJointTransform(SkJoint* joint, const NodeTransform& t, int& orderCode) {
  int code = ParserOpenCOLLADA::getRotationOrderCode(t.axes);
  if (code == -1) {
    if (t.axes.empty())
      code = 321;
    else
      LOG("COLLADA Parser: skeleton joint has invalid rotations.");
  }
  // Each joint overwrites the code, so the last one read determines the order used for the
  // animated Euler angles.
  orderCode = code;
  // Computed in double and rounded once, exactly as parseLibraryAnimations does it, so that equal
  // angles in the rest pose and in a key give equal radians.
  auto radians = [](float degrees) { return float(double(degrees) * kDegreesToRadians); };
  GmMat r;
  GmMat j;
  gm_euler_mat(code, r, radians(t.rotation[0]), radians(t.rotation[1]), radians(t.rotation[2]));
  gm_euler_mat(code, j, radians(t.orientation[0]), radians(t.orientation[1]),
               radians(t.orientation[2]));
  joint->offset(t.offset);
  // The rotation becomes the pre-rotation, which adjustMotionToSkeleton later takes out of the
  // keys; the joint orientation becomes the base rotation.
  joint->quat()->prerot(GmQuat(r));
  joint->quat()->base(GmQuat(j));
  joint->set_lmat_changed();
}

// The animation tables, shared by every animation element of one library.
struct Source {
  // A flat list: the values of key i start at i * stride.
  std::vector<float> values;
  int stride = 1;
};
struct Sampler {
  // Ids of the sources holding the key times (input) and the key values (output), without the
  // leading '#'.
  std::string input;
  std::string output;
};
// One animated element: the sampler's id, the joint's name and the sid of the transform element
// inside the joint's node.
struct ChannelRecord {
  std::string sampler;
  std::string joint;
  std::string sid;
};
// Filled from the whole library before anything is resolved, so a channel may refer to a sampler
// or source that stands later or in another animation. The channels keep document order; where two
// write the same float, the later one wins.
struct AnimationTables {
  std::unordered_map<std::string, Source> sources;
  std::unordered_map<std::string, Sampler> samplers;
  std::vector<ChannelRecord> channels;
};

// Reads one animation element and the ones nested in it, in document order. False when a
// channel or sampler input names no source.
bool readAnimations(const DOMElement* animation, AnimationTables& tables, SkSkeleton& skeleton,
                    std::string& scratch) {
  // One cursor per open nesting level replaces recursion, so deeply nested animations cannot
  // exhaust the call stack.
  std::vector<const DOMNode*> cursors{animation->getFirstChild()};
  while (!cursors.empty()) {
    const DOMNode* node = cursors.back();
    if (!node) {
      cursors.pop_back();
      continue;
    }
    // Moved on before the node is handled, because a nested animation pushes a new cursor and
    // back() then means another level.
    cursors.back() = node->getNextSibling();
    if (!avXmlIsElement(node)) continue;
    const auto* element = static_cast<const DOMElement*>(node);
    if (avXmlNameIs(element, kSource)) {
      Source& source = tables.sources[avXmlAttribute(element, kAttrId)];
      for (DOMElement* c = firstChildElement(element); c; c = nextSiblingElement(c)) {
        if (!avXmlNameIs(c, kFloatArray)) continue;
        // Only the numbers present are kept: a count far above them allocates nothing.
        const int count = avXmlAtoi(avXmlAttribute(c, kAttrCount));
        // Of several arrays in one source the last one counts, and a count of zero or less leaves
        // the list empty.
        source.values.clear();
        if (count > 0) avXmlReadNumbers(c, source.values, size_t(count), scratch);
      }
      const DOMElement* accessor = avXmlFindElement(element, kAccessor);
      // Also resets what an earlier source of the same id may have set, in case this one gives no
      // stride.
      source.stride = 1;
      if (accessor && accessor->hasAttribute(kAttrStride))
        source.stride = avXmlAtoi(avXmlAttribute(accessor, kAttrStride));
    } else if (avXmlNameIs(element, kSampler)) {
      Sampler& sampler = tables.samplers[avXmlAttribute(element, kAttrId)];
      for (DOMElement* c = firstChildElement(element); c; c = nextSiblingElement(c)) {
        if (!avXmlNameIs(c, kInput)) continue;
        const std::string semantic = avXmlAttribute(c, kAttrSemantic);
        // Other semantics, such as the interpolation names, have no use here and are ignored.
        if (semantic != "INPUT" && semantic != "OUTPUT") continue;
        const std::string source = avXmlAttribute(c, kAttrSource);
        // Caught here because the leading '#' is cut off with substr(1), which throws on an empty
        // string.
        if (source.empty()) {
          LOG("ERROR: ParserOpenCOLLADA: an input of sampler '%s' names no source.",
              avXmlAttribute(element, kAttrId).c_str());
          return false;
        }
        (semantic == "INPUT" ? sampler.input : sampler.output) = source.substr(1);
      }
    } else if (avXmlNameIs(element, kChannel)) {
      const std::string source = avXmlAttribute(element, kAttrSource);
      if (source.empty()) {
        LOG("ERROR: ParserOpenCOLLADA: a channel names no source.");
        return false;
      }
      const std::string target = avXmlAttribute(element, kAttrTarget);
      std::vector<std::string> parts;
      size_t start = 0;
      // Takes the first two non-empty pieces between slashes and dots: "Hips/rotateX.ANGLE" gives
      // "Hips" and "rotateX", and the rest is not read.
      while (start < target.size() && parts.size() < 2) {
        const size_t end = target.find_first_of("/.", start);
        const size_t stop = end == std::string::npos ? target.size() : end;
        if (stop > start) parts.push_back(target.substr(start, stop - start));
        start = stop + 1;
      }
      // Without an element sid the channel says nothing a joint can take.
      if (parts.size() < 2) continue;
      // The target names a node by id, while channels are listed by joint name. A target that
      // matches no joint keeps its text and is dropped when the channels are resolved.
      if (SkJoint* joint = skeleton.search_joint(parts[0])) parts[0] = joint->name();
      tables.channels.push_back({source.substr(1), parts[0], parts[1]});
    } else if (avXmlNameIs(element, kAnimation)) {
      // The nested element's children come next, before the siblings that follow it, which keeps
      // document order.
      cursors.push_back(element->getFirstChild());
    }
  }
  return true;
}

bool isTranslateSid(const std::string& sid) {
  // These values are lengths and take the file scale; rotations do not.
  return sid == "translate" || sid == "translateX" || sid == "translateY" || sid == "translateZ";
}

// What getChannelFloatIndex answers; with the channels' float positions given, in constant
// time (float_position sums over every channel before the one asked for).
int channelFloatIndex(const std::string& elementSid, SkChannelArray& channels,
                      const std::string& jointName, const std::vector<int>* positions) {
  SkChannel::Type type;
  int extra = 0;
  if (elementSid == "translate" || elementSid == "translateX") {
    type = SkChannel::XPos;
  } else if (elementSid == "translateY") {
    type = SkChannel::YPos;
  } else if (elementSid == "translateZ") {
    type = SkChannel::ZPos;
  } else if (elementSid == "rotateX" || elementSid == "rotateY" || elementSid == "rotateZ") {
    type = SkChannel::Quat;
    // Until they are converted, the Euler angles in degrees sit in the first three of the
    // quaternion's four floats. For a second joint whose quaternion starts at float 10, rotateX,
    // rotateY and rotateZ give 10, 11 and 12.
    extra = elementSid[6] - 'X';
  } else {
    return -1;
  }
  const int index = channels.search(jointName, type);
  if (index < 0) return -1;
  return (positions ? (*positions)[size_t(index)] : channels.float_position(index)) + extra;
}

}  // namespace

bool ParserOpenCOLLADA::parse(SkMotion& motion, SkSkeleton& skeleton, const std::string& fileName,
                              float scale, bool readSkeleton, bool readMotion) {
  // Done before parsing, so both names are set even when the file cannot be read.
  nameAssets(motion, skeleton, fileName);
  AvXmlDocument document;
  const AvXmlDocument::Status status = document.parseFile(fileName);
  if (status != AvXmlDocument::Status::Ok) {
    logParseFailure(status, document, "ParserOpenCOLLADA::parse", fileName);
    return false;
  }
  return parseDocument(document, motion, skeleton, scale, readSkeleton, readMotion);
}

bool ParserOpenCOLLADA::parseMemory(SkMotion& motion, SkSkeleton& skeleton, const char* data,
                                    size_t size, const std::string& fileName, float scale,
                                    bool readSkeleton, bool readMotion) {
  nameAssets(motion, skeleton, fileName);
  AvXmlDocument document;
  const AvXmlDocument::Status status = document.parseMemory(data, size, fileName);
  if (status != AvXmlDocument::Status::Ok) {
    logParseFailure(status, document, "ParserOpenCOLLADA::parse", fileName);
    return false;
  }
  return parseDocument(document, motion, skeleton, scale, readSkeleton, readMotion);
}

bool ParserOpenCOLLADA::parseDocument(AvXmlDocument& document, SkMotion& motion,
                                      SkSkeleton& skeleton, float scale, bool readSkeleton,
                                      bool readMotion) {
  const DOMDocument* root = document.document();
  bool zUp = false;
  if (const DOMElement* asset = avXmlFindElement(root, kAsset)) {
    if (const DOMElement* upAxis = avXmlFindElement(asset, kUpAxis)) {
      std::string text;
      avXmlAsciiText(upAxis, text);
      zUp = text == "Z_UP" || text == "z_up";
    }
  }
  // The library elements stand directly below the document's root element, so the search need not
  // go deeper.
  const DOMElement* scenes = avXmlFindElement(root, kLibraryVisualScenes, 2);
  // Required even when only the motion is asked for.
  if (!scenes) {
    LOG("ParserOpenCOLLADA::parse ERR: no skeleton info contained in this file");
    return false;
  }
  // What the order code is when no JOINT node sets it.
  int orderCode = 321;
  // Filled by the scene pass and read by the animation pass. When the skeleton is not read it
  // stays empty, and only channels with the sid "matrix" count as matrices.
  MatrixSids matrixSids;
  if (readSkeleton) {
    // The caller of this function has no use for the materials; the map is dropped once the scenes
    // are read.
    MaterialMap materials;
    parseLibraryVisualScenes(scenes, motion, skeleton, scale, orderCode, materials, &matrixSids);
  }
  SkJoint* rootJoint = skeleton.root();
  // Turning the root is enough, since the other joints hang below it. Rotation and offset are both
  // turned, and parseLibraryAnimations does the same to the root's keys.
  if (zUp && rootJoint && rootJoint->quat()) {
    const GmQuat r = zUpRotation();
    rootJoint->quat()->prerot(r * rootJoint->quat()->prerot());
    rootJoint->offset(rootJoint->offset() * r);
  }
  // Follows the turn, because the matrices are computed from the offsets and rotations.
  skeleton.updateGlobalMatricesZero();

  // A document without animations still succeeds; the motion is then left without keys.
  const DOMElement* animations = avXmlFindElement(root, kLibraryAnimations, 2);
  if (animations && readMotion &&
      !parseLibraryAnimations(animations, motion, skeleton, scale, orderCode, zUp, &matrixSids))
    return false;
  return true;
}

DOMElement* ParserOpenCOLLADA::getNode(const std::string& name, const std::string& fileName,
                                       int depthLimit, std::unique_ptr<AvXmlDocument>& document) {
  auto parsed = std::make_unique<AvXmlDocument>();
  const AvXmlDocument::Status status = parsed->parseFile(fileName);
  if (status != AvXmlDocument::Status::Ok) {
    if (status == AvXmlDocument::Status::XmlException)
      LOG("Exception message is: %s", parsed->message().c_str());
    else if (status == AvXmlDocument::Status::NoLibrary)
      std::printf("Error during initialization! :\n%s\n", parsed->message().c_str());
    else
      LOG("Unexpected Exception in ParserOpenCOLLADA::getNode()");
    LOG("ERROR: ParserOpenCOLLADA::getNode: cannot read '%s': %s", fileName.c_str(),
        parsed->message().c_str());
    return nullptr;
  }
  // The element lives inside the parsed document, so the document goes to the caller along with it
  // and must outlive any use of the element. When no element has that name, the result is null but
  // the document is still handed over.
  DOMElement* element = getNode(name, parsed->document(), depthLimit);
  document = std::move(parsed);
  return element;
}

DOMElement* ParserOpenCOLLADA::getNode(const std::string& name, const DOMNode* node,
                                       int depthLimit) {
  // The converted name is a temporary that is valid only during this call.
  return avXmlFindElement(node, avXmlName(name).data(), depthLimit);
}

DOMElement* ParserOpenCOLLADA::getNode(const std::string& name, const DOMNode* node) {
  // A depth limit of -1 means no limit.
  return getNode(name, node, -1);
}

void ParserOpenCOLLADA::collectNodes(const std::string& name, const DOMNode* node,
                                     std::vector<DOMElement*>& nodes) {
  avXmlCollectElements(node, avXmlName(name).data(), nodes);
}

std::string ParserOpenCOLLADA::getAttributeText(const DOMElement* element,
                                                const std::string& name) {
  return avXmlAttribute(element, avXmlName(name).data());
}

void ParserOpenCOLLADA::parseLibraryVisualScenes(const DOMElement* library, SkMotion& motion,
                                                 SkSkeleton& skeleton, float scale,
                                                 int& orderCode, MaterialMap& materials,
                                                 MatrixSids* matrixSids) {
  for (DOMElement* c = firstChildElement(library); c; c = nextSiblingElement(c)) {
    // All scenes add to the same skeleton, and the outermost joints of each start without a
    // parent.
    if (avXmlNameIs(c, kVisualScene))
      parseVisualSceneNode(c, skeleton, motion, scale, orderCode, materials, nullptr, matrixSids);
  }
}

void ParserOpenCOLLADA::parseVisualSceneNode(const DOMElement* element, SkSkeleton& skeleton,
                                             SkMotion& /*motion*/, float scale, int& orderCode,
                                             MaterialMap& materials, SkJoint* parent,
                                             MatrixSids* matrixSids) {
  if (!element) return;
  // A node's material comes from the first bind_material anywhere below it; found for every
  // node in one pass, so deep nesting stays linear.
  const auto bindMaterials = firstDescendants(element, kBindMaterial);
  std::unordered_set<const DOMElement*> boundMaterials;
  std::vector<float> numbers;
  std::string scratch;

  // One open nesting level: the next sibling to visit and the joint under which joints found at
  // this level are hung. The explicit stack keeps deep scenes off the call stack.
  struct Level {
    const DOMNode* next;
    SkJoint* parent;
  };
  std::vector<Level> levels{{element->getFirstChild(), parent}};
  while (!levels.empty()) {
    const DOMNode* node = levels.back().next;
    if (!node) {
      levels.pop_back();
      continue;
    }
    // The cursor is advanced and the parent copied before anything is pushed, since growing the
    // vector invalidates references to its elements.
    levels.back().next = node->getNextSibling();
    SkJoint* parentJoint = levels.back().parent;
    // Only node elements are followed, so anything below other elements is not searched for
    // joints.
    if (!avXmlIsElement(node) || !avXmlNameIs(node, kNode)) continue;
    const auto* sceneNode = static_cast<const DOMElement*>(node);
    const std::string id = avXmlAttribute(sceneNode, kAttrId);
    const std::string name = avXmlAttribute(sceneNode, kAttrName);
    const std::string sid = avXmlAttribute(sceneNode, kAttrSid);
    const std::string type = avXmlAttribute(sceneNode, kAttrType);

    // Besides nodes marked JOINT, a node with "Bip" in its name is accepted as long as the
    // skeleton has no root, for instance a plain node "Bip01" at the top of a rig.
    const bool isJoint =
        type == "JOINT" || (name.find("Bip") != std::string::npos && !skeleton.root());
    if (!isJoint) {
      auto found = bindMaterials.find(sceneNode);
      const DOMElement* bindMaterial = found == bindMaterials.end() ? nullptr : found->second;
      // Nested nodes share their first bind_material; the first mapping of a symbol wins, so
      // reading it again would add nothing.
      if (bindMaterial && boundMaterials.insert(bindMaterial).second) {
        if (const DOMElement* technique = avXmlFindElement(bindMaterial, kTechniqueCommon)) {
          for (DOMElement* c = firstChildElement(technique); c; c = nextSiblingElement(c)) {
            if (!avXmlNameIs(c, kInstanceMaterial)) continue;
            if (!c->hasAttribute(kAttrSymbol) || !c->hasAttribute(kAttrTarget)) continue;
            const std::string symbol = avXmlAttribute(c, kAttrSymbol);
            const std::string target = avXmlAttribute(c, kAttrTarget);
            // emplace keeps the first target given for a symbol. The target's leading '#' is
            // dropped, and the test for empty keeps substr(1) within the string.
            if (!symbol.empty()) materials.emplace(symbol, target.empty() ? "" : target.substr(1));
          }
        }
      }
      // Its transform is not read: what lies below it hangs under the nearest joint above.
      levels.push_back({sceneNode->getFirstChild(), parentJoint});
      continue;
    }

    SkJoint* joint = addJoint(skeleton, parentJoint, name, id, sid);
    NodeTransform transform;
    readNodeTransform(sceneNode, scale, transform, numbers, scratch);
    setJointTransform(joint, transform, orderCode);
    // Stored under the joint's name, the same key that the channel records carry after their
    // target has been resolved.
    if (matrixSids && !transform.matrixSid.empty()) (*matrixSids)[name] = transform.matrixSid;
    levels.push_back({sceneNode->getFirstChild(), joint});
  }
  // Alternative names were set after the joints were added.
  skeleton.resetSearchJoint();
}

int ParserOpenCOLLADA::getRotationOrderCode(const std::vector<std::string>& axes) {
  // -1 is the answer for no axes, more than three, anything but a single letter X to Z, or a
  // repeated axis. setJointTransform tells the empty case apart and uses 321 for it.
  if (axes.empty() || axes.size() > 3) return -1;
  int digits[3] = {0, 0, 0};
  for (size_t i = 0; i < axes.size(); i++) {
    const std::string& a = axes[i];
    if (a.size() != 1 || a[0] < 'X' || a[0] > 'Z') return -1;
    // X, Y and Z become 1, 2 and 3.
    digits[i] = a[0] - 'X' + 1;
    for (size_t k = 0; k < i; k++)
      if (digits[k] == digits[i]) return -1;
  }
  // The missing axes follow in the order that makes the table: X -> X Y Z, Y -> Y X Z,
  // Z -> Z X Y, and pairs keep their third axis.
  int used[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < axes.size(); i++) used[digits[i]] = 1;
  // Fills up with the lowest unused axis first. Y alone becomes 2, 1, 3 and the code 312; Z, Y
  // becomes 3, 2, 1 and the code 123.
  for (size_t i = axes.size(); i < 3; i++) {
    for (int d = 1; d <= 3; d++) {
      if (!used[d]) {
        digits[i] = d;
        used[d] = 1;
        break;
      }
    }
  }
  // The file lists the rotations outermost first; the code names them in the order applied.
  return digits[2] * 100 + digits[1] * 10 + digits[0];
}

int ParserOpenCOLLADA::getChannelFloatIndex(const std::string& elementSid,
                                            SkChannelArray& channels,
                                            const std::string& jointName) {
  // Without a position table the lookup sums over the preceding channels on each call;
  // parseLibraryAnimations passes the table instead.
  return channelFloatIndex(elementSid, channels, jointName, nullptr);
}

bool ParserOpenCOLLADA::parseLibraryAnimations(const DOMElement* library, SkMotion& motion,
                                               SkSkeleton& skeleton, float scale, int orderCode,
                                               bool zUp, const MatrixSids* matrixSids) {
  // The skeleton's layout by name only: a motion outlives the skeleton it was read with (the
  // asset manager keeps the motion and drops the skeleton), so it keeps no pointer to its joints.
  SkChannelArray layout;
  const SkChannelArray& skeletonChannels = skeleton.channels();
  for (int i = 0; i < skeletonChannels.size(); i++)
    layout.add(skeletonChannels.name(i), skeletonChannels.type(i));
  // The frames are added later, by the first channel that can be resolved. The reference taken
  // below is to the motion's own channels, which exist in this form only after init.
  motion.init(layout);
  SkChannelArray& channels = motion.channels();
  const int postureSize = motion.posture_size();

  AnimationTables tables;
  std::string scratch;
  for (DOMElement* c = firstChildElement(library); c; c = nextSiblingElement(c)) {
    if (!avXmlNameIs(c, kAnimation)) continue;
    if (!readAnimations(c, tables, skeleton, scratch)) {
      LOG("Unexpected Exception in ParseOpenCollada::parse()");
      return false;
    }
  }

  // Which channel each posture float belongs to, and which channels a track wrote.
  const std::vector<int> positions = channels.float_positions();
  // With a single joint, floats 0, 1 and 2 belong to channels 0, 1 and 2, and floats 3 to 6 to
  // channel 3, its quaternion.
  std::vector<int> channelOfFloat(size_t(postureSize > 0 ? postureSize : 0), 0);
  for (int i = 0; i < channels.size(); i++) {
    const int first = positions[size_t(i)];
    const int count = SkChannel::size(channels.type(i));
    for (int k = 0; k < count && first + k < postureSize; k++) channelOfFloat[size_t(first + k)] = i;
  }
  std::vector<char> written(size_t(channels.size()), 0);
  // One float is enough to mark its whole channel: a joint with only rotateX animated counts as
  // having its quaternion written.
  auto markWritten = [&](int floatIndex) {
    if (floatIndex >= 0 && floatIndex < postureSize) written[size_t(channelOfFloat[size_t(floatIndex)])] = 1;
  };

  // Joints whose quaternion floats hold Euler angles for now. The conversion has to wait until all
  // channels are read, since X, Y and Z arrive in separate ones.
  std::vector<std::string> eulerJoints;
  for (const ChannelRecord& record : tables.channels) {
    // Channels for unknown joints, samplers or sources are passed over without failing the read.
    if (!skeleton.search_joint(record.joint)) continue;
    auto sampler = tables.samplers.find(record.sampler);
    if (sampler == tables.samplers.end()) continue;
    auto input = tables.sources.find(sampler->second.input);
    auto output = tables.sources.find(sampler->second.output);
    if (input == tables.sources.end() || output == tables.sources.end()) continue;

    // The first resolvable channel with key times creates the frames of the whole motion. Later
    // channels are matched to these frames by index, and their own times are not read.
    if (motion.frames() == 0) {
      const std::vector<float>& times = input->second.values;
      // Multiplied in double so that a huge key count cannot wrap around the limit.
      if (double(times.size()) * double(postureSize) > double(kMaxMotionFloats)) {
        LOG("ERROR: ParserOpenCOLLADA: a motion of %zu frames of %d values is too large to read.",
            times.size(), postureSize);
        motion.init(layout);
        return false;
      }
      for (size_t i = 0; i < times.size(); i++) {
        motion.insert_frame(int(i), times[i]);
        // Zeroed so that a rotation axis without a channel counts as 0 degrees, and output that
        // ends early leaves zeros.
        std::fill_n(motion.posture(int(i)), postureSize, 0.0f);
      }
    }
    const std::vector<float>& values = output->second.values;
    const int frames = motion.frames();

    bool isMatrix = record.sid == "matrix";
    if (!isMatrix && matrixSids) {
      // A matrix element may carry any sid; the scene pass noted which one each joint uses.
      auto sid = matrixSids->find(record.joint);
      isMatrix = sid != matrixSids->end() && sid->second == record.sid;
    }
    if (isMatrix) {
      const int t = channelFloatIndex("translate", channels, record.joint, &positions);
      const int q = channelFloatIndex("rotateX", channels, record.joint, &positions);
      for (int i = 0; i < frames; i++) {
        GmMat m;
        for (size_t k = 0; k < 16; k++) {
          // Sixteen values per frame: element 3 of frame 2 is value 35. Elements past the end of
          // the output keep what a new GmMat holds.
          const size_t at = size_t(i) * 16 + k;
          if (at < values.size()) m[std::ptrdiff_t(k)] = values[at];
        }
        // The same layout change as in readNodeTransform, so the translation is again at 12 to 14.
        m.transpose();
        float* posture = motion.posture(i);
        if (t != -1 && t + 2 < postureSize) {
          for (int a = 0; a < 3; a++) posture[t + a] = m[12 + a] * scale;
        }
        if (q != -1 && q + 3 < postureSize) {
          const GmQuat rotation(m);
          // Already a quaternion, so this joint is not added to eulerJoints.
          posture[q] = rotation.w;
          posture[q + 1] = rotation.x;
          posture[q + 2] = rotation.y;
          posture[q + 3] = rotation.z;
        }
      }
      if (t != -1)
        for (int a = 0; a < 3; a++) markWritten(t + a);
      if (q != -1) markWritten(q);
      continue;
    }

    const int p = channelFloatIndex(record.sid, channels, record.joint, &positions);
    if (p == -1) continue;
    // Values per key. They go to consecutive floats from p on, so "translate" with stride 3 fills
    // X, Y and Z, and "rotateY" with stride 1 fills one angle.
    const int stride = output->second.stride;
    const float factor = isTranslateSid(record.sid) ? scale : 1.0f;
    for (int i = 0; i < frames; i++) {
      float* posture = motion.posture(i);
      for (int a = 0; a < stride && p + a < postureSize; a++) {
        // With stride 3, component 1 of frame 4 is value 13. When the output runs out, the
        // remaining floats keep their zeros.
        const size_t at = size_t(i) * size_t(stride) + size_t(a);
        if (at >= values.size()) break;
        posture[p + a] = values[at] * factor;
      }
    }
    for (int a = 0; a < stride && p + a < postureSize; a++) markWritten(p + a);
    if (record.sid == "rotateX" || record.sid == "rotateY" || record.sid == "rotateZ") {
      bool known = false;
      // Each joint is listed once, because a second conversion would read the finished quaternion
      // as angles.
      for (const std::string& j : eulerJoints) known = known || j == record.joint;
      if (!known) eulerJoints.push_back(record.joint);
    }
  }

  // Euler angles in degrees to quaternions, with the skeleton's one order code.
  for (const std::string& joint : eulerJoints) {
    const int index = channels.search(joint, SkChannel::Quat);
    if (index < 0) continue;
    const int q = positions[size_t(index)];
    if (q + 3 >= postureSize) continue;
    for (int i = 0; i < motion.frames(); i++) {
      float* v = motion.posture(i);
      GmMat m;
      // All three angles are read before the first is overwritten; the quaternion then takes up
      // the fourth float as well.
      gm_euler_mat(orderCode, m, float(double(v[q]) * kDegreesToRadians),
                   float(double(v[q + 1]) * kDegreesToRadians),
                   float(double(v[q + 2]) * kDegreesToRadians));
      const GmQuat rotation(m);
      v[q] = rotation.w;
      v[q + 1] = rotation.x;
      v[q + 2] = rotation.y;
      v[q + 3] = rotation.z;
    }
  }

  SkJoint* root = skeleton.root();
  // Comes after the Euler conversion, since it needs real quaternions, and before the rest values
  // are filled in, since those come from a root that parseDocument has already turned.
  if (zUp && root) {
    const GmQuat r = zUpRotation();
    const int qi = channels.search(root->name(), SkChannel::Quat);
    int pi[3];
    // Relies on XPos, YPos and ZPos being consecutive channel types.
    for (int a = 0; a < 3; a++) pi[a] = channels.search(root->name(), SkChannel::Type(SkChannel::XPos + a));
    for (int i = 0; i < motion.frames(); i++) {
      float* v = motion.posture(i);
      if (qi >= 0) {
        const int q = positions[size_t(qi)];
        // Multiplied from the left, as parseDocument does with the root's pre-rotation.
        const GmQuat turned = r * GmQuat(v + q);
        v[q] = turned.w;
        v[q + 1] = turned.x;
        v[q + 2] = turned.y;
        v[q + 3] = turned.z;
      }
      GmVec position;
      for (int a = 0; a < 3; a++)
        if (pi[a] >= 0) position[a] = v[positions[size_t(pi[a])]];
      // The position is gathered in full before it is written back, because the turn mixes Y and
      // Z.
      position = position * r;
      for (int a = 0; a < 3; a++)
        if (pi[a] >= 0) v[positions[size_t(pi[a])]] = position[a];
    }
  }

  // Channels no track wrote hold the joint's own offset and pre-rotation, so that the
  // adjustment below leaves them at rest (0 and the identity) instead of at -offset and a
  // zero quaternion.
  for (int c = 0; c < channels.size(); c++) {
    if (written[size_t(c)]) continue;
    SkJoint* joint = skeleton.search_joint(channels.name(c));
    if (!joint) continue;
    const int at = positions[size_t(c)];
    const SkChannel::Type type = channels.type(c);
    for (int i = 0; i < motion.frames(); i++) {
      float* v = motion.posture(i);
      if (type >= SkChannel::XPos && type <= SkChannel::ZPos) {
        // The offset is already scaled, like the keys it stands beside.
        v[at] = joint->offset()[type - SkChannel::XPos];
      } else if (type == SkChannel::Quat && at + 3 < postureSize) {
        const GmQuat pre = joint->quat() ? joint->quat()->prerot() : GmQuat();
        v[at] = pre.w;
        v[at + 1] = pre.x;
        v[at + 2] = pre.y;
        v[at + 3] = pre.z;
      }
    }
  }

  const double d = motion.frames() > 0
                       ? double(motion.keytime(motion.frames() - 1)) - double(motion.keytime(0))
                       : 0.0;
  // The synchronisation points are fractions of the duration, counted from 0 rather than from the
  // first key time. A motion of 3 seconds gets 0, 1, 1.5, 1.5, 1.5, 2 and 3.
  motion.synch_points().set_all(0.0, d / 3.0, d / 2.0, d / 2.0, d / 2.0, 2.0 * d / 3.0, d);
  // Last, because it makes the keys relative to the rest pose, and the steps above work with the
  // file's absolute values.
  adjustMotionToSkeleton(motion, skeleton);
  return true;
}

void ParserOpenCOLLADA::adjustMotionToSkeleton(SkMotion& motion, SkSkeleton& skeleton) {
  adjustMotionToSkeleton(motion, motion.channels(), skeleton);
}

// Rewrites the frames in place, so it must run once per motion: a second run would take the rest
// pose out again. The channels given must describe the layout of the motion's postures, as the
// float positions are computed from them.
void ParserOpenCOLLADA::adjustMotionToSkeleton(SkMotion& motion, SkChannelArray& channels,
                                               SkSkeleton& skeleton) {
  const int postureSize = motion.posture_size();
  const std::vector<int> positions = channels.float_positions();
  for (int c = 0; c < channels.size(); c++) {
    SkJoint* joint = skeleton.search_joint(channels.name(c));
    // Channels that belong to no joint of this skeleton keep their values.
    if (!joint) continue;
    const SkChannel::Type type = channels.type(c);
    const int at = positions[size_t(c)];
    if (type >= SkChannel::XPos && type <= SkChannel::ZPos) {
      if (at >= postureSize) continue;
      const float offset = joint->offset()[type - SkChannel::XPos];
      // A key of 7 on a joint whose offset is 5 becomes 2, the distance from the rest position.
      for (int i = 0; i < motion.frames(); i++) motion.posture(i)[at] -= offset;
    } else if (type == SkChannel::Quat) {
      if (at + 3 >= postureSize) continue;
      // The inverse stands on the left, so the pre-rotation times the stored value gives the
      // file's rotation back. A key equal to the pre-rotation becomes the identity.
      const GmQuat inverse = (joint->quat() ? joint->quat()->prerot() : GmQuat()).inverse();
      for (int i = 0; i < motion.frames(); i++) {
        float* v = motion.posture(i);
        const GmQuat q = inverse * GmQuat(v + at);
        v[at] = q.w;
        v[at + 1] = q.x;
        v[at + 2] = q.y;
        v[at + 3] = q.z;
      }
    }
  }
}
