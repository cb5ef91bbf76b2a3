/*
 * Turns an Ogre mesh XML document into models and skin weights, one model per submesh and one skin
 * per bone assignment block, appended to the caller's vectors. The file and memory entry points
 * parse the document, then share one routine that handles the meshes first and the weights second.
 * Both passes number the submeshes in the same way, so the name built from that number pairs a
 * skin with its model. After the meshes, the material files in the mesh's directory are read and
 * their colours and textures given to the models by material name.
 */
#include "assets/parse_ogre.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include <xercesc/dom/DOM.hpp>

#include "assets/av_xml_document.h"
#include "assets/parser_ogre_skeleton.h"
#include "assets/sk_skin_weight.h"
#include "gm/gm_material.h"
#include "gm/gm_model.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"

using namespace XERCES_CPP_NAMESPACE;

namespace {

constexpr XMLCh kBoneAssignments[] = u"boneassignments";
constexpr XMLCh kFace[] = u"face";
constexpr XMLCh kFaces[] = u"faces";
constexpr XMLCh kGeometry[] = u"geometry";
constexpr XMLCh kNormal[] = u"normal";
constexpr XMLCh kPosition[] = u"position";
constexpr XMLCh kSharedGeometry[] = u"sharedgeometry";
constexpr XMLCh kSubmesh[] = u"submesh";
constexpr XMLCh kSubmeshes[] = u"submeshes";
constexpr XMLCh kTexcoord[] = u"texcoord";
constexpr XMLCh kVertex[] = u"vertex";
constexpr XMLCh kVertexBuffer[] = u"vertexbuffer";

constexpr XMLCh kAttrBoneIndex[] = u"boneindex";
constexpr XMLCh kAttrMaterial[] = u"material";
constexpr XMLCh kAttrU[] = u"u";
constexpr XMLCh kAttrUseShared[] = u"usesharedvertices";
constexpr XMLCh kAttrV[] = u"v";
constexpr XMLCh kAttrV1[] = u"v1";
constexpr XMLCh kAttrV2[] = u"v2";
constexpr XMLCh kAttrV3[] = u"v3";
constexpr XMLCh kAttrVertexIndex[] = u"vertexindex";
constexpr XMLCh kAttrWeight[] = u"weight";
constexpr XMLCh kAttrX[] = u"x";
constexpr XMLCh kAttrY[] = u"y";
constexpr XMLCh kAttrZ[] = u"z";

float number(const DOMElement* e, const XMLCh* name) { return avXmlAtof(avXmlAttribute(e, name)); }
int integer(const DOMElement* e, const XMLCh* name) { return avXmlAtoi(avXmlAttribute(e, name)); }

GmVec vec(const DOMElement* e) { return GmVec(number(e, kAttrX), number(e, kAttrY), number(e, kAttrZ)); }

// The geometry a submesh's vertices come from: the mesh's shared geometry when the submesh says
// it uses it (the submesh then has none of its own), else its own.
const DOMElement* geometryOf(const DOMElement* submesh, const DOMElement* mesh) {
  if (avXmlAttribute(submesh, kAttrUseShared) == "true") {
    for (DOMElement* c = avXmlFirstChildElement(mesh); c; c = avXmlNextSiblingElement(c))
      if (avXmlNameIs(c, kSharedGeometry)) return c;
    return nullptr;
  }
  for (DOMElement* c = avXmlFirstChildElement(submesh); c; c = avXmlNextSiblingElement(c))
    if (avXmlNameIs(c, kGeometry)) return c;
  return nullptr;
}

void readGeometry(const DOMElement* geometry, GmModel& model) {
  LOG("parse geometry");
  int j = 0;
  for (DOMNode* b = geometry->getFirstChild(); b; b = b->getNextSibling(), j++) {
    if (!avXmlIsElement(b) || !avXmlNameIs(b, kVertexBuffer)) continue;
    LOG("vertex buffer %d ...", j);
    for (DOMElement* v = avXmlFirstChildElement(b); v; v = avXmlNextSiblingElement(v)) {
      if (!avXmlNameIs(v, kVertex)) continue;
      for (DOMElement* c = avXmlFirstChildElement(v); c; c = avXmlNextSiblingElement(c)) {
        if (avXmlNameIs(c, kPosition)) {
          model.vertices.push_back(vec(c));
        } else if (avXmlNameIs(c, kNormal)) {
          model.normals.push_back(vec(c));
        } else if (avXmlNameIs(c, kTexcoord)) {
          // v is turned over: 0.25 in the file is stored as 0.75.
          model.texcoords.emplace_back(number(c, kAttrU), 1.0f - number(c, kAttrV));
        }
      }
    }
  }
  LOG("parse geometry complete");
}

// Counts the same position elements that readGeometry would append, so the result is the size of
// that geometry's vertex list and bounds the vertex indices.
size_t vertexCount(const DOMElement* geometry) {
  size_t count = 0;
  for (DOMElement* b = avXmlFirstChildElement(geometry); b; b = avXmlNextSiblingElement(b)) {
    if (!avXmlNameIs(b, kVertexBuffer)) continue;
    for (DOMElement* v = avXmlFirstChildElement(b); v; v = avXmlNextSiblingElement(v)) {
      if (!avXmlNameIs(v, kVertex)) continue;
      for (DOMElement* c = avXmlFirstChildElement(v); c; c = avXmlNextSiblingElement(c))
        if (avXmlNameIs(c, kPosition)) count++;
    }
  }
  return count;
}

const DOMElement* submeshesOf(const DOMElement* mesh) {
  for (DOMElement* c = avXmlFirstChildElement(mesh); c; c = avXmlNextSiblingElement(c))
    if (avXmlNameIs(c, kSubmeshes)) return c;
  return nullptr;
}

}  // namespace

bool isFloatToken(const std::string& text) {
  float value = 0.0f;
  return gm_parse_number(text.c_str(), value);
}

bool ParseOgre::readMeshFile(std::vector<SkinWeight*>& skins, std::vector<GmModel*>& models, std::string path,
                             bool readMeshes, bool readSkinWeights) {
  AvXmlDocument document;
  if (!ogreDocumentParsed(document.parseFile(path), document, path, "ParseOgre")) return false;
  return readDocument(document, skins, models, path, readMeshes, readSkinWeights);
}

// No mesh file is opened here; path names the text in messages, and its directory is where the
// material files are looked for.
bool ParseOgre::readMeshMemory(std::vector<SkinWeight*>& skins, std::vector<GmModel*>& models, const char* data,
                               size_t size, const std::string& path, bool readMeshes, bool readSkinWeights) {
  AvXmlDocument document;
  if (!ogreDocumentParsed(document.parseMemory(data, size, path), document, path, "ParseOgre")) return false;
  return readDocument(document, skins, models, path, readMeshes, readSkinWeights);
}

bool ParseOgre::readDocument(AvXmlDocument& document, std::vector<SkinWeight*>& skins, std::vector<GmModel*>& models,
                             const std::string& path, bool readMeshes, bool readSkinWeights) {
  // With both flags off nothing is read and the result is false.
  bool result = false;
  const DOMNode* root = document.document();
  if (readMeshes) {
    const DOMElement* mesh = findElement("mesh", root);
    if (!mesh) {
      if (findElement("library_geometries", root)) {
        LOG("File is a COLLADA file, not an Ogre file. Please use a .dae extension.");
      } else {
        LOG("<mesh> was not found in file %s.", path.c_str());
      }
      return false;
    }
    // models may already hold entries of the caller's; those before first are not validated here.
    const size_t first = models.size();
    result = parseMesh(mesh, models);
    if (result) {
      std::string directory = path;
      // Both separators are brought to one, so "art\hero\hero.xml" gives "art/hero". A bare file
      // name gives an empty directory, which readMaterialDirectory takes as the current one.
      std::replace(directory.begin(), directory.end(), '\\', '/');
      const size_t slash = directory.rfind('/');
      directory = slash == std::string::npos ? std::string() : directory.substr(0, slash);
      result = readMaterialDirectory(models, directory);
    }
    // A model emptied for want of faces keeps its name, which its binding pairs with.
    for (size_t i = first; i < models.size(); i++) {
      const std::string name = models[i]->name;
      models[i]->validate();
      models[i]->name = name;
    }
  }
  if (readSkinWeights) {
    const DOMElement* mesh = findElement("mesh", root);
    if (!mesh) {
      if (findElement("library_controllers", root)) {
        LOG("File is a COLLADA file, not an Ogre file. Please use a .dae extension.");
      } else {
        LOG("<mesh> was not found in file %s. No skinweights will be loaded.", path.c_str());
      }
      return false;
    }
    result = parseSkinWeight(mesh, skins);
  }
  return result;
}

bool ParseOgre::parseMesh(const DOMElement* mesh, std::vector<GmModel*>& models) {
  LOG("ParseOgre::parseMesh");
  const DOMElement* submeshes = submeshesOf(mesh);
  if (!submeshes) return false;
  LOG("Num of submeshes = %d", int(submeshes->getChildNodes()->getLength()));
  // i counts all child nodes, text included: with line breaks between the elements, the submeshes
  // are named submesh1, submesh3 and so on. parseSkinWeight counts in the same way, and changing
  // one alone would break the pairing by name.
  int i = 0;
  for (DOMNode* node = submeshes->getFirstChild(); node; node = node->getNextSibling(), i++) {
    if (!avXmlIsElement(node) || !avXmlNameIs(node, kSubmesh)) continue;
    const auto* submesh = static_cast<const DOMElement*>(node);
    auto* model = new GmModel;
    model->name = "submesh" + std::to_string(i);
    const std::string material = avXmlAttribute(submesh, kAttrMaterial);
    // A submesh without a material gets no name, and readMaterialFile then leaves its model alone.
    if (!material.empty()) model->material_names.push_back(material);
    models.push_back(model);
    LOG("SubMesh %d ... ", i);
    const DOMElement* shared = avXmlAttribute(submesh, kAttrUseShared) == "true" ? geometryOf(submesh, mesh) : nullptr;
    // Each submesh that uses the shared geometry gets its own full copy of it, so the face indices
    // can be taken over unchanged.
    if (shared) readGeometry(shared, *model);
    for (DOMElement* c = avXmlFirstChildElement(submesh); c; c = avXmlNextSiblingElement(c)) {
      if (avXmlNameIs(c, kFaces)) {
        LOG("parse faces");
        for (DOMElement* f = avXmlFirstChildElement(c); f; f = avXmlNextSiblingElement(f)) {
          if (!avXmlNameIs(f, kFace)) continue;
          // One index triple serves positions, normals and texture coordinates alike, because an
          // Ogre vertex holds all three under one number. Material 0 is the single entry that
          // readMaterialFile puts in the model's list.
          const GmModel::Face face(integer(f, kAttrV1), integer(f, kAttrV2), integer(f, kAttrV3));
          model->faces.push_back(face);
          model->face_normals.push_back(face);
          model->face_texcoords.push_back(face);
          model->face_materials.push_back(0);
        }
        LOG("parse faces complete");
      } else if (avXmlNameIs(c, kGeometry) && !shared) {
        readGeometry(c, *model);
      }
    }
  }
  LOG("ParseOgre::parseMesh complete");
  return true;
}

bool ParseOgre::parseSkinWeight(const DOMElement* mesh, std::vector<SkinWeight*>& skins) {
  LOG("ParseOgre::parseSkinWeight");
  const DOMElement* submeshes = submeshesOf(mesh);
  if (!submeshes) return false;
  struct Assignment {
    int vertex, bone;
    float weight;
  };
  std::vector<Assignment> assignments;
  std::vector<int> counts;
  int i = 0;
  for (DOMNode* node = submeshes->getFirstChild(); node; node = node->getNextSibling(), i++) {
    if (!avXmlIsElement(node) || !avXmlNameIs(node, kSubmesh)) continue;
    const auto* submesh = static_cast<const DOMElement*>(node);
    const DOMElement* geometry = geometryOf(submesh, mesh);
    const size_t vertices = geometry ? vertexCount(geometry) : 0;
    for (DOMElement* c = avXmlFirstChildElement(submesh); c; c = avXmlNextSiblingElement(c)) {
      if (!avXmlNameIs(c, kBoneAssignments)) continue;
      auto* skin = new SkinWeight;
      skin->sourceMesh = "submesh" + std::to_string(i);
      skins.push_back(skin);
      assignments.clear();
      for (DOMElement* a = avXmlFirstChildElement(c); a; a = avXmlNextSiblingElement(a)) {
        // Without this, an element with no attributes would read as vertex 0, bone 0, weight 0.
        if (!a->hasAttributes()) continue;
        const int vertex = integer(a, kAttrVertexIndex);
        // The vertex is used as an index into counts further down, so one out of range must end
        // the read here.
        if (vertex < 0 || size_t(vertex) >= vertices) {
          LOG("ERROR: ParseOgre::parseSkinWeight: %s has a bone assignment of vertex %d, which it lacks (%d "
              "vertices).",
              skin->sourceMesh.c_str(), vertex, int(vertices));
          return false;
        }
        assignments.push_back({vertex, integer(a, kAttrBoneIndex), number(a, kAttrWeight)});
      }
      // Grouped by vertex, so that the counts line up with the vertices whatever order the file
      // lists them in; a vertex keeps its assignments in file order.
      std::stable_sort(assignments.begin(), assignments.end(),
                       [](const Assignment& x, const Assignment& y) { return x.vertex < y.vertex; });
      // With three vertices and the pairs (1, bone 0), (0, bone 2), (1, bone 3), sorting gives the
      // vertices 0, 1, 1; counts become 1, 2, 0 and the joints 2, 0, 3. A vertex with no
      // assignment keeps its 0, so the counts stay in step with the vertices.
      counts.assign(vertices, 0);
      for (const Assignment& a : assignments) {
        counts[size_t(a.vertex)]++;
        skin->weightIndices.push_back(int(skin->weights.size()));
        skin->weights.push_back(a.weight);
        skin->jointIndices.push_back(a.bone);
      }
      skin->influenceCounts = counts;
      skin->normalizeWeights();
    }
  }
  LOG("ParseOgre::parseSkinWeight Complete");
  return true;
}

bool ParseOgre::readMaterialDirectory(std::vector<GmModel*>& models, const std::string& directory) {
  const std::string dir = directory.empty() ? std::string(".") : directory;
  std::vector<std::string> files;
  // The error_code forms are used so that a missing or unreadable directory ends the loop and is
  // reported, not thrown.
  std::error_code error;
  std::filesystem::directory_iterator it(dir, error), end;
  for (; !error && it != end; it.increment(error)) {
    // A separate code: an entry whose type cannot be told is skipped and does not end the listing.
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::string name = it->path().filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string extension = name.substr(dot);
    if (extension == ".material" || extension == ".MATERIAL") files.push_back(it->path().string());
  }
  if (error) {
    LOG("ERROR: ParseOgre: cannot list the material directory '%s': %s", dir.c_str(), error.message().c_str());
    return false;
  }
  // Name order, so that which file's definition wins does not depend on the file system.
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) readMaterialFile(models, file, dir + "/");
  return true;
}

void ParseOgre::readMaterialFile(std::vector<GmModel*>& models, const std::string& file,
                                 const std::string& textureDirectory) {
  // Models are grouped by their first material name, since several submeshes may share one. The
  // map also tells which definitions in the file are wanted.
  std::map<std::string, std::vector<size_t>> modelsByMaterial;
  for (size_t i = 0; i < models.size(); i++)
    if (!models[i]->material_names.empty()) modelsByMaterial[models[i]->material_names[0]].push_back(i);
  std::map<std::string, GmMaterial> materials;
  std::map<std::string, std::string> textures;

  // A file that cannot be opened gives no text and so no definitions; named models without a
  // material still get the default below.
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> tokens;
  // Tokens are parted by blanks alone, so a brace is seen only when it stands by itself:
  // "{ambient" would be one token.
  for (size_t p = 0; p < text.size();) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (p < text.size() && blank(text[p])) p++;
    const size_t start = p;
    while (p < text.size() && !blank(text[p])) p++;
    if (p > start) tokens.emplace_back(text, start, p - start);
  }

  // The numbers following k, k moved past them.
  std::vector<float> numbers;
  // k is left on the last number, not after it, because the block loop steps on before it looks:
  // from "ambient 1 0.5 0 }" k ends on "0" and the next token read is "}".
  auto collect = [&](size_t& k) {
    numbers.clear();
    while (k + 1 < tokens.size() && isFloatToken(tokens[k + 1])) numbers.push_back(float(gm_atof(tokens[++k].c_str())));
  };
  const size_t n = tokens.size();
  for (size_t k = 0; k < n; k++) {
    if (tokens[k] != "material" || k + 1 >= n) continue;
    const std::string& name = tokens[++k];
    // A definition that none of the models uses is passed over token by token; the outer loop
    // reacts only to "material".
    if (!modelsByMaterial.count(name)) continue;
    // The entry is made before the block is read, so that a block without colours still counts as
    // defined. A name repeated in one file goes on changing the same entry.
    GmMaterial& m = materials[name];
    // For "{ technique { pass { } } }" with its words between, depth goes 1, 2, 3, 2, 1, 0, and
    // the last brace ends the block.
    int depth = 0;
    // Every look-ahead is checked: a block that never closes ends with the tokens.
    do {
      if (++k >= n) break;
      const std::string& t = tokens[k];
      if (t == "{") {
        depth++;
      } else if (t == "}") {
        depth--;
      } else if (t == "texture") {
        if (k + 1 < n) textures[name] = tokens[++k];
      } else if (t == "ambient" || t == "diffuse") {
        collect(k);
        GmColor& c = t == "ambient" ? m.ambient : m.diffuse;
        // Three numbers set alpha to 1; a count other than three or four leaves the colour as it
        // was.
        if (numbers.size() == 3) c.set(numbers[0], numbers[1], numbers[2], 1.0f);
        if (numbers.size() == 4) c.set(numbers[0], numbers[1], numbers[2], numbers[3]);
      } else if (t == "specular") {
        collect(k);
        // The value is held to int's range first, since converting a float that does not fit the
        // integer type is undefined. 2147483647.0f rounds up to 2147483648, one more than an int
        // holds, hence the step through long long. The byte then keeps the low eight bits: 300
        // becomes 44.
        auto shininess = [](float v) {
          const float held = v < -2147483648.0f ? -2147483648.0f : (v > 2147483647.0f ? 2147483647.0f : v);
          return (unsigned char)(long long)held;
        };
        if (numbers.size() == 3) m.specular.set(numbers[0], numbers[1], numbers[2], 1.0f);
        // Beyond three numbers the last one is the shininess: "1 1 1 32" is a colour with alpha 1
        // and shininess 32. With five, the fourth is alpha.
        if (numbers.size() == 4) {
          m.specular.set(numbers[0], numbers[1], numbers[2], 1.0f);
          m.shininess = shininess(numbers[3]);
        }
        if (numbers.size() == 5) {
          m.specular.set(numbers[0], numbers[1], numbers[2], numbers[3]);
          m.shininess = shininess(numbers[4]);
        }
      }
    } while (depth != 0);
  }

  const std::vector<std::string> searchPaths = {textureDirectory};
  for (const auto& entry : modelsByMaterial) {
    const std::string& name = entry.first;
    auto texture = textures.find(name);
    // Called once per material, however many models share it.
    if (texture != textures.end()) loadMaterialTexture(texture->second, searchPaths);
    auto defined = materials.find(name);
    for (size_t i : entry.second) {
      GmModel& model = *models[i];
      // A file changes only the materials it defines; a model no file has coloured yet gets
      // the default.
      if (defined != materials.end()) {
        model.materials.assign(1, defined->second);
      } else if (model.materials.empty()) {
        model.materials.assign(1, GmMaterial());
      }
      // Recorded under the material's name, without asking how the load went.
      if (texture != textures.end()) model.diffuse_textures[name] = texture->second;
    }
  }
}

void ParseOgre::loadMaterialTexture(const std::string& name, const std::vector<std::string>& searchPaths) {
  GmModel::load_texture(name, 0, searchPaths);
}
