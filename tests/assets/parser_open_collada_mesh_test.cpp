// The COLLADA readers of a body: images, materials and effects, geometry, skin and morph
// controllers, over small documents.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "../gm/av_test_log_capture.h"
#include "assets/asset_test_support.h"
#include "assets/av_xml_document.h"
#include "assets/parser_open_collada.h"
#include "assets/sk_skin_weight.h"
#include "gm/gm_material.h"
#include "gm/gm_model.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"
#include "support/scratch_dir.h"

namespace {

using Parser = ParserOpenCOLLADA;

// Substring match over each captured line, so a test names just the telling part of a message and
// not the whole line around it. An empty log gives false.
bool logged(const AvTestLogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// One document held while its library element is read.
struct Library {
  // Owns the tree that element points into, so element may be used only while this Library lives.
  AvXmlDocument document;
  Parser::DOMElement* element = nullptr;
  // Wraps body in the one library element the reader under test expects. The checks are EXPECT
  // because gtest's ASSERT macros return from the function, which a constructor does not allow; a
  // failed parse is therefore reported and the constructor still runs on.
  Library(const std::string& name, const std::string& body) {
    const std::string text = "<COLLADA><" + name + ">" + body + "</" + name + "></COLLADA>";
    EXPECT_EQ(document.parseMemory(text.data(), text.size(), "test.dae"), AvXmlDocument::Status::Ok);
    element = Parser::getNode(name, document.document(), 2);
    EXPECT_NE(element, nullptr);
  }
};

// What the effect readers give for a document's materials.
struct Effects {
  // The first two maps link the three reads: images goes from image id to file, effects from
  // effect id to the name of the material that instantiates it. The rest is output, with materials
  // and names running in parallel, one entry per effect.
  Parser::ImageMap images;
  Parser::EffectMap effects;
  std::vector<GmMaterial> materials;
  std::vector<std::string> names;
  Parser::TextureMap diffuse, normal, specular;
  // A member, so the capture is already running when read() is called and its lines can be checked
  // afterwards.
  AvTestLogCapture log;

  void read(const std::string& images_, const std::string& materials_, const std::string& effects_) {
    // Three separate documents, all alive until read() returns. The effects come last because
    // their reader looks up both maps that the two calls before it fill.
    Library i("library_images", images_), m("library_materials", materials_), e("library_effects", effects_);
    Parser::parseLibraryImages(i.element, images);
    Parser::parseLibraryMaterials(m.element, effects);
    Parser::parseLibraryEffects(e.element, images, effects, materials, names, diffuse, normal, specular);
  }
};

// Puts body inside the phong element, where the tests place colours, textures and init_from alike.
std::string effect(const std::string& id, const std::string& body) {
  return "<effect id=\"" + id + "\"><profile_COMMON><technique sid=\"t\"><phong>" + body +
         "</phong></technique></profile_COMMON></effect>";
}

// Each row is the body of one effect with the alpha and emission it must give. Opacity lands in
// the diffuse alpha, which is why the transparency rows check diffuse.a.
TEST(ColladaEffects, TransparencyAndColoursTable) {
  struct Row {
    std::string body;
    int alpha;
    GmColor emission;
  };
  const GmColor black(0, 0, 0, 255);
  // The RGB_ZERO rows fit alpha = 255 * (1 - length of the rgb vector), cut to a whole number. For
  // 0.3 0.4 0 the length is 0.5 and 127.5 becomes 127; for 0.6 0.8 0 it is 1 and alpha is 0; white
  // has length 1.73, which would give -186. Other opaque modes, or none, leave 255. A colour of
  // three numbers gets alpha 255, and one with fewer than three is ignored.
  const std::vector<Row> rows = {
      {"<transparent opaque=\"RGB_ZERO\"><color>0 0 0 1</color></transparent>", 255, black},
      {"<transparent opaque=\"RGB_ZERO\"><color>0.6 0.8 0 1</color></transparent>", 0, black},
      {"<transparent opaque=\"RGB_ZERO\"><color>0.3 0.4 0 1</color></transparent>", 127, black},
      // Clamped: white is fully transparent, not wrapped round to 70.
      {"<transparent opaque=\"RGB_ZERO\"><color>1 1 1 1</color></transparent>", 0, black},
      {"<transparent opaque=\"A_ONE\"><color>0.3 0.4 0 1</color></transparent>", 255, black},
      {"<transparent><color>0.3 0.4 0 1</color></transparent>", 255, black},
      {"<transparent opaque=\"RGB_ZERO\"><color>0.5</color></transparent>", 255, black},
      {"<emission><color>1 0 0</color></emission>", 255, GmColor(255, 0, 0, 255)},
      {"<emission><color>0 1 0 0.5</color></emission>", 255, GmColor(0, 255, 0, 127)},
      {"<emission><color>0 1</color></emission>", 255, black},
      {"<emission/>", 255, black},
  };
  for (const Row& row : rows) {
    // A fresh set per row, since the maps and lists would otherwise carry entries over from the
    // row before.
    Effects e;
    e.read("", "", effect("fx", row.body));
    // ASSERT, because the lines below index element 0.
    ASSERT_EQ(e.materials.size(), 1u) << row.body;
    EXPECT_EQ(int(e.materials[0].diffuse.a), row.alpha) << row.body;
    EXPECT_EQ(e.materials[0].emission, row.emission) << row.body;
    EXPECT_EQ(e.materials[0].diffuse, GmColor(204, 204, 204, row.alpha)) << "diffuse colour is never read";
    EXPECT_EQ(e.names[0], "") << "no material instantiates it";
  }
}

// Follows a texture from the effect to its file. The reference "skin-sampler" contains the image
// id "skin", which the effect lists in an init_from; that id leads to the image's path, and the
// last path component is stored under the material's name. The element around the texture
// (diffuse, bump, specularLevel) chooses the map.
TEST(ColladaEffects, TexturesGoToTheirSlotsByImageIdSubstring) {
  Effects e;
  // The input carries the awkward cases: an image id given twice, a path with line breaks and
  // backslashes around it, two materials on one effect, a material without an effect, and an
  // effect no material uses.
  e.read("<image id=\"skin\"><init_from>textures/skin.png</init_from></image>"
         "<image id=\"bumps\"><init_from>\n  C:\\maps\\bumps.tga\n</init_from></image>"
         "<image id=\"shine\"><init_from>shine.png</init_from></image>"
         "<image id=\"skin\"><init_from>other.png</init_from></image>",
         "<material id=\"SkinMat\"><instance_effect url=\"#skinfx\"/></material>"
         "<material id=\"Again\"><instance_effect url=\"#skinfx\"/></material>"
         "<material id=\"NoEffect\"/>"
         "<material id=\"Plain\"><instance_effect url=\"#plainfx\"/></material>",
         effect("skinfx",
                "<ambient><color>0.2 0.4 0.6 1</color></ambient>"
                "<diffuse><texture texture=\"skin-sampler\" texcoord=\"uv\"/></diffuse>"
                "<bump><texture texture=\"bumps-sampler\"/></bump>"
                "<specularLevel><texture texture=\"shine-sampler\"/></specularLevel>"
                "<init_from>skin</init_from><init_from>bumps</init_from><init_from>shine</init_from>") +
             effect("plainfx", "<bump><texture texture=\"x\"/></bump>") + effect("unused", ""));
  EXPECT_EQ(e.images.at("skin"), "textures/skin.png") << "the first file of an id stays";
  EXPECT_TRUE(logged(e.log, "two image files mapped to same image id skin"));
  EXPECT_TRUE(logged(e.log, "two effects mapped to material Again"));
  // The first material to claim an effect keeps it; the later one, Again, is only logged.
  EXPECT_EQ(e.effects.at("skinfx"), "SkinMat");
  // Names follow the order of the effects, not of the materials, so Again and NoEffect do not
  // appear and the effect without a material has an empty name.
  ASSERT_EQ(e.names, (std::vector<std::string>{"SkinMat", "Plain", ""}));
  EXPECT_EQ(e.diffuse.at("SkinMat"), "skin.png");
  EXPECT_EQ(e.normal.at("SkinMat"), "bumps.tga");
  EXPECT_EQ(e.specular.at("SkinMat"), "shine.png");
  // Each component is scaled by 255: 0.2, 0.4 and 0.6 give 51, 102 and 153.
  EXPECT_EQ(e.materials[0].ambient, GmColor(51, 102, 153, 255));
  for (int i : {0, 1}) {
    // Neither effect body states a specular colour or a shininess, so these are values the read
    // leaves in place without any input for them.
    EXPECT_EQ(e.materials[size_t(i)].specular, GmColor(25, 25, 25, 255)) << i;
    EXPECT_EQ(int(e.materials[size_t(i)].shininess), 20) << i;
  }
  EXPECT_EQ(e.materials[2], GmMaterial()) << "defaults";
  // The reference "x" has no init_from in its effect to match, so no entry is made, not even an
  // empty one.
  EXPECT_EQ(e.normal.count("Plain"), 0u);
}

TEST(ColladaEffects, MissingPartsReadAsEmpty) {
  Effects e;
  // Ids, urls, texture names and text are left out one by one. Images with no usable id or file
  // add no entry, while the bare effect still yields its one material.
  e.read("<image/><image id=\"a\"/>", "<material><instance_effect/></material><material id=\"m\"><instance_effect url=\"\"/></material>",
         "<effect><diffuse><texture/></diffuse><init_from/></effect>");
  EXPECT_TRUE(e.images.empty());
  ASSERT_EQ(e.materials.size(), 1u);
  // An empty init_from matches every reference, the empty one included.
  EXPECT_EQ(e.diffuse.count(""), 1u);
}

// A geometry library of one mesh around sources and primitives.
std::string source(const std::string& id, const std::string& numbers, int stride) {
  // The accessor gives a stride but no count, so the number of vectors has to come from how many
  // numbers are present. Tests can therefore pass a stride that does not divide them evenly.
  return "<source id=\"" + id + "\"><float_array>" + numbers +
         "</float_array><technique_common><accessor stride=\"" + std::to_string(stride) +
         "\"/></technique_common></source>";
}

// Owns the models the reader hands back as raw pointers and deletes them with the fixture, so a
// test must not keep one longer than that.
struct Geometry {
  std::vector<GmModel*> models;
  AvTestLogCapture log;
  ~Geometry() {
    for (GmModel* m : models) delete m;
  }
  // The defaults suit tests that care only about indices: no materials, no bindings and no
  // textures. The normal and specular texture maps are always passed empty.
  void read(const std::string& geometries, const std::vector<std::string>& materialNames = {},
            const Parser::MaterialMap& bindings = {}, const std::string& fileName = "dir/test.dae",
            const Parser::TextureMap& diffuse = {}) {
    Library l("library_geometries", geometries);
    std::vector<GmMaterial> materials(materialNames.size());
    // Marks each material with its index in materialNames, so a test can tell which one survived
    // when the unused ones are dropped.
    for (size_t i = 0; i < materials.size(); i++) materials[i].shininess = (unsigned char)i;
    Parser::parseLibraryGeometries(l.element, materialNames, fileName, materials, bindings, diffuse, {}, {},
                                   models);
  }
  // at() throws on a missing model instead of reading past the end.
  GmModel& model(size_t i = 0) { return *models.at(i); }
};

// Four corners of a unit square at indices 0 to 3, so index 4 and up is out of range. Primitives
// reach them through the vertices element "v", not through "pos" directly.
const std::string kSquare = source("pos", "0 0 0  1 0 0  1 1 0  0 1 0", 3) +
                            "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>";
// Index 0 points along +Z and index 1 along -Z, so the normal lists of a face show which index was
// read.
const std::string kNormals = source("nor", "0 0 1  0 0 -1", 3);
// Texcoord i belongs to corner i of the square.
const std::string kUvs = source("uv", "0 0  1 0  1 1  0 1", 2);

// The name attribute differs from the id on purpose, so that a model named after the wrong one is
// noticed.
std::string geometry(const std::string& id, const std::string& mesh) {
  return "<geometry id=\"" + id + "\" name=\"ignored\"><mesh>" + mesh + "</mesh></geometry>";
}

using Faces = std::vector<GmModel::Face>;

TEST(ColladaGeometry, PolylistFansAndPerFaceLists) {
  Geometry g;
  // Offsets 0 to 3 make each corner four numbers: vertex, normal, set 0, set 1. The quad's corners
  // are (0 0 0 9), (1 0 1 9), (2 0 2 9), (3 0 3 9), the triangle's (0 1 0 9), (2 1 2 9), (3 1 3
  // 9). Set 1 holds the index 9, beyond the four texcoords, so reading it in place of set 0 would
  // show in the result.
  g.read(geometry("Body", kSquare + kNormals + kUvs +
                              "<polylist count=\"2\" material=\"skin\">"
                              "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                              "<input semantic=\"NORMAL\" source=\"#nor\" offset=\"1\"/>"
                              "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"2\" set=\"0\"/>"
                              "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"3\" set=\"1\"/>"
                              "<vcount>4 3</vcount>"
                              "<p>0 0 0 9  1 0 1 9  2 0 2 9  3 0 3 9   0 1 0 9  2 1 2 9  3 1 3 9</p></polylist>"),
         {"Other", "SKIN"}, {{"skin", "skin"}});
  ASSERT_EQ(g.models.size(), 1u);
  GmModel& m = g.model();
  EXPECT_EQ(m.name, "Body") << "named by id";
  EXPECT_EQ(m.vertices.size(), 4u);
  EXPECT_EQ(m.texcoords.size(), 4u);
  EXPECT_EQ(m.texcoords[2], GmVec2(1, 1));
  // The quad 0 1 2 3 is cut as a fan around its first corner, giving 0 1 2 and 0 2 3; the third
  // face is the triangle that follows.
  EXPECT_EQ(m.faces, (Faces{{0, 1, 2}, {0, 2, 3}, {0, 2, 3}}));
  EXPECT_EQ(m.face_normals, (Faces{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}}));
  EXPECT_EQ(m.face_texcoords, (Faces{{0, 1, 2}, {0, 2, 3}, {0, 2, 3}})) << "the second set is skipped";
  // The material is found without case, then only the used one is kept.
  ASSERT_EQ(m.materials.size(), 1u);
  EXPECT_EQ(m.material_names[0], "SKIN");
  EXPECT_EQ(int(m.materials[0].shininess), 1);
  // SKIN was index 1 in the list passed in. Once Other is removed it is index 0, and the faces
  // must be renumbered to match.
  EXPECT_EQ(m.face_materials, (std::vector<int>{0, 0, 0}));
}

TEST(ColladaGeometry, IndexRulesTable) {
  struct Row {
    const char* what;
    std::string mesh;
    Faces faces, normals, texcoords;
    // 0 means the row makes no check on normals, neither their number nor the face lists.
    size_t normalCount;
  };
  // Here the vertices element lists NORMAL beside POSITION, so a VERTEX index already stands for
  // both.
  const std::string verticesWithNormals =
      source("pos", "0 0 0  1 0 0  1 1 0  0 1 0", 3) + kNormals +
      "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/><input semantic=\"NORMAL\" source=\"#nor\"/></vertices>";
  // In the first row the pairs are (0,1), (2,1), (3,0), hence face 0 2 3 with normals 1 1 0. In
  // the third they are (1,0), (0,0), (1,0); the VERTEX index serves the normals too, so the
  // numbers at offset 1 are passed over. Five indices make one triangle with two left over. A
  // two-corner polygon still uses up its indices, so the next one starts at the right place. The
  // counts and offsets of 2000000000 must neither be trusted for a loop nor for an allocation.
  const std::vector<Row> rows = {
      {"VERTEX and NORMAL offsets, no vcount",
       kSquare + kNormals + "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                            "<input semantic=\"NORMAL\" source=\"#nor\" offset=\"1\"/><p>0 1 2 1 3 0</p></triangles>",
       {{0, 2, 3}}, {{1, 1, 0}}, {}, 2},
      {"missing normal indices read (0, 1, 0)",
       kSquare + kNormals + "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>",
       {{0, 1, 2}}, {}, {}, 0},
      {"vertices with POSITION and NORMAL: one index serves both",
       verticesWithNormals + "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                             "<input semantic=\"NORMAL\" source=\"#nor\" offset=\"1\"/><p>1 0 0 0 1 0</p></triangles>",
       {{1, 0, 1}}, {{1, 0, 1}}, {}, 2},
      {"short p drops the incomplete triangle",
       kSquare + "<triangles count=\"2000000000\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2 0 2</p></triangles>",
       {{0, 1, 2}}, {}, {}, 0},
      {"short vcount stops",
       kSquare + "<polylist count=\"2000000000\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                 "<vcount>3 2000000000</vcount><p>0 1 2 0 2 3</p></polylist>",
       {{0, 1, 2}}, {}, {}, 0},
      {"a two-corner polygon adds nothing",
       kSquare + "<polylist count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                 "<vcount>2 3</vcount><p>0 1 1 2 3</p></polylist>",
       {{1, 2, 3}}, {}, {}, 0},
      {"indices beyond the sources drop their faces",
       kSquare + "<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 7 0 2 3</p></triangles>",
       {{0, 2, 3}}, {}, {}, 0},
      {"a huge offset consumes the list without allocating for it",
       kSquare + "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                 "<input semantic=\"COLOR\" source=\"#v\" offset=\"2000000000\"/><p>0 1 2</p></triangles>",
       {}, {}, {}, 0},
      {"missing attributes read as empty",
       kSquare + "<triangles><input/><p>0 1 2</p></triangles><polylist count=\"1\"><input semantic=\"VERTEX\"/><p>0 1 2</p></polylist>",
       {{0, 1, 2}}, {}, {}, 0},
  };
  for (const Row& row : rows) {
    Geometry g;
    g.read(geometry("g", row.mesh));
    ASSERT_EQ(g.models.size(), 1u) << row.what;
    const GmModel& m = g.model();
    EXPECT_EQ(m.faces, row.faces) << row.what;
    // Rows without an expected normal count stop at the faces.
    if (row.normalCount) {
      EXPECT_EQ(m.normals.size(), row.normalCount) << row.what;
      EXPECT_EQ(m.face_normals, row.normals) << row.what;
    }
  }
}

TEST(ColladaGeometry, DefaultNormalIndicesAndStrides) {
  // Kept through validate: (0, 1, 0) names normals that exist.
  Geometry g;
  // The first list has the pairs (0,1), (1,1), (2,1), so its face takes normal 1 at each corner.
  // The second has no NORMAL input and falls back on the fixed indices.
  g.read(geometry("g", kSquare + kNormals + kUvs +
                           "<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                           "<input semantic=\"NORMAL\" source=\"#nor\" offset=\"1\"/><p>0 1 1 1 2 1</p></triangles>"
                           "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 2 3</p></triangles>"));
  EXPECT_EQ(g.model().face_normals, (Faces{{1, 1, 1}, {0, 1, 0}}));

  struct Row {
    int stride;
    std::string numbers;
    std::vector<GmVec> vectors;
  };
  // Up to three numbers of each stride are used and missing ones are 0, so stride 2 gives z = 0.
  // With stride 4 the nine numbers give 1 2 3 and 5 6 7; 4 and 8 are skipped and the lone 9 makes
  // no vector. Strides of 0 and below act as 1. A stride longer than the data gives no vectors.
  const std::vector<Row> rows = {
      {2, "1 2 3 4", {GmVec(1, 2, 0), GmVec(3, 4, 0)}},
      {4, "1 2 3 4 5 6 7 8 9", {GmVec(1, 2, 3), GmVec(5, 6, 7)}},
      {0, "1 2", {GmVec(1, 0, 0), GmVec(2, 0, 0)}},
      {-3, "1", {GmVec(1, 0, 0)}},
      {3, "1 2 3 4", {GmVec(1, 2, 3)}},
      {2000000000, "1 2 3", {}},
  };
  for (const Row& row : rows) {
    Geometry s;
    // The triangle uses only index 0, which exists as soon as the source gives one vector, so the
    // same primitive fits every row.
    s.read(geometry("g", source("pos", row.numbers, row.stride) +
                             "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>"
                             "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 0 0</p></triangles>"));
    if (row.vectors.empty()) {
      EXPECT_TRUE(s.model().vertices.empty()) << row.stride;
      continue;
    }
    // ASSERT, because the loop below indexes the vertices by the expected size.
    ASSERT_EQ(s.model().vertices.size(), row.vectors.size()) << row.stride;
    for (size_t i = 0; i < row.vectors.size(); i++) EXPECT_TRUE(near(s.model().vertices[i], row.vectors[i])) << row.stride;
  }
}

TEST(ColladaGeometry, TwoGeometriesShareSourcesAndDuplicateOffsetsAreLogged) {
  Geometry g;
  // B has no source of its own and points at "#pos" from A, so sources must outlive the geometry
  // that declares them. Between the two stands a geometry with no mesh. B's material name is not
  // among those passed in.
  g.read(geometry("A", kSquare + "<triangles count=\"1\" material=\"m1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                                 "<input semantic=\"NORMAL\" source=\"#nor\" offset=\"0\"/><p>0 1 2</p></triangles>") +
             "<geometry id=\"nomesh\"/>" +
             geometry("B", "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>"
                           "<triangles count=\"1\" material=\"none\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>1 2 3</p></triangles>"),
         {"m1", "m2"});
  ASSERT_EQ(g.models.size(), 2u) << "a geometry without a mesh is dropped";
  EXPECT_TRUE(logged(g.log, "ParserOpenCOLLADA::parseLibraryGeometries ERR: file not correct."));
  // The dropped geometry leaves no gap: B follows A directly.
  EXPECT_EQ(g.model(1).name, "B");
  EXPECT_EQ(g.model(1).vertices.size(), 4u) << "the source of the first geometry serves the second";
  EXPECT_EQ(g.model(1).faces, (Faces{{1, 2, 3}}));
  EXPECT_EQ(g.model(0).face_materials, (std::vector<int>{0}));
  EXPECT_TRUE(g.model(1).face_materials.empty()) << "no material of that name, so no face has one";
}

TEST(ColladaGeometry, TexturesLoadFromBesideTheFile) {
  ScratchDir dir("collada_textures");
  std::filesystem::create_directories(dir.path() / "models");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // read looks for it. body.dae itself is never written; only its directory counts.
  std::ofstream(dir.file("models/skin.png")) << "x";
  // Static, so the loader below can reach it without a capture. For the same reason it is cleared
  // first: a repeated run in one process would find the old entries.
  static std::vector<std::tuple<int, std::string, std::string>> loaded;
  loaded.clear();
  // The loader is shared by all models. It is put back right after the read and before the first
  // ASSERT, so a failing check cannot leave this one installed for later tests.
  const GmModel::TextureLoader previous = GmModel::textureLoader();
  GmModel::setTextureLoader([](int type, const std::string& name, const std::string& path) {
    loaded.emplace_back(type, name, path);
  });
  Geometry g;
  g.read(geometry("g", kSquare + "<triangles count=\"1\" material=\"skin\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>"),
         {"skin", "unused"}, {}, dir.file("models/body.dae"), {{"skin", "skin.png"}, {"unused", "other.png"}});
  GmModel::setTextureLoader(previous);
  ASSERT_EQ(loaded.size(), 1u) << "only the textures of materials the faces use";
  EXPECT_EQ(std::get<0>(loaded[0]), 0);
  EXPECT_EQ(std::get<1>(loaded[0]), "skin.png");
  // The directory comes from the document's path and the name from the texture map.
  EXPECT_EQ(std::get<2>(loaded[0]), dir.file("models/skin.png"));
  EXPECT_EQ(g.model().diffuse_textures.size(), 2u) << "every map is copied";
}

// Controllers read against a skeleton of two joints, Hips (also known as hips-id) and Spine.
struct Controllers {
  // Reference counted: the constructor takes a reference and the destructor gives it back. The
  // skeleton is not deleted directly.
  SkSkeleton* skeleton = new SkSkeleton;
  // The reader appends raw pointers; this fixture owns and deletes them.
  std::vector<SkinWeight*> skins;
  Parser::MorphTargets morphs;
  AvTestLogCapture log;
  Controllers() {
    skeleton->ref();
    // Parent -1 makes Hips the root, and Spine hangs from joint 0. The alternate name lets the
    // tests refer to one joint in two ways.
    SkJoint* hips = skeleton->add_joint(SkJoint::TypeQuat, -1);
    hips->name("Hips");
    hips->alt_name(0, "hips-id");
    skeleton->add_joint(SkJoint::TypeQuat, 0)->name("Spine");
    skeleton->updateJointMap();
  }
  ~Controllers() {
    for (SkinWeight* s : skins) delete s;
    skeleton->unref();
  }
  // prefix is what the file puts before its joint names, and scale applies to lengths. Results are
  // appended, so a second call would add to the first.
  void read(const std::string& body, const std::string& prefix = "", float scale = 1.0f) {
    Library l("library_controllers", body);
    Parser::parseLibraryControllers(l.element, skeleton, scale, prefix, skins, morphs);
  }
};

std::string skin(const std::string& source, const std::string& body) {
  return "<controller id=\"c\"><skin source=\"" + source + "\">" + body + "</skin></controller>";
}

TEST(ColladaControllers, SkinFieldsFromTheirSources) {
  Controllers c;
  std::string poses;
  // The ones fall on the diagonal of the first 4x4 matrix (0, 5, 10, 15). 35 numbers are two sets
  // of 16 with 3 left over, and only the number of matrices is checked.
  for (int i = 0; i < 35; i++) poses += (i % 5 == 0 ? "1 " : "0 ");
  // The source ids mix upper and lower case, and the JOINT input names no source, so the arrays
  // have to be found without a reference to follow.
  c.read(skin("#Body",
              "<bind_shape_matrix>1 0 0 10 0 1 0 20 0 0 1 30 0 0 0 1</bind_shape_matrix>"
              "<source id=\"Body-JOINTS\"><Name_array>rig_Hips rig_hips-id Spine Tail</Name_array></source>"
              "<source id=\"body-weights\"><float_array>0.25 0.75 1</float_array></source>"
              "<source id=\"Body-Matrices\"><float_array>" + poses + "</float_array></source>"
              "<vertex_weights count=\"2\"><input semantic=\"JOINT\" offset=\"1\"/><vcount>2 1</vcount><v>1 0 2 1 0 2 7</v></vertex_weights>"),
         "rig_", 2.0f);
  ASSERT_EQ(c.skins.size(), 1u);
  const SkinWeight& s = *c.skins[0];
  EXPECT_EQ(s.sourceMesh, "Body");
  // The prefix is cut off, then a joint the skeleton knows is given by its main name, so
  // rig_hips-id becomes Hips as well. Tail is no joint of the skeleton and keeps its name.
  EXPECT_EQ(s.jointNames, (std::vector<std::string>{"Hips", "Hips", "Spine", "Tail"}));
  EXPECT_TRUE(s.joints.empty()) << "left to the loader";
  EXPECT_EQ(s.weights, (std::vector<float>{0.25f, 0.75f, 1.0f}));
  EXPECT_EQ(s.bindPoseMats.size(), 2u) << "35 numbers give two matrices";
  EXPECT_EQ(s.influenceCounts, (std::vector<int>{2, 1}));
  // The list reads as joint and weight pairs, (1,0), (2,1), (0,2), which the two index lists hold
  // apart. The influence counts 2 and 1 add up to these three pairs.
  EXPECT_EQ(s.jointIndices, (std::vector<int>{1, 2, 0})) << "the unpaired last number is ignored";
  EXPECT_EQ(s.weightIndices, (std::vector<int>{0, 1, 2}));
  // Transposed into row vectors, the translation scaled.
  EXPECT_FLOAT_EQ(s.bindShapeMat.e[12], 20.0f);
  // The translation 10 20 30 stands in the fourth column of the file and ends in elements 12 to
  // 14, doubled by the scale: 20, 40, 60.
  EXPECT_FLOAT_EQ(s.bindShapeMat.e[13], 40.0f);
  EXPECT_FLOAT_EQ(s.bindShapeMat.e[14], 60.0f);
  // Element 3 held the x translation before the transpose and now has the 0 of the file's bottom
  // row.
  EXPECT_FLOAT_EQ(s.bindShapeMat.e[3], 0.0f);
}

TEST(ColladaControllers, ShortMatricesMorphsAndSkippedControllers) {
  Controllers c;
  // The input covers element names in another case, a second skin in one controller, a controller
  // without an id, an empty one, a skin and a morph without a source, and two morphs of the same
  // mesh.
  c.read(skin("#A", "<bind_shape_matrix>2 0 0 5</bind_shape_matrix>") +
         "<Controller id=\"big\"><skin source=\"#B\"/><Skin source=\"#C\"/></Controller>"
         "<controller><skin source=\"#noid\"/></controller>"
         "<controller id=\"empty\"/>"
         "<controller id=\"s\"><skin/><morph/></controller>"
         "<controller id=\"m\"><morph source=\"#Body\"><source id=\"t\"><IDREF_array>Smile Frown</IDREF_array></source></morph></controller>"
         "<controller id=\"m2\"><morph source=\"#Body\"><source id=\"t\"><IDREF_array>Other</IDREF_array></source></morph></controller>");
  // Only A and B remain: the second skin in "big" is not read, and a controller without an id is
  // passed over.
  ASSERT_EQ(c.skins.size(), 2u);
  EXPECT_EQ(c.skins[0]->sourceMesh, "A");
  // The four numbers fill the file's first row, 2 0 0 5, which after the transpose is elements 0,
  // 4, 8 and 12.
  EXPECT_FLOAT_EQ(c.skins[0]->bindShapeMat.e[0], 2.0f);
  EXPECT_FLOAT_EQ(c.skins[0]->bindShapeMat.e[12], 5.0f) << "the fourth number, transposed";
  EXPECT_FLOAT_EQ(c.skins[0]->bindShapeMat.e[5], 1.0f) << "missing numbers keep the identity";
  EXPECT_EQ(c.skins[1]->sourceMesh, "B");
  EXPECT_TRUE(logged(c.log, "a skin without a source is skipped"));
  ASSERT_EQ(c.morphs.size(), 1u);
  // The key is the base mesh's name with "-morph" added, and the base mesh closes the list of
  // targets. The first morph of a mesh stays; the later one with Other changes nothing.
  EXPECT_EQ(c.morphs.at("Body-morph"), (std::vector<std::string>{"Smile", "Frown", "Body"}));
}

}  // namespace
