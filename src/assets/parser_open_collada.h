#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
class DOMNode;
XERCES_CPP_NAMESPACE_END

class AvXmlDocument;
class GmModel;
class GmVec;
class SkChannelArray;
class SkinWeight;
struct GmMaterial;
class SkJoint;
class SkMotion;
class SkSkeleton;

// Reads skeletons and motions from COLLADA (.dae) documents. Static operations only; nothing
// is kept between calls. Every walk over the document is iterative, so nesting of any depth
// reads in bounded stack.
class AVATERA_API ParserOpenCOLLADA {
 public:
  using DOMElement = XERCES_CPP_NAMESPACE::DOMElement;
  using DOMNode = XERCES_CPP_NAMESPACE::DOMNode;

  // bind_material symbol -> material id (the instance_material target without its "#").
  using MaterialMap = std::map<std::string, std::string>;
  // Joint name -> sid of the matrix element of its node: exporters animate "<id>/transform"
  // where the node's matrix has the sid "transform", so channels naming that sid are matrices.
  using MatrixSids = std::map<std::string, std::string>;

  // A motion holds frames x floats per frame; more than this is refused, since a small file of
  // many joints and many keys would otherwise ask for memory growing with its square.
  static constexpr size_t kMaxMotionFloats = size_t(1) << 26;

  // Image id -> image file as written; effect id -> id of the material instantiating it;
  // material name -> texture file name (no directory part).
  using ImageMap = std::map<std::string, std::string>;
  using EffectMap = std::map<std::string, std::string>;
  using TextureMap = std::map<std::string, std::string>;
  // Source id -> its vectors (stride numbers each, the first three kept).
  using SourceTable = std::map<std::string, std::vector<GmVec>>;
  // Morph key (base mesh name + "-morph") -> the target meshes, then the base mesh.
  using MorphTargets = std::map<std::string, std::vector<std::string>>;

  // Names the motion after the file's base name and the skeleton after its file name, reads
  // the joints of library_visual_scenes (readSkeleton) and the animations of
  // library_animations (readMotion). True when the document has library_visual_scenes; false
  // with a log line on any failure.
  static bool parse(SkMotion& motion, SkSkeleton& skeleton, const std::string& fileName,
                    float scale, bool readSkeleton, bool readMotion);
  // The same over a document in memory; fileName names the motion and skeleton.
  static bool parseMemory(SkMotion& motion, SkSkeleton& skeleton, const char* data, size_t size,
                          const std::string& fileName, float scale, bool readSkeleton,
                          bool readMotion);

  // Parses the file and returns the first element of that name within depthLimit levels of the
  // document node. The document goes to the caller in document, which keeps the element alive.
  static DOMElement* getNode(const std::string& name, const std::string& fileName, int depthLimit,
                             std::unique_ptr<AvXmlDocument>& document);
  // The first element of that name among node and the nodes at most depthLimit levels below it
  // (no limit when negative), in document order.
  static DOMElement* getNode(const std::string& name, const DOMNode* node, int depthLimit);
  static DOMElement* getNode(const std::string& name, const DOMNode* node);
  // Appends every element of that name among node and its descendants, in document order.
  static void collectNodes(const std::string& name, const DOMNode* node,
                           std::vector<DOMElement*>& nodes);
  static std::string getAttributeText(const DOMElement* element, const std::string& name);

  // Every visual_scene child of library. orderCode gets the rotation order of the last JOINT
  // node read (321 when none); matrixSids, when given, the sid of each joint's matrix.
  static void parseLibraryVisualScenes(const DOMElement* library, SkMotion& motion,
                                       SkSkeleton& skeleton, float scale, int& orderCode,
                                       MaterialMap& materials, MatrixSids* matrixSids = nullptr);
  // The "node" children of element and everything below them; joints hang under parent (the
  // last joint made when null).
  static void parseVisualSceneNode(const DOMElement* element, SkSkeleton& skeleton,
                                   SkMotion& motion, float scale, int& orderCode,
                                   MaterialMap& materials, SkJoint* parent,
                                   MatrixSids* matrixSids = nullptr);
  // The Euler order code of the axis letters in file order ("Z", "Y", "X" -> 123); -1 for an
  // empty, repeated, longer or unknown list.
  static int getRotationOrderCode(const std::vector<std::string>& axes);

  // Fills motion with the skeleton's channels and the animations' keys, then fits it to the
  // skeleton. False, with a log line, when a channel or sampler input names no source (the
  // motion keeps its channels and no frames) or when the motion would be too large.
  static bool parseLibraryAnimations(const DOMElement* library, SkMotion& motion,
                                     SkSkeleton& skeleton, float scale, int orderCode, bool zUp,
                                     const MatrixSids* matrixSids = nullptr);
  // Index in a posture of the first float that the element sid writes for the joint, or -1.
  static int getChannelFloatIndex(const std::string& elementSid, SkChannelArray& channels,
                                  const std::string& jointName);

  // Makes the motion's values relative to the skeleton's joints: positions less the offsets,
  // rotations conj(pre-rotation) x value, over the given channels (the motion's own by
  // default). Channels of joints the skeleton lacks are left alone.
  static void adjustMotionToSkeleton(SkMotion& motion, SkSkeleton& skeleton);
  static void adjustMotionToSkeleton(SkMotion& motion, SkChannelArray& channels,
                                     SkSkeleton& skeleton);

  // Every "image" child of library: id -> the text of its first init_from. A repeated id is
  // logged and keeps its first file.
  static void parseLibraryImages(const DOMElement* library, ImageMap& images);
  // Every "material" child of library: the effect its instance_effect names -> the material's
  // id. An effect already taken is logged and keeps its first material.
  static void parseLibraryMaterials(const DOMElement* library, EffectMap& effects);
  // One material per "effect" child of library, in document order, named after the material
  // instantiating it (empty when none); its textures go into the three maps by material name.
  static void parseLibraryEffects(const DOMElement* library, ImageMap& images, EffectMap& effects,
                                  std::vector<GmMaterial>& materials,
                                  std::vector<std::string>& materialNames, TextureMap& diffuse,
                                  TextureMap& normal, TextureMap& specular);
  // One model per "geometry" child of library, from its mesh's triangles and polylists, with
  // every material and texture map; its textures are loaded from beside fileName. The models
  // are appended to models unreferenced: the caller takes them over.
  static void parseLibraryGeometries(const DOMElement* library,
                                     const std::vector<std::string>& materialNames,
                                     const std::string& fileName,
                                     const std::vector<GmMaterial>& materials,
                                     const MaterialMap& bindings, const TextureMap& diffuse,
                                     const TextureMap& normal, const TextureMap& specular,
                                     std::vector<GmModel*>& models);
  // The source "#id" of the table into the model's vertices (POSITION), normals (NORMAL) or
  // texture coordinates (TEXCOORD), when the model has none of that kind yet.
  static void assignModelSource(GmModel& model, const std::string& semantic,
                                const std::string& source, const SourceTable& sources);
  // What a mesh loader reads of a parsed document, in its order: the material bindings of the
  // visual scenes, the images, materials and effects, then the geometries' models (appended,
  // unreferenced). False, with a log line, when the document has no library_geometries.
  static bool parseModels(const DOMNode* document, const std::string& fileName, std::vector<GmModel*>& models);
  // Every skin controller of library as a new binding appended to skins (the caller owns
  // them), joint names stripped of prefix and resolved against skeleton (when given); every
  // morph controller as an entry of morphs, unless its key is there already. The bindings'
  // joints are left for the caller to fill.
  static void parseLibraryControllers(const DOMElement* library, SkSkeleton* skeleton,
                                      float scale, const std::string& prefix,
                                      std::vector<SkinWeight*>& skins, MorphTargets& morphs);

 private:
  static bool parseDocument(AvXmlDocument& document, SkMotion& motion, SkSkeleton& skeleton,
                            float scale, bool readSkeleton, bool readMotion);
};
