// The Ogre XML mesh reader: submeshes into models, bone assignments into skin bindings, and the
// material scripts beside the file.
#include "assets/parse_ogre.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "../gm/av_test_log_capture.h"
#include "assets/sk_skin_weight.h"
#include "gm/gm_material.h"
#include "gm/gm_model.h"
#include "support/scratch_dir.h"

namespace {

// Matches a fragment anywhere in a captured line, so the tables below can quote just the telling
// part of a message and stay independent of any prefix or path around it.
bool logged(const AvTestLogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Owns everything the reader appends to the two lists. The destructor frees it even when an ASSERT
// leaves the test early, and its body runs before the members go, so log still exists while the
// models and skins are deleted.
struct Read {
  std::vector<GmModel*> models;
  std::vector<SkinWeight*> skins;
  AvTestLogCapture log;
  bool ok = false;
  ~Read() {
    for (GmModel* m : models) delete m;
    for (SkinWeight* s : skins) delete s;
  }
};

// The stream is a temporary, so the file is flushed and closed at the end of the statement and a
// reader called on the next line sees the whole text. Binary mode keeps the newlines as given.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Builds one vertex in the plane z = 0 with its normal along +z; tests vary only the position and
// the texture coordinates.
std::string vertex(float x, float y, float u, float v) {
  return "<vertex><position x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
         "\" z=\"0\"/><normal x=\"0\" y=\"0\" z=\"1\"/><texcoord u=\"" + std::to_string(u) + "\" v=\"" +
         std::to_string(v) + "\"/></vertex>";
}

// An indented mesh: text nodes stand between the elements.
const std::string kMesh =
    "<mesh>\n  <submeshes>\n    <submesh material=\"Skin\" usesharedvertices=\"false\">\n"
    "      <faces count=\"1\"><face v1=\"0\" v2=\"1\" v3=\"2\"/></faces>\n"
    "      <geometry vertexcount=\"3\"><vertexbuffer positions=\"true\">" +
    vertex(0, 0, 0.25f, 0.1f) + vertex(1, 0, 1, 0) + vertex(0, 1, 0, 1) +
    "</vertexbuffer></geometry>\n"
    "      <boneassignments>\n"
    "        <vertexboneassignment vertexindex=\"1\" boneindex=\"2\" weight=\"1.0\"/>\n"
    "        <vertexboneassignment vertexindex=\"0\" boneindex=\"2\" weight=\"0.5\"/>\n"
    "        <vertexboneassignment vertexindex=\"0\" boneindex=\"3\" weight=\"1.5\"/>\n"
    "      </boneassignments>\n    </submesh>\n"
    "    <submesh material=\"\"><faces><face v1=\"0\" v2=\"1\" v3=\"2\"/></faces><geometry><vertexbuffer>"
    "<vertex><position x=\"0\" y=\"0\" z=\"0\"/><normal x=\"0\" y=\"0\" z=\"1\"/></vertex>"
    "<vertex><position x=\"1\" y=\"0\" z=\"0\"/><normal x=\"0\" y=\"0\" z=\"1\"/></vertex>"
    "<vertex><position x=\"0\" y=\"1\" z=\"0\"/><normal x=\"0\" y=\"0\" z=\"1\"/></vertex>"
    "</vertexbuffer><vertexbuffer><vertex><texcoord u=\"0\" v=\"0\"/></vertex><vertex><texcoord u=\"1\" v=\"0\"/>"
    "</vertex><vertex><texcoord u=\"0\" v=\"1\"/></vertex></vertexbuffer></geometry><boneassignments/></submesh>\n"
    "  </submeshes>\n</mesh>\n";

// Runs kMesh through the file path of the reader, asking for both models and bindings, then
// follows each submesh into its model and its SkinWeight.
TEST(OgreMesh, SubmeshesBecomeModelsAndBindingsNamedByPosition) {
  ScratchDir dir("ogre_mesh");
  write(dir.file("body.mesh.xml"), kMesh);
  Read r;
  r.ok = ParseOgre::readMeshFile(r.skins, r.models, dir.file("body.mesh.xml"), true, true);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.models.size(), 2u);
  GmModel& m = *r.models[0];
  EXPECT_EQ(m.name, "submesh1");
  // The number is the submesh's place among all child nodes of submeshes, counted from 0 with the
  // whitespace text included: text 0, submesh 1, text 2, submesh 3. Removing the indentation from
  // kMesh would change both names.
  EXPECT_EQ(r.models[1]->name, "submesh3");
  EXPECT_EQ(m.material_names, (std::vector<std::string>{"Skin"}));
  // The second submesh has an empty material attribute, which gives no name at all rather than one
  // empty name.
  EXPECT_TRUE(r.models[1]->material_names.empty());
  ASSERT_EQ(m.vertices.size(), 3u);
  EXPECT_EQ(m.faces.size(), 1u);
  EXPECT_FLOAT_EQ(m.texcoords[0].x, 0.25f);
  // The file's v of 0.1 comes out as 1 - 0.1 = 0.9, while u passes through unchanged.
  EXPECT_FLOAT_EQ(m.texcoords[0].y, 0.9f) << "v is flipped";
  EXPECT_TRUE(m.materials.empty()) << "no script in the directory";
  const GmModel& second = *r.models[1];
  EXPECT_EQ(second.vertices.size(), 3u);
  EXPECT_EQ(second.normals.size(), 3u);
  ASSERT_EQ(second.texcoords.size(), 3u) << "a second vertex buffer lines up by order";
  // The third texcoord of the second buffer has v = 1, which flips to 0, so this checks both the
  // pairing by order and the flip.
  EXPECT_FLOAT_EQ(second.texcoords[2].y, 0.0f);
  ASSERT_EQ(r.skins.size(), 2u);
  const SkinWeight& s = *r.skins[0];
  EXPECT_EQ(s.sourceMesh, "submesh1");
  // Grouped by vertex whatever the file's order: vertex 0 (bones 2, 3), then vertex 1, then none.
  EXPECT_EQ(s.influenceCounts, (std::vector<int>{2, 1, 0}));
  // The flat list is cut up by influenceCounts: the first two entries, joints 2 and 3, belong to
  // vertex 0 and the next one, joint 2, to vertex 1. weightIndices runs parallel to it and points
  // into weights.
  EXPECT_EQ(s.jointIndices, (std::vector<int>{2, 3, 2}));
  EXPECT_EQ(s.weightIndices, (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(s.weights.size(), 3u);
  // Weights are scaled to sum to 1 per vertex. Vertex 0 has 0.5 and 1.5 in the file, so they
  // become 0.5 / 2 = 0.25 and 1.5 / 2 = 0.75.
  EXPECT_FLOAT_EQ(s.weights[0], 0.25f);
  EXPECT_FLOAT_EQ(s.weights[1], 0.75f);
  EXPECT_FLOAT_EQ(s.weights[2], 1.0f);
  // An empty boneassignments element still yields a binding with one zero per vertex, so skins
  // stay parallel to models.
  EXPECT_EQ(r.skins[1]->influenceCounts, (std::vector<int>{0, 0, 0})) << "no assignment";
}

// Each row must both return false and log its reason. The two flags choose which half of the
// reader is asked for, since the missing mesh element is reported differently for models and for
// weights. The vertex indices -1 and 2000000000 cover both ends of the range, because
// influenceCounts holds an entry per vertex.
TEST(OgreMesh, BadDocumentsAreRefusedWithTheirLine) {
  struct Row {
    std::string text;
    bool meshes, weights;
    // A fragment of the expected log line, looked up with logged().
    std::string line;
  };
  const std::vector<Row> rows = {
      {"<COLLADA><library_geometries/></COLLADA>", true, false, "File is a COLLADA file, not an Ogre file"},
      {"<COLLADA><library_controllers/></COLLADA>", false, true, "File is a COLLADA file, not an Ogre file"},
      {"<other/>", true, false, "<mesh> was not found in file"},
      {"<other/>", false, true, "No skinweights will be loaded."},
      {"<mesh><submeshes><submesh", true, true, "cannot read"},
      {"<mesh><submeshes><submesh><geometry><vertexbuffer>" + vertex(0, 0, 0, 0) +
           "</vertexbuffer></geometry><boneassignments><vba vertexindex=\"-1\" boneindex=\"0\" weight=\"1\"/>"
           "</boneassignments></submesh></submeshes></mesh>",
       false, true, "bone assignment of vertex -1"},
      {"<mesh><submeshes><submesh><boneassignments><vba vertexindex=\"2000000000\" boneindex=\"0\" weight=\"1\"/>"
       "</boneassignments></submesh></submeshes></mesh>",
       false, true, "bone assignment of vertex 2000000000"},
  };
  for (const Row& row : rows) {
    // A new Read per row gives a new log, so a message from an earlier row cannot satisfy a later
    // one.
    Read r;
    EXPECT_FALSE(ParseOgre::readMeshMemory(r.skins, r.models, row.text.data(), row.text.size(), "x/m.mesh.xml",
                                           row.meshes, row.weights))
        << row.text;
    EXPECT_TRUE(logged(r.log, row.line)) << row.text;
  }
  Read r;
  // A null node is an accepted argument: the call returns false instead of following it.
  EXPECT_FALSE(ParseOgre::parseMesh(nullptr, r.models)) << "no submeshes";
}

// The submesh has no geometry of its own and takes its three vertices from sharedgeometry. Its
// assignment element is spelled vba, unlike the one in kMesh, and is read all the same.
TEST(OgreMesh, SharedGeometryServesSubmeshesThatUseIt) {
  const std::string text = "<mesh><sharedgeometry><vertexbuffer>" + vertex(0, 0, 0, 0) + vertex(1, 0, 0, 0) +
                           vertex(0, 1, 0, 0) +
                           "</vertexbuffer></sharedgeometry><submeshes><submesh usesharedvertices=\"true\">"
                           "<faces><face v1=\"0\" v2=\"1\" v3=\"2\"/><face v1=\"0\" v2=\"1\" v3=\"9\"/></faces>"
                           "<boneassignments><vba vertexindex=\"2\" boneindex=\"1\" weight=\"2\"/></boneassignments>"
                           "</submesh></submeshes></mesh>";
  ScratchDir dir("ogre_shared");
  Read r;
  // The mesh text comes from memory; nothing is written at the path passed along with it.
  EXPECT_TRUE(ParseOgre::readMeshMemory(r.skins, r.models, text.data(), text.size(), dir.file("m.mesh.xml"), true,
                                        true));
  ASSERT_EQ(r.models.size(), 1u);
  EXPECT_EQ(r.models[0]->vertices.size(), 3u);
  EXPECT_EQ(r.models[0]->faces.size(), 1u) << "the face naming vertex 9 is dropped";
  ASSERT_EQ(r.skins.size(), 1u);
  // Only vertex 2 is assigned, yet vertices 0 and 1 keep their zero entries, since a count is
  // found by its vertex's position. The lone weight of 2 is scaled to 2 / 2 = 1.
  EXPECT_EQ(r.skins[0]->influenceCounts, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(r.skins[0]->weights, (std::vector<float>{1.0f}));
}

// Models naming materials A and B, coloured by the scripts given.
struct Scripts {
  ScratchDir dir{"ogre_material"};
  std::vector<GmModel*> models;
  // A is named by models 0 and 2 and B by model 1, so one script can show that a definition
  // reaches every model naming it and leaves the other alone.
  Scripts() {
    for (const char* name : {"A", "B", "A"}) {
      auto* m = new GmModel;
      m->material_names = {name};
      models.push_back(m);
    }
  }
  ~Scripts() {
    for (GmModel* m : models) delete m;
  }
  // Uses at(), so a model that was given no material raises an exception that fails the test
  // instead of reading past the end.
  GmMaterial& material(size_t i) { return models[i]->materials.at(0); }
};

TEST(OgreMaterial, ColourKeywordsTable) {
  struct Row {
    std::string block;
    GmColor ambient, diffuse, specular;
    int shininess;
  };
  // Default material that supplies the expected value of each colour a row's block does not set.
  const GmMaterial d;
  // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and then 127. For specular
  // the count of numbers decides their meaning: with four, the last is the shininess and alpha
  // stays 255; with five, the fourth is alpha and the fifth the shininess, 12.9 being cut to 12.
  // Two numbers are too few for a colour and change nothing, and a nan alpha is passed over,
  // leaving 255. Nested blocks are searched too.
  const std::vector<Row> rows = {
      {"ambient 0.5 0.5 0.5", GmColor(127, 127, 127, 255), d.diffuse, d.specular, 0},
      {"diffuse 1 0 0 0.5", d.ambient, GmColor(255, 0, 0, 127), d.specular, 0},
      {"specular 1 1 1 64", d.ambient, d.diffuse, GmColor(255, 255, 255, 255), 64},
      {"specular 1 1 1 0.5 12.9", d.ambient, d.diffuse, GmColor(255, 255, 255, 127), 12},
      {"specular 1 1 1", d.ambient, d.diffuse, GmColor(255, 255, 255, 255), 0},
      {"ambient 0.5 0.5", d.ambient, d.diffuse, d.specular, 0},
      {"pass { technique { diffuse 0 1 0 } }", d.ambient, GmColor(0, 255, 0, 255), d.specular, 0},
      // Held to the int range (2^31 as a float), whose low byte is 0.
      {"specular 1 1 1 1 1e30", d.ambient, d.diffuse, GmColor(255, 255, 255, 255), 0},
      {"ambient 0.5 0.5 0.5 nan", GmColor(127, 127, 127, 255), d.diffuse, d.specular, 0},
  };
  for (const Row& row : rows) {
    // Made anew for each row, so no colour set by one block carries over into the next.
    Scripts s;
    write(s.dir.file("a.material"), "material A\n{\n  " + row.block + "\n}\n");
    ParseOgre::readMaterialDirectory(s.models, s.dir.str());
    EXPECT_EQ(s.material(0).ambient, row.ambient) << row.block;
    EXPECT_EQ(s.material(0).diffuse, row.diffuse) << row.block;
    EXPECT_EQ(s.material(0).specular, row.specular) << row.block;
    EXPECT_EQ(int(s.material(0).shininess), row.shininess) << row.block;
    EXPECT_EQ(s.material(2), s.material(0)) << "both models naming A";
    // A model whose material no script defines still receives one entry, filled with defaults.
    EXPECT_EQ(s.material(1), GmMaterial()) << "B is defined nowhere";
  }
}

// The expectations rest on the scripts being taken in the order of their numbers.
TEST(OgreMaterial, FilesTexturesAndSpellings) {
  Scripts s;
  std::filesystem::create_directories(s.dir.path());
  write(s.dir.file("skin.png"), "x");
  // Static so that the loader lambda, which captures nothing, can reach it. It outlives the test
  // body, hence the clear() before use when the test is repeated in one process.
  static std::vector<std::tuple<int, std::string, std::string>> loaded;
  loaded.clear();
  const GmModel::TextureLoader previous = GmModel::textureLoader();
  // Records the calls instead of loading, since skin.png holds one letter and is no image.
  GmModel::setTextureLoader([](int type, const std::string& name, const std::string& path) {
    loaded.emplace_back(type, name, path);
  });
  write(s.dir.file("1.material"), "material A\n{\n texture skin.png\n ambient 1 0 0\n}\nmaterial B {\n}\n");
  write(s.dir.file("2.MATERIAL"), "material B\n{\n ambient 0 1 0\n}\n");
  write(s.dir.file("3.Material"), "material A\n{\n ambient 0 0 1\n}\n");
  // Ends inside a block, and on a keyword: neither reads past the tokens.
  write(s.dir.file("4.material"), "material B { texture");
  EXPECT_TRUE(ParseOgre::readMaterialDirectory(s.models, s.dir.str()));
  // The loader is shared by the whole process, so it is put back before the checks: the ASSERT
  // below may return early and would leave the recording one in place.
  GmModel::setTextureLoader(previous);
  EXPECT_EQ(s.material(0).ambient, GmColor(255, 0, 0, 255)) << "a later file leaves A alone; .Material is not read";
  // Of the scripts defining B only the second sets a colour, green, so the default grey shows that
  // nothing of it survives the empty definition in the fourth.
  EXPECT_EQ(s.material(1).ambient, GmColor(51, 51, 51, 255)) << "the last file defining B (4) gives its defaults";
  EXPECT_EQ(s.models[0]->diffuse_textures.at("A"), "skin.png");
  // One call, although two models name A.
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(std::get<1>(loaded[0]), "skin.png");
  EXPECT_EQ(std::get<2>(loaded[0]), s.dir.str() + "/skin.png") << "found beside the script";

  // Started only here, so it holds nothing from the successful read above.
  AvTestLogCapture log;
  EXPECT_FALSE(ParseOgre::readMaterialDirectory(s.models, s.dir.file("missing")));
  EXPECT_TRUE(logged(log, "cannot list the material directory"));
  EXPECT_TRUE(isFloatToken("1.5"));
  // The whole token has to be a number; a numeric start is not enough, and an empty token is none.
  EXPECT_FALSE(isFloatToken("1.5x"));
  EXPECT_FALSE(isFloatToken(""));
}

// Reads a mesh installed by a system package and is skipped where that is absent. Weights are not
// asked for.
TEST(OgreMesh, PackagedMeshLoadsWithItsMaterial) {
  const std::string file = "/usr/share/assimp/models/Ogre/TheThing/Mesh.mesh.xml";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "assimp-testmodels is not installed";
  Read r;
  ASSERT_TRUE(ParseOgre::readMeshFile(r.skins, r.models, file, true, false));
  ASSERT_EQ(r.models.size(), 1u);
  const GmModel& m = *r.models[0];
  EXPECT_EQ(m.vertices.size(), 1406u);
  EXPECT_EQ(m.faces.size(), 2656u);
  ASSERT_EQ(m.materials.size(), 1u);
  EXPECT_EQ(m.materials[0].ambient.r, 204);
  EXPECT_EQ(m.materials[0].diffuse.r, 163);
  EXPECT_EQ(m.materials[0].specular.r, 127);
  EXPECT_EQ(m.materials[0].shininess, 12);
  EXPECT_EQ(m.diffuse_textures.begin()->second, "Wrinkles.jpg");
}

}  // namespace

namespace {

// Only the mesh path is passed, so the material and texture checked below must come from a script
// found through the mesh's own directory.
TEST(OgreMesh, FixtureMeshTakesTheMaterialScriptBesideIt) {
  Read r;
  ASSERT_TRUE(ParseOgre::readMeshFile(r.skins, r.models, std::string(AVATERA_TEST_DATA_DIR) + "/assets/strip.mesh.xml",
                                      true, true));
  ASSERT_EQ(r.models.size(), 1u);
  const GmModel& m = *r.models[0];
  EXPECT_EQ(m.name, "submesh1");
  EXPECT_EQ(m.faces.size(), 2u);
  ASSERT_EQ(m.materials.size(), 1u);
  EXPECT_EQ(m.materials[0].diffuse, GmColor(204, 51, 51, 255));
  EXPECT_EQ(int(m.materials[0].shininess), 12);
  EXPECT_EQ(m.diffuse_textures.at("StripMat"), "strip.png");
  ASSERT_EQ(r.skins.size(), 1u);
  EXPECT_EQ(r.skins[0]->sourceMesh, "submesh1");
  EXPECT_EQ(r.skins[0]->influenceCounts, (std::vector<int>{1, 1, 1, 1}));
  // With one influence per vertex the list reads directly by vertex: 0 and 1 follow joint 0, 2 and
  // 3 follow joint 1.
  EXPECT_EQ(r.skins[0]->jointIndices, (std::vector<int>{0, 0, 1, 1}));
}

}  // namespace
