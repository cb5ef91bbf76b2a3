// The COLLADA readers of what a character's body is made of: images, materials and effects,
// geometry, and the skin and morph controllers binding it to a skeleton.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <unordered_map>

#include <xercesc/dom/DOM.hpp>

#include "assets/av_xml_document.h"
#include "assets/parser_open_collada.h"
#include "assets/sk_skin_weight.h"
#include "gm/gm_mat.h"
#include "gm/gm_material.h"
#include "gm/gm_model.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "skeleton/av_motion.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

using namespace XERCES_CPP_NAMESPACE;

namespace {

// Element names as UTF-16 literals, the character type Xerces uses, so a node can be compared with
// them without first converting its name to UTF-8.
constexpr XMLCh kAccessor[] = u"accessor";
constexpr XMLCh kAmbient[] = u"ambient";
constexpr XMLCh kBindShapeMatrix[] = u"bind_shape_matrix";
constexpr XMLCh kBump[] = u"bump";
constexpr XMLCh kColor[] = u"color";
constexpr XMLCh kDiffuse[] = u"diffuse";
constexpr XMLCh kEffect[] = u"effect";
constexpr XMLCh kEmission[] = u"emission";
constexpr XMLCh kFloatArray[] = u"float_array";
constexpr XMLCh kGeometry[] = u"geometry";
constexpr XMLCh kIdrefArray[] = u"IDREF_array";
constexpr XMLCh kImage[] = u"image";
constexpr XMLCh kInitFrom[] = u"init_from";
constexpr XMLCh kInput[] = u"input";
constexpr XMLCh kInstanceEffect[] = u"instance_effect";
constexpr XMLCh kMaterial[] = u"material";
constexpr XMLCh kMesh[] = u"mesh";
constexpr XMLCh kMorph[] = u"morph";
constexpr XMLCh kNameArray[] = u"Name_array";
constexpr XMLCh kP[] = u"p";
constexpr XMLCh kPolylist[] = u"polylist";
constexpr XMLCh kSkin[] = u"skin";
constexpr XMLCh kSource[] = u"source";
constexpr XMLCh kSpecularLevel[] = u"specularLevel";
constexpr XMLCh kTexture[] = u"texture";
constexpr XMLCh kTransparent[] = u"transparent";
constexpr XMLCh kTriangles[] = u"triangles";
constexpr XMLCh kV[] = u"v";
constexpr XMLCh kVcount[] = u"vcount";
constexpr XMLCh kVertexWeights[] = u"vertex_weights";
constexpr XMLCh kVertices[] = u"vertices";

// Attribute names are kept apart from element names even where the text is the same, as with
// "material", "source" and "texture".
constexpr XMLCh kAttrCount[] = u"count";
constexpr XMLCh kAttrId[] = u"id";
constexpr XMLCh kAttrMaterial[] = u"material";
constexpr XMLCh kAttrOffset[] = u"offset";
constexpr XMLCh kAttrOpaque[] = u"opaque";
constexpr XMLCh kAttrSemantic[] = u"semantic";
constexpr XMLCh kAttrSource[] = u"source";
constexpr XMLCh kAttrStride[] = u"stride";
constexpr XMLCh kAttrTexture[] = u"texture";
constexpr XMLCh kAttrUrl[] = u"url";

DOMElement* firstChildElement(const DOMNode* node) { return avXmlFirstChildElement(node); }
DOMElement* nextSiblingElement(const DOMNode* node) { return avXmlNextSiblingElement(node); }

std::string lowered(std::string text) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which the
  // bytes of non-ASCII UTF-8 text would be where char is signed.
  for (char& c : text) c = char(std::tolower((unsigned char)c));
  return text;
}

// The text without its first character (the "#" of a reference); empty for empty text.
std::string withoutFirst(const std::string& text) { return text.empty() ? text : text.substr(1); }

// The file name without any directory part.
std::string baseFileName(const std::string& path) {
  // Both separators are searched, so "C:\maps/skin.png" gives "skin.png" on every platform. A path
  // ending in a separator gives an empty name.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The element's text without the blanks and newlines around it (pretty-printed files have them).
std::string trimmedText(const DOMElement* element, std::string& scratch) {
  avXmlUtf8Text(element, scratch);
  const size_t begin = scratch.find_first_not_of(" \t\r\n");
  // Blank text has to return here, because begin would be npos and the length computed below would
  // be meaningless.
  if (begin == std::string::npos) return std::string();
  return scratch.substr(begin, scratch.find_last_not_of(" \t\r\n") - begin + 1);
}

// The colour of the first color element inside element, when it has at least three numbers;
// alpha is the fourth number only when there are exactly four.
bool readColor(const DOMElement* element, GmColor& color, std::vector<float>& numbers, std::string& scratch) {
  const DOMElement* c = element ? avXmlFindElement(element, kColor) : nullptr;
  if (!c) return false;
  numbers.clear();
  // Up to five numbers are requested, not four, so that a longer list can be told from one of
  // exactly four. With five numbers the size test fails and alpha becomes 1.
  avXmlReadNumbers(c, numbers, 5, scratch);
  if (numbers.size() < 3) return false;
  const float alpha = numbers.size() == 4 ? numbers[3] : 1.0f;
  color.set(numbers[0], numbers[1], numbers[2], alpha);
  return true;
}

// The texture reference of the first texture element inside slot; empty when none.
bool textureReference(const DOMElement* effect, const XMLCh* slotName, std::string& reference) {
  const DOMElement* slot = avXmlFindElement(effect, slotName);
  const DOMElement* texture = slot ? avXmlFindElement(slot, kTexture) : nullptr;
  reference = texture ? avXmlAttribute(texture, kAttrTexture) : std::string();
  return texture != nullptr;
}

// A matrix of the file's column-vector convention, in ours, its translation scaled.
GmMat fileMatrix(const float* numbers, size_t count, float scale) {
  GmMat m;
  m.identity();
  for (size_t i = 0; i < count && i < 16; i++) m.e[i] = numbers[i];
  m.transpose();
  m.e[12] *= scale;
  m.e[13] *= scale;
  m.e[14] *= scale;
  return m;
}

// What the index at one offset of a primitive's index list refers to. Indices marked kOther are
// still consumed, to keep the reading position right, but then discarded.
enum Semantic : unsigned char { kOther, kVertex, kTexcoord, kNormal };

// POSITION is deliberately absent from the cases: positions are reached through the VERTEX input,
// which stands for everything the vertices element groups together.
Semantic semanticCode(const std::string& s) {
  if (s == "VERTEX") return kVertex;
  if (s == "TEXCOORD") return kTexcoord;
  if (s == "NORMAL") return kNormal;
  return kOther;
}

// What one call of the geometry reader keeps across its geometries.
struct GeometryState {
  // Filled by readSource and looked up by assignModelSource, so a source has to be read before any
  // input refers to it.
  ParserOpenCOLLADA::SourceTable sources;
  // These two flags describe the vertices element read last. They tell readPrimitives which lists
  // a VERTEX index points into.
  bool verticesHavePosition = false;
  bool verticesHaveNormal = false;
  // The vectors and the string below are work buffers, cleared before each use. They live here so
  // that their memory is reused from one primitive to the next.
  std::vector<float> numbers;
  std::vector<int> indices;
  std::vector<int> counts;
  std::vector<int> positions, normals, texcoords;
  std::string scratch;
  // Lower-cased material name -> its first index.
  std::unordered_map<std::string, int> materialIndex;
};

// Turns a flat float array into a list of vectors stored under the source's id. With a stride of
// 3, seven numbers make two elements. A stride of 2 leaves z at 0, and with a stride above 3 the
// extra numbers of each element are skipped.
void readSource(const DOMElement* source, GeometryState& st) {
  const DOMElement* array = avXmlFindElement(source, kFloatArray);
  if (!array) return;  // nothing to read
  const DOMElement* accessor = avXmlFindElement(source, kAccessor);
  // A stride below 1 (or none) reads as 1, so every element consumes numbers.
  double strideValue = accessor ? double(avXmlAtof(avXmlAttribute(accessor, kAttrStride))) : 1.0;
  // Written as a negated comparison so that NaN, for which every comparison is false, also becomes
  // 1.
  if (!(strideValue >= 1.0)) strideValue = 1.0;
  // The bound is tested while the value is still a double, because converting a floating-point
  // number too large for the integer type is undefined behaviour.
  const size_t stride = strideValue >= double(INT_MAX) ? size_t(INT_MAX) : size_t(strideValue);
  st.numbers.clear();
  avXmlReadNumbers(array, st.numbers, SIZE_MAX, st.scratch);
  std::vector<GmVec>& list = st.sources[avXmlAttribute(source, kAttrId)];
  // A source whose id was already used replaces the earlier list instead of extending it, so
  // indices keep counting from the start of the new source.
  list.clear();
  // An incomplete last element is dropped.
  const size_t elements = st.numbers.size() / stride;
  list.reserve(elements);
  for (size_t i = 0; i < elements; i++) {
    const float* n = st.numbers.data() + i * stride;
    list.emplace_back(n[0], stride > 1 ? n[1] : 0.0f, stride > 2 ? n[2] : 0.0f);
  }
}

// Appends the triangles of one triangles or polylist element to the model. The children are
// scanned first, for the input layout and the polygon sizes. Only then is the index list read,
// since splitting it needs the number of indices per corner. Larger polygons are cut into triangle
// fans.
void readPrimitives(const DOMElement* element, GmModel& model, const ParserOpenCOLLADA::MaterialMap& bindings,
                    GeometryState& st) {
  // A negative count becomes 0 here, which keeps the later conversions to size_t from turning it
  // into a huge number.
  const int count = std::max(0, avXmlAtoi(avXmlAttribute(element, kAttrCount)));
  std::string material = avXmlAttribute(element, kAttrMaterial);
  // The attribute holds a symbol that the visual scene may bind to a real material; an unbound
  // symbol is taken as the material name itself. The lookup then ignores case, and a name without
  // a match gives index -1.
  auto bound = bindings.find(material);
  if (bound != bindings.end()) material = bound->second;
  auto found = st.materialIndex.find(lowered(material));
  const int materialIndex = found == st.materialIndex.end() ? -1 : found->second;

  // Maps each offset to the semantic that owns it. The first input at an offset takes it.
  std::map<int, std::string> table;
  // Starting from 0 means at least one index per corner, even without inputs. The wide type lets
  // the later "+ 1" work for an offset of INT_MAX.
  long long largest = 0;
  bool haveCounts = false;
  st.counts.clear();
  for (DOMElement* c = firstChildElement(element); c; c = nextSiblingElement(c)) {
    if (avXmlNameIs(c, kInput)) {
      const std::string semantic = avXmlAttribute(c, kAttrSemantic);
      const int offset = avXmlAtoi(avXmlAttribute(c, kAttrOffset));
      largest = std::max(largest, (long long)offset);
      if (!table.count(offset)) {
        ParserOpenCOLLADA::assignModelSource(model, semantic, avXmlAttribute(c, kAttrSource), st.sources);
        bool taken = false;
        // Only the first input of a semantic is used. With TEXCOORD at offsets 2 and 3, offset 3
        // is stored as "null", which semanticCode turns into kOther, so the second set does not
        // add a second index per corner.
        for (const auto& entry : table) taken = taken || entry.second == semantic;
        table[offset] = taken ? "null" : semantic;
      } else if (semanticCode(semantic) != kOther) {
        LOG("ParserOpenCOLLADA::parseLibraryGeometries ERR: file not correct.");
      }
    } else if (avXmlNameIs(c, kVcount)) {
      haveCounts = true;
      st.counts.clear();
      // No more sizes are read than the declared polygon count, and if there are several vcount
      // elements the last one counts.
      avXmlReadInts(c, st.counts, size_t(count), st.scratch);
    }
  }
  const DOMElement* p = avXmlFindElement(element, kP);
  // Without an index list this stays empty, and the loop below stops at the first polygon that has
  // corners.
  st.indices.clear();
  if (p) avXmlReadInts(p, st.indices, SIZE_MAX, st.scratch);
  const long long perVertex = largest + 1;

  // The semantic of each offset; a dense list for the usual few offsets.
  std::vector<Semantic> dense;
  // The dense list is filled once so that the inner loop does a plain array access instead of a
  // map lookup and string comparisons for every index. The limit keeps a huge offset in the file
  // from causing a huge allocation; beyond it the map is searched instead.
  if (perVertex <= 4096) {
    dense.assign(size_t(perVertex), kOther);
    for (const auto& entry : table)
      if (entry.first >= 0 && entry.first < perVertex) dense[size_t(entry.first)] = semanticCode(entry.second);
  }
  auto semanticAt = [&](long long o) -> Semantic {
    if (!dense.empty()) return dense[size_t(o)];
    auto it = table.find(int(o));
    return it == table.end() ? kOther : semanticCode(it->second);
  };

  // With sizes given, the shorter of the declared count and the list read decides. Without them
  // every polygon is taken to have three corners.
  const size_t polygons = haveCounts ? std::min(size_t(count), st.counts.size()) : size_t(count);
  const size_t available = st.indices.size();
  size_t next = 0;
  for (size_t f = 0; f < polygons; f++) {
    // A negative size is treated as 0. The test that follows divides nothing and cannot overflow:
    // both factors are at most about 2^31, so the product fits in 64 bits. Because next moves only
    // over indices checked this way, available - next cannot wrap round.
    const long long corners = haveCounts ? std::max(0, st.counts[f]) : 3;
    // A polygon the index list cannot complete is dropped, and so is the rest.
    if (perVertex > 0 && (unsigned long long)corners * (unsigned long long)perVertex > available - next) break;
    st.positions.clear();
    st.normals.clear();
    st.texcoords.clear();
    for (long long v = 0; v < corners; v++) {
      // One corner takes perVertex consecutive indices. With VERTEX at 0, NORMAL at 1 and TEXCOORD
      // at 2, the run "4 0 7" means position 4, normal 0 and texture coordinate 7.
      for (long long o = 0; o < perVertex; o++) {
        const int index = st.indices[next++];
        switch (semanticAt(o)) {
          case kVertex:
            if (st.verticesHavePosition) st.positions.push_back(index);
            // When the vertices element also groups normals, the vertex index selects both
            // position and normal.
            if (st.verticesHaveNormal) st.normals.push_back(index);
            break;
          case kTexcoord:
            st.texcoords.push_back(index);
            break;
          case kNormal:
            // A separate normal input counts only if the vertices element brought no normals;
            // otherwise each corner would add two entries and the list would no longer line up
            // with the positions.
            if (!st.verticesHaveNormal) st.normals.push_back(index);
            break;
          case kOther:
            break;
        }
      }
    }
    // Cuts the polygon into a fan around its first corner: a quad a, b, c, d gives (a, b, c) and
    // (a, c, d). Fewer than three positions give no face. Each face adds one entry to all four
    // face lists, which keeps them parallel.
    for (size_t i = 2; i < st.positions.size(); i++) {
      model.faces.emplace_back(st.positions[0], st.positions[i - 1], st.positions[i]);
      model.face_materials.push_back(materialIndex);
      if (st.texcoords.size() > i) {
        model.face_texcoords.emplace_back(st.texcoords[0], st.texcoords[i - 1], st.texcoords[i]);
      } else {
        model.face_texcoords.emplace_back(0, 0, 0);
      }
      if (st.normals.size() > i) {
        model.face_normals.emplace_back(st.normals[0], st.normals[i - 1], st.normals[i]);
      } else {
        model.face_normals.emplace_back(0, 1, 0);
      }
    }
  }
}

}  // namespace

void ParserOpenCOLLADA::parseLibraryImages(const DOMElement* library, ImageMap& images) {
  std::string scratch;
  for (DOMElement* c = firstChildElement(library); c; c = nextSiblingElement(c)) {
    if (!avXmlNameIs(c, kImage)) continue;
    const DOMElement* init = avXmlFindElement(c, kInitFrom);
    if (!init) continue;
    const std::string id = avXmlAttribute(c, kAttrId);
    // emplace does not overwrite, so the first image with an id is kept and a later one is only
    // logged.
    if (!images.emplace(id, trimmedText(init, scratch)).second) {
      LOG("ParserOpenCOLLADA::parseLibraryImages ERR: two image files mapped to same image id %s", id.c_str());
    }
  }
}

// Builds the reverse of what the file states: materials name their effect, but parseLibraryEffects
// needs the material's name when it meets an effect. If several materials share an effect, the
// first keeps it.
void ParserOpenCOLLADA::parseLibraryMaterials(const DOMElement* library, EffectMap& effects) {
  for (DOMElement* c = firstChildElement(library); c; c = nextSiblingElement(c)) {
    if (!avXmlNameIs(c, kMaterial)) continue;
    const std::string id = avXmlAttribute(c, kAttrId);
    const DOMElement* instance = avXmlFindElement(c, kInstanceEffect);
    const std::string url = instance ? avXmlAttribute(instance, kAttrUrl) : std::string();
    // An empty url is skipped before substr(1), which would throw on an empty string.
    if (url.empty()) continue;
    if (!effects.emplace(url.substr(1), id).second) {
      LOG("ParserOpenCOLLADA::parseLibraryMaterials ERR: two effects mapped to material %s", id.c_str());
    }
  }
}

// Adds one material per effect, with materials and materialNames kept parallel, and files the
// texture names under the material name. It needs the maps filled by parseLibraryImages and
// parseLibraryMaterials, so both have to run first.
void ParserOpenCOLLADA::parseLibraryEffects(const DOMElement* library, ImageMap& images, EffectMap& effects,
                                            std::vector<GmMaterial>& materials,
                                            std::vector<std::string>& materialNames, TextureMap& diffuse,
                                            TextureMap& normal, TextureMap& specular) {
  std::vector<DOMElement*> inits;
  std::vector<float> numbers;
  std::string scratch;
  for (DOMElement* effect = firstChildElement(library); effect; effect = nextSiblingElement(effect)) {
    if (!avXmlNameIs(effect, kEffect)) continue;
    // Indexing the map gives an empty name, and adds an entry, for an effect that no material
    // refers to.
    const std::string name = effects[avXmlAttribute(effect, kAttrId)];
    materials.emplace_back();
    materialNames.push_back(name);
    // This reference is valid only until the next emplace_back on materials, so nothing in the
    // rest of the loop body may add another material.
    GmMaterial& m = materials.back();

    inits.clear();
    avXmlCollectElements(effect, kInitFrom, inits);
    std::string diffuseRef, bumpRef, specularRef;
    textureReference(effect, kDiffuse, diffuseRef);
    const bool bumped = textureReference(effect, kBump, bumpRef);
    const bool specularMapped = textureReference(effect, kSpecularLevel, specularRef);
    // Effects without a bump or specular map keep the specular colour and shininess GmMaterial
    // starts with.
    if (bumped || specularMapped) {
      m.specular.set(0.1f, 0.1f, 0.1f, 1.0f);
      m.shininess = 20;
    }
    // Each image is tested against the diffuse, bump and specular references in that order and
    // filed under the first that matches. If two images match the same slot, the later one
    // replaces the earlier.
    for (const DOMElement* init : inits) {
      const std::string id = trimmedText(init, scratch);
      auto image = images.find(id);
      // Directory parts are dropped here; parseLibraryGeometries hands the loader a search path
      // taken from the model file's own name.
      const std::string file = baseFileName(image == images.end() ? std::string() : image->second);
      // Substring matches stand in for following sampler -> surface -> image: a reference such
      // as file1-sampler contains the image id file1.
      if (diffuseRef.find(id) != std::string::npos) {
        diffuse[name] = file;
      } else if (bumpRef.find(id) != std::string::npos) {
        normal[name] = file;
      } else if (specularRef.find(id) != std::string::npos) {
        specular[name] = file;
      }
    }
    // A missing emission or ambient element arrives as null, which readColor accepts, leaving the
    // material's colour as it was.
    readColor(avXmlFindElement(effect, kEmission), m.emission, numbers, scratch);
    readColor(avXmlFindElement(effect, kAmbient), m.ambient, numbers, scratch);
    if (const DOMElement* transparent = avXmlFindElement(effect, kTransparent)) {
      // Opaque unless the RGB_ZERO mode gives a colour, where a brighter colour means more
      // transparency. The colour (0.5, 0, 0) has norm 0.5, so transparency is 0.5 and alpha
      // becomes 127, as 127.5 is cut to a whole number. Despite its name, 1 means fully opaque.
      float transparency = 1.0f;
      const DOMElement* color = avXmlFindElement(transparent, kColor);
      if (avXmlAttribute(transparent, kAttrOpaque) == "RGB_ZERO" && color) {
        numbers.clear();
        avXmlReadNumbers(color, numbers, 3, scratch);
        const GmVec rgb = numbers.size() < 3 ? GmVec(0, 0, 0) : GmVec(numbers[0], numbers[1], numbers[2]);
        // Clamped: a bright colour would otherwise wrap round to a nearly opaque alpha.
        transparency = std::min(1.0f, std::max(0.0f, 1.0f - rgb.norm()));
      }
      m.diffuse.a = (unsigned char)int(transparency * 255.0f);
    }
  }
}

// Copies a named source into the matching model list, but only while that list is empty. Several
// primitives naming the same source therefore do not append it twice, which would leave duplicate
// data behind the indices. References without a leading "#", unknown ids and other semantics,
// VERTEX among them, change nothing.
void ParserOpenCOLLADA::assignModelSource(GmModel& model, const std::string& semantic, const std::string& source,
                                          const SourceTable& sources) {
  if (source.empty() || source[0] != '#') return;
  auto found = sources.find(source.substr(1));
  if (found == sources.end()) return;
  const std::vector<GmVec>& list = found->second;
  if (semantic == "POSITION" && model.vertices.empty()) {
    model.vertices.insert(model.vertices.end(), list.begin(), list.end());
  } else if (semantic == "NORMAL" && model.normals.empty()) {
    model.normals.insert(model.normals.end(), list.begin(), list.end());
  } else if (semantic == "TEXCOORD" && model.texcoords.empty()) {
    model.texcoords.reserve(list.size());
    // Only the first two components are kept, so a third texture coordinate in the file is
    // ignored.
    for (const GmVec& v : list) model.texcoords.emplace_back(v.x, v.y);
  }
}

// Builds one model per geometry that has a mesh and appends it to models, handing it over to the
// caller. The mesh's children are handled in a single pass in document order, so sources have to
// come before the vertices element, and both before the primitives that use them.
void ParserOpenCOLLADA::parseLibraryGeometries(const DOMElement* library, const std::vector<std::string>& materialNames,
                                               const std::string& fileName, const std::vector<GmMaterial>& materials,
                                               const MaterialMap& bindings, const TextureMap& diffuse,
                                               const TextureMap& normal, const TextureMap& specular,
                                               std::vector<GmModel*>& models) {
  GeometryState st;
  // emplace keeps the first index when two names differ only in case, so such names resolve to the
  // earlier material.
  for (size_t i = 0; i < materialNames.size(); i++) st.materialIndex.emplace(lowered(materialNames[i]), int(i));
  const size_t slash = fileName.find_last_of("/\\");
  const std::vector<std::string> paths = {slash == std::string::npos ? fileName : fileName.substr(0, slash + 1)};

  for (DOMElement* geometry = firstChildElement(library); geometry; geometry = nextSiblingElement(geometry)) {
    if (!avXmlNameIs(geometry, kGeometry)) continue;
    const DOMElement* mesh = avXmlFindElement(geometry, kMesh);
    if (!mesh) continue;
    auto* model = new GmModel;
    model->name = avXmlAttribute(geometry, kAttrId);
    for (DOMElement* c = firstChildElement(mesh); c; c = nextSiblingElement(c)) {
      if (avXmlNameIs(c, kSource)) {
        readSource(c, st);
      } else if (avXmlNameIs(c, kVertices)) {
        // Both flags start afresh, so normals grouped by an earlier vertices element do not affect
        // the primitives that follow this one.
        st.verticesHavePosition = st.verticesHaveNormal = false;
        for (DOMElement* input = firstChildElement(c); input; input = nextSiblingElement(input)) {
          if (!avXmlNameIs(input, kInput)) continue;
          const std::string semantic = avXmlAttribute(input, kAttrSemantic);
          st.verticesHavePosition = st.verticesHavePosition || semantic == "POSITION";
          st.verticesHaveNormal = st.verticesHaveNormal || semantic == "NORMAL";
          assignModelSource(*model, semantic, avXmlAttribute(input, kAttrSource), st.sources);
        }
      } else if (avXmlNameIs(c, kTriangles) || avXmlNameIs(c, kPolylist)) {
        readPrimitives(c, *model, bindings, st);
      }
    }
    // Each model gets full copies of the tables, whichever materials its faces use. They have to
    // be in place before the clean-up calls below, which work on the model's own material list.
    model->diffuse_textures = diffuse;
    model->normal_textures = normal;
    model->specular_textures = specular;
    model->materials = materials;
    model->material_names = materialNames;
    // Kept aside because the name is put back if it is empty after the three calls that follow.
    const std::string name = model->name;
    model->validate();
    model->remove_redundant_materials();
    model->compress();
    if (model->name.empty()) model->name = name;
    models.push_back(model);

    // Loops over the model's own materials, not the argument, since the list may differ after the
    // clean-up. The second argument of load_texture tells the maps apart: 0 for diffuse, 1 for
    // normal and 2 for specular.
    for (size_t i = 0; i < model->materials.size(); i++) {
      const std::string& material = model->material_name(int(i));
      auto d = model->diffuse_textures.find(material);
      if (d != model->diffuse_textures.end()) GmModel::load_texture(d->second, 0, paths);
      auto n = model->normal_textures.find(material);
      if (n != model->normal_textures.end()) GmModel::load_texture(n->second, 1, paths);
      auto s = model->specular_textures.find(material);
      if (s != model->specular_textures.end()) {
        LOG("Load specular map = %s", s->second.c_str());
        GmModel::load_texture(s->second, 2, paths);
      }
    }
  }
}

// Runs the readers in the order their results depend on each other: scene bindings, images,
// materials, effects and finally geometries. Only a missing geometry library makes it fail. Any
// other absent library leaves its tables empty, and the meshes are still read.
bool ParserOpenCOLLADA::parseModels(const DOMNode* root, const std::string& fileName, std::vector<GmModel*>& models) {
  DOMElement* geometries = getNode("library_geometries", root, 2);
  if (!geometries) {
    LOG("Could not load mesh from file '%s'", fileName.c_str());
    return false;
  }
  MaterialMap bindings;
  if (DOMElement* scenes = getNode("library_visual_scenes", root, 2)) {
    // Read only for the bindings: the joints go into a skeleton of no use.
    auto* scratch = new SkSkeleton;
    // This reference is held for the whole scene read and given back by the unref below.
    scratch->ref();
    {
      // The inner braces destroy the motion before the skeleton is released, so the motion cannot
      // outlive the joints read along with it.
      AvMotion motion;
      int order = 321;
      parseLibraryVisualScenes(scenes, motion, *scratch, 1.0f, order, bindings);
    }
    scratch->unref();
  } else {
    LOG("rvc_character_load_mesh ERR: .dae file doesn't contain correct geometry information.");
  }
  ImageMap images;
  EffectMap effects;
  std::vector<GmMaterial> materials;
  std::vector<std::string> names;
  TextureMap diffuse, normal, specular;
  if (DOMElement* l = getNode("library_images", root, 2)) parseLibraryImages(l, images);
  if (DOMElement* l = getNode("library_materials", root, 2)) parseLibraryMaterials(l, effects);
  if (DOMElement* l = getNode("library_effects", root, 2))
    parseLibraryEffects(l, images, effects, materials, names, diffuse, normal, specular);
  parseLibraryGeometries(geometries, names, fileName, materials, bindings, diffuse, normal, specular, models);
  return true;
}

// Reads skins into new SkinWeight objects, handed over through skins, and morphs into lists of
// mesh ids. Joint and weight data stay indexed as in the file, so the order of every list has to
// be preserved.
void ParserOpenCOLLADA::parseLibraryControllers(const DOMElement* library, SkSkeleton* skeleton, float scale,
                                                const std::string& prefix, std::vector<SkinWeight*>& skins,
                                                MorphTargets& morphs) {
  std::vector<float> numbers;
  std::vector<int> ints;
  std::vector<std::string> tokens;
  std::string scratch;
  for (DOMElement* controller = firstChildElement(library); controller; controller = nextSiblingElement(controller)) {
    // The element name is lowered first, so this comparison accepts any letter case.
    if (lowered(avXmlToUtf8(controller->getNodeName())) != "controller") continue;
    if (!controller->hasAttribute(kAttrId)) continue;
    for (DOMElement* c = firstChildElement(controller); c; c = nextSiblingElement(c)) {
      const std::string source = avXmlAttribute(c, kAttrSource);
      if (avXmlNameIs(c, kSkin)) {
        if (source.empty()) {
          LOG("ParserOpenCOLLADA::parseLibraryControllers: a skin without a source is skipped");
          continue;
        }
        // Allocated only after the source check, so skipping a skin leaves no object behind.
        auto* skin = new SkinWeight;
        skin->sourceMesh = withoutFirst(source);
        for (DOMElement* part = firstChildElement(c); part; part = nextSiblingElement(part)) {
          if (avXmlNameIs(part, kBindShapeMatrix)) {
            numbers.clear();
            avXmlReadNumbers(part, numbers, 16, scratch);
            skin->bindShapeMat = fileMatrix(numbers.data(), numbers.size(), scale);
          } else if (avXmlNameIs(part, kSource)) {
            // The role of a source is told from words in its id, not from the inputs that refer to
            // it. Case does not matter: "Body-Skin-Weights" is read as weights.
            const std::string id = lowered(avXmlAttribute(part, kAttrId));
            const bool joints = id.find("joints") != std::string::npos;
            const bool weights = id.find("weights") != std::string::npos;
            const bool poses = id.find("bind_poses") != std::string::npos || id.find("matrices") != std::string::npos;
            for (DOMElement* array = firstChildElement(part); array; array = nextSiblingElement(array)) {
              if (joints && avXmlNameIs(array, kNameArray)) {
                tokens.clear();
                avXmlReadTokens(array, tokens, scratch);
                for (std::string& name : tokens) {
                  // With the prefix "char_", the joint "char_Hips" is looked up as "Hips"; names
                  // that do not start with the prefix stay whole.
                  if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
                  SkJoint* joint = skeleton ? skeleton->search_joint(name) : nullptr;
                  // A joint that cannot be found, or any joint when there is no skeleton, is kept
                  // under its file name. Leaving it out would shift all later names against
                  // jointIndices.
                  skin->jointNames.push_back(joint ? joint->name() : name);
                }
              }
              if ((weights || poses) && avXmlNameIs(array, kFloatArray)) {
                numbers.clear();
                avXmlReadNumbers(array, numbers, SIZE_MAX, scratch);
                if (weights) skin->weights.insert(skin->weights.end(), numbers.begin(), numbers.end());
                // A final incomplete matrix is dropped.
                if (poses)
                  for (size_t i = 0; i + 16 <= numbers.size(); i += 16)
                    skin->bindPoseMats.push_back(fileMatrix(numbers.data() + i, 16, scale));
              }
            }
          } else if (avXmlNameIs(part, kVertexWeights)) {
            for (DOMElement* list = firstChildElement(part); list; list = nextSiblingElement(list)) {
              if (avXmlNameIs(list, kVcount)) {
                avXmlReadInts(list, skin->influenceCounts, SIZE_MAX, scratch);
              } else if (avXmlNameIs(list, kV)) {
                // The pairs are split into two parallel lists: "0 3 2 5" gives joints 0 and 2 with
                // weights 3 and 5. The second number is a position in skin->weights, not a weight
                // itself. A vertex with a count of 2 in influenceCounts would own both pairs.
                ints.clear();
                avXmlReadInts(list, ints, SIZE_MAX, scratch);
                // The joint index comes first; an unpaired last number is ignored.
                for (size_t i = 0; i + 1 < ints.size(); i += 2) {
                  skin->jointIndices.push_back(ints[i]);
                  skin->weightIndices.push_back(ints[i + 1]);
                }
              }
            }
          }
        }
        skins.push_back(skin);
      } else if (avXmlNameIs(c, kMorph)) {
        if (source.empty()) {
          LOG("ParserOpenCOLLADA::parseLibraryControllers: a morph without a source is skipped");
          continue;
        }
        const std::string base = withoutFirst(source);
        // The entry is named after the base mesh, not the controller's id: a morph of "#Head" is
        // stored as "Head-morph".
        const std::string key = base + "-morph";
        for (DOMElement* part = firstChildElement(c); part; part = nextSiblingElement(part)) {
          if (!avXmlNameIs(part, kSource)) continue;
          for (DOMElement* array = firstChildElement(part); array; array = nextSiblingElement(array)) {
            if (!avXmlNameIs(array, kIdrefArray)) continue;
            tokens.clear();
            avXmlReadTokens(array, tokens, scratch);
            // The base mesh goes last, after the targets in file order, so the final entry of the
            // list is the base and not a target.
            tokens.push_back(base);
            morphs.emplace(key, tokens);
          }
        }
      }
    }
  }
}
