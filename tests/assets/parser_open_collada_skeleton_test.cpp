// The COLLADA skeleton reader over small documents: joints, names, transforms, order codes,
// the Z-up turn and the material binding map.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "assets/asset_test_support.h"
#include "assets/av_xml_document.h"
#include "assets/parser_open_collada.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

using Read = ColladaReadResult;

// The path "dir/test.dae" is only a label here, since the text comes from memory, but the names
// that the tests expect ("test.dae" for the skeleton, "test" for the motion) derive from it. The
// result is built before the parse call, so its skeleton, motion and log are in place when the
// parser runs.
std::unique_ptr<Read> readDocument(const std::string& text, float scale = 1.0f,
                                   bool readSkeleton = true, bool readMotion = true) {
  auto r = std::make_unique<Read>();
  r->ok = ParserOpenCOLLADA::parseMemory(r->motion, *r->skeleton, text.data(), text.size(),
                                         "dir/test.dae", scale, readSkeleton, readMotion);
  return r;
}

// The id, name and sid differ by their suffix, so a test can tell which attribute the reader used.
// Children go into body, because nesting in the text is what makes the hierarchy; extra lands
// inside the opening tag and has to start with its own space.
std::string joint(const std::string& name, const std::string& body, const std::string& extra = "") {
  return "<node id=\"" + name + "-id\" name=\"" + name + "\" sid=\"" + name + "-sid\" type=\"JOINT\"" +
         extra + ">" + body + "</node>";
}

// The axis comes first and the angle in degrees last, so rotate("rotateX", 30) holds "1 0 0
// 30.000000". The axis stays "1 0 0" even for a rotateY unless the caller passes another one; the
// tests can do this because the reader takes the axis from the sid.
std::string rotate(const std::string& sid, float angle, const char* axis = "1 0 0") {
  return "<rotate sid=\"" + sid + "\">" + axis + " " + std::to_string(angle) + "</rotate>";
}

TEST(ColladaSkeleton, JointsCarryNamesChannelsAndFreePositions) {
  auto r = readDocument(colladaDocument(joint("hips", "<translate>1 2 3</translate>" + joint("spine", ""))));
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->skeleton->getName(), "test.dae");
  EXPECT_EQ(r->motion.getName(), "test");
  ASSERT_EQ(r->skeleton->joints().size(), 2u);
  SkJoint* hips = r->skeleton->joints()[0];
  EXPECT_EQ(r->skeleton->root(), hips);
  EXPECT_EQ(hips->alt_name(0), "hips");
  EXPECT_EQ(hips->alt_name(1), "hips-id");
  EXPECT_EQ(hips->alt_name(2), "hips-sid");
  EXPECT_EQ(r->skeleton->search_joint("spine-sid"), r->skeleton->joints()[1]);
  EXPECT_EQ(r->skeleton->joints()[1]->parent(), hips);
  EXPECT_TRUE(near(hips->offset(), GmVec(1, 2, 3)));
  EXPECT_TRUE(hips->quat()->active());
  for (int axis = 0; axis < 3; axis++) EXPECT_FALSE(hips->pos()->limits(axis));
  // A joint gives three position channels of one float and one quaternion of four. Two joints make
  // 2 * 4 = 8 channels and 2 * (3 + 4) = 14 floats; index 3 is the quaternion of hips, and index 4
  // is the first channel of spine.
  SkChannelArray& channels = r->skeleton->channels();
  ASSERT_EQ(channels.size(), 8);
  EXPECT_EQ(channels.floats(), 14);
  EXPECT_EQ(channels.name(4), "spine");
  EXPECT_EQ(channels.type(3), SkChannel::Quat);
}

TEST(ColladaSkeleton, RotationOrderCodeTable) {
  struct Row {
    std::vector<std::string> axes;
    int code;
  };
  // With X, Y and Z as 1, 2 and 3, the code lists the axes from last to first: X Y Z gives 321, Y
  // Z X gives 132. Missing axes are appended in alphabetical order, so Y alone counts as Y X Z and
  // gives 312. An empty list, a repeated axis, an unknown letter, a fourth entry or two letters in
  // one entry gives -1.
  const std::vector<Row> rows = {
      {{"X", "Y", "Z"}, 321}, {{"X", "Z", "Y"}, 231}, {{"Y", "X", "Z"}, 312}, {{"Y", "Z", "X"}, 132},
      {{"Z", "X", "Y"}, 213}, {{"Z", "Y", "X"}, 123}, {{"X", "Y"}, 321},      {{"X", "Z"}, 231},
      {{"Y", "X"}, 312},      {{"Y", "Z"}, 132},      {{"Z", "X"}, 213},      {{"Z", "Y"}, 123},
      {{"X"}, 321},           {{"Y"}, 312},           {{"Z"}, 213},           {{}, -1},
      {{"X", "X"}, -1},       {{"W"}, -1},            {{"X", "Y", "Z", "X"}, -1}, {{"XY"}, -1},
  };
  for (const Row& row : rows) {
    std::string text;
    for (const std::string& a : row.axes) text += a + " ";
    EXPECT_EQ(ParserOpenCOLLADA::getRotationOrderCode(row.axes), row.code) << text;
  }
}

// The order code a joint's rotate elements give shows in its pre-rotation.
TEST(ColladaSkeleton, RotateElementsSetTheOrderOfThePreRotation) {
  struct Row {
    std::string rotates;
    int code;
  };
  // The angles are tied to the axes: 30 for X, 40 for Y and 50 for Z. The loop below rebuilds them
  // from the letters in the row, so a new row has to keep these values. The sid may start with
  // "rotate" or "rotation". In the empty row all three angles are zero, so the result is no
  // rotation whatever the code.
  const std::vector<Row> rows = {
      {rotate("rotateZ", 50) + rotate("rotateY", 40) + rotate("rotateX", 30), 123},
      {rotate("rotateX", 30) + rotate("rotateY", 40) + rotate("rotateZ", 50), 321},
      {rotate("rotationY", 40), 312},
      {"", 321},
  };
  for (const Row& row : rows) {
    auto r = readDocument(colladaDocument(joint("j", row.rotates)));
    ASSERT_TRUE(r->ok) << row.rotates;
    const float rx = row.rotates.find("X") != std::string::npos ? 30.0f : 0.0f;
    const float ry = row.rotates.find("Y") != std::string::npos ? 40.0f : 0.0f;
    const float rz = row.rotates.find("Z") != std::string::npos ? 50.0f : 0.0f;
    EXPECT_TRUE(sameRotation(r->joint("j")->quat()->prerot(), eulerQuat(row.code, rx, ry, rz)))
        << row.rotates;
  }
}

TEST(ColladaSkeleton, JointOrientFillsTheAxisListAndServesBothRotations) {
  // Six rotations stand in the document, yet both results use order 123, which is the code for Z Y
  // X. Were the letters of the rotate elements added to those of the jointOrient ones, the list
  // would have six entries and be invalid. The jointOrient angles end up in base() and the rotate
  // angles in prerot().
  auto r = readDocument(colladaDocument(joint(
      "j", rotate("jointOrientZ", 10) + rotate("jointOrientY", 20) + rotate("jointOrientX", 30) +
               rotate("rotateZ", 50) + rotate("rotateY", 40) + rotate("rotateX", 35))));
  ASSERT_TRUE(r->ok);
  SkJointQuat* q = r->joint("j")->quat();
  EXPECT_TRUE(sameRotation(q->base(), eulerQuat(123, 30, 20, 10)));
  EXPECT_TRUE(sameRotation(q->prerot(), eulerQuat(123, 35, 40, 50)));
}

// The rotate's letter, then the matrix's three: four letters.
TEST(ColladaSkeleton, ARotateThenAMatrixIsAnInvalidRotationList) {
  // The fourth number of each matrix row is the translation, here 5 6 7, and the remaining 3 by 3
  // part is a quarter turn about X. The invalid list costs the joint only its rotation: the
  // pre-rotation equals a default quaternion, the offset is still read, and the parse still
  // succeeds.
  auto r = readDocument(colladaDocument(
      joint("j", rotate("rotateX", 30) + "<matrix>1 0 0 5 0 0 -1 6 0 1 0 7 0 0 0 1</matrix>")));
  ASSERT_TRUE(r->ok);
  EXPECT_TRUE(loggedText(r->log, "COLLADA Parser: skeleton joint has invalid rotations."));
  EXPECT_TRUE(sameRotation(r->joint("j")->quat()->prerot(), GmQuat()));
  EXPECT_TRUE(near(r->joint("j")->offset(), GmVec(5, 6, 7)));
}

TEST(ColladaSkeleton, TheRotateAxisComesFromTheSidNotTheNumbers) {
  // The numbers name the Y axis while the sid ends in X. The expected rotation is 30 degrees about
  // X, so a reader that used the numbers would fail here.
  auto r = readDocument(colladaDocument(joint("j", rotate("rotateX", 30, "0 1 0"))));
  ASSERT_TRUE(r->ok);
  EXPECT_TRUE(sameRotation(r->joint("j")->quat()->prerot(), GmQuat(GmVec(1, 0, 0), radians(30))));
}

TEST(ColladaSkeleton, ZUpTurnsTheRootOnly) {
  const std::string nodes = joint("root", "<translate>0 0 1</translate>" + rotate("rotateY", 20) +
                                              joint("child", "<translate>0 0 1</translate>"));
  // Turning (0, 0, 1) by this angle about X gives (0, 1, 0), which is the offset expected of the
  // root. The turn is multiplied on the left of the root's own rotation. The child keeps its
  // offset (0, 0, 1), because it inherits the turn through its parent and would otherwise be
  // turned twice.
  const GmQuat turn(GmVec(1, 0, 0), -1.570795f);
  auto zUp = readDocument(colladaDocument(nodes, "", "<asset><up_axis>Z_UP</up_axis></asset>"));
  ASSERT_TRUE(zUp->ok);
  EXPECT_TRUE(near(zUp->joint("root")->offset(), GmVec(0, 1, 0)));
  EXPECT_TRUE(sameRotation(zUp->joint("root")->quat()->prerot(), turn * eulerQuat(312, 0, 20, 0)));
  EXPECT_TRUE(near(zUp->joint("child")->offset(), GmVec(0, 0, 1)));

  // Z_UP and z_up turn the root, but the mixed spelling Z_up does not: it behaves like Y_UP or a
  // document with no asset element, and the offset stays as written.
  for (const std::string& asset : {std::string("<asset><up_axis>Y_UP</up_axis></asset>"),
                                   std::string("<asset><up_axis>Z_up</up_axis></asset>"),
                                   std::string("")}) {
    auto r = readDocument(colladaDocument(nodes, "", asset));
    ASSERT_TRUE(r->ok) << asset;
    EXPECT_TRUE(near(r->joint("root")->offset(), GmVec(0, 0, 1))) << asset;
  }
  auto lower = readDocument(colladaDocument(nodes, "", "<asset><up_axis>z_up</up_axis></asset>"));
  EXPECT_TRUE(near(lower->joint("root")->offset(), GmVec(0, 1, 0)));

  // The turn is by -1.570795, a little short of a right angle: far from the origin it shows.
  auto far = readDocument(colladaDocument(joint("root", "<translate>0 0 1000</translate>"), "",
                                          "<asset><up_axis>Z_UP</up_axis></asset>"));
  EXPECT_NEAR(far->joint("root")->offset().y, 1000.0f, 1e-3);
  // The constant is the float -1.570795f written out without its sign. Its cosine is about
  // 1.27e-6, so at 1000 units a remainder of about 0.0013 is left in z. The tolerance of 2e-4 is
  // smaller than that, so an exact right angle would fail this check.
  EXPECT_NEAR(std::fabs(far->joint("root")->offset().z), 1000.0 * std::cos(1.5707950592041016), 2e-4);
}

TEST(ColladaSkeleton, TranslateAndMatrixOverrideInDocumentOrder) {
  struct Row {
    std::string body;
    GmVec offset;
  };
  const std::string matrix = "<matrix>1 0 0 7 0 1 0 8 0 0 1 9 0 0 0 1</matrix>";
  // Among translate elements the first complete one wins, but a matrix and a translate override
  // each other, the later one taking effect. A translate with two numbers does not count as the
  // first, so the next one is used; a matrix with four numbers is passed over in the same way.
  const std::vector<Row> rows = {
      {"<translate>1 2 3</translate><translate>4 5 6</translate>", GmVec(1, 2, 3)},
      {"<translate>1 2 3</translate>" + matrix, GmVec(7, 8, 9)},
      {matrix + "<translate>1 2 3</translate>", GmVec(1, 2, 3)},
      // Elements short of numbers are skipped.
      {"<translate>1 2</translate><translate>4 5 6</translate>", GmVec(4, 5, 6)},
      {"<matrix>1 0 0 7</matrix><translate>4 5 6</translate>", GmVec(4, 5, 6)},
  };
  for (const Row& row : rows) {
    auto r = readDocument(colladaDocument(joint("j", row.body)));
    ASSERT_TRUE(r->ok) << row.body;
    EXPECT_TRUE(near(r->joint("j")->offset(), row.offset)) << row.body;
  }
}

TEST(ColladaSkeleton, NodesBetweenJointsAreTransparentAndLaterHierarchiesHangBelow) {
  // Joint a holds the plain node n, which holds b, and then c. The translation of n is dropped
  // rather than passed down: b keeps (0, 1, 0) and does not become (50, 51, 50).
  const std::string first =
      joint("a", "<translate>1 0 0</translate>"
                 "<node id=\"n\" name=\"n\" type=\"NODE\"><translate>50 50 50</translate>" +
                     joint("b", "<translate>0 1 0</translate>") + "</node>" + joint("c", ""));
  const std::string second = joint("d", joint("e", ""));
  auto r = readDocument(colladaDocument(first + second));
  ASSERT_TRUE(r->ok);
  ASSERT_EQ(r->skeleton->joints().size(), 5u);
  EXPECT_EQ(r->joint("n"), nullptr);
  EXPECT_EQ(r->joint("b")->parent(), r->joint("a"));
  EXPECT_TRUE(near(r->joint("b")->offset(), GmVec(0, 1, 0)));
  EXPECT_EQ(r->joint("c")->parent(), r->joint("a"));
  // The second top-level joint hangs under the last joint made before it.
  EXPECT_EQ(r->skeleton->root(), r->joint("a"));
  EXPECT_EQ(r->joint("d")->parent(), r->joint("c"));
  EXPECT_EQ(r->joint("e")->parent(), r->joint("d"));
}

TEST(ColladaSkeleton, AnUntypedBipNodeIsTheRootOnlyWhileThereIsNone) {
  // Neither Bip01 nor Bip01_Spine has a type attribute. The outer one becomes the root because no
  // joint exists yet; the inner one comes after it and is left out. The hand is a typed JOINT, so
  // it is made regardless and hangs under Bip01.
  auto r = readDocument(colladaDocument(
      "<node id=\"Bip01\" name=\"Bip01\"><node id=\"Bip01_Spine\" name=\"Bip01_Spine\"/>" +
      joint("hand", "") + "</node>"));
  ASSERT_TRUE(r->ok);
  ASSERT_EQ(r->skeleton->joints().size(), 2u);
  EXPECT_EQ(r->skeleton->root()->name(), "Bip01");
  EXPECT_EQ(r->joint("Bip01_Spine"), nullptr);
  EXPECT_EQ(r->joint("hand")->parent(), r->joint("Bip01"));
}

TEST(ColladaSkeleton, ScaleAppliesToTranslateAndMatrixOffsets) {
  // With a scale of 0.01 the translate 100 200 300 becomes 1 2 3, and the matrix's last column 10
  // 20 30 becomes 0.1 0.2 0.3. The scale reaches both sources of an offset.
  auto r = readDocument(colladaDocument(joint("a", "<translate>100 200 300</translate>" +
                                                       joint("b", "<matrix>1 0 0 10 0 1 0 20 0 0 1 30 0 0 0 1</matrix>"))),
                        0.01f);
  ASSERT_TRUE(r->ok);
  EXPECT_TRUE(near(r->joint("a")->offset(), GmVec(1, 2, 3)));
  EXPECT_TRUE(near(r->joint("b")->offset(), GmVec(0.1f, 0.2f, 0.3f)));
}

TEST(ColladaSkeleton, WithoutVisualScenesTheReadFails) {
  // The library sits inside x, one level below the place directly under COLLADA where it is looked
  // for, so it counts as absent. The skeleton has its name even though the read fails.
  auto r = readDocument(
      "<COLLADA><library_animations/><x><library_visual_scenes/></x></COLLADA>");
  EXPECT_FALSE(r->ok);
  EXPECT_TRUE(loggedText(r->log, "ParserOpenCOLLADA::parse ERR: no skeleton info contained in this file"));
  EXPECT_EQ(r->skeleton->getName(), "test.dae");

  // With both read flags off the document is accepted, but its joint is not made.
  auto skip = readDocument(colladaDocument(joint("a", "")), 1.0f, false, false);
  EXPECT_TRUE(skip->ok);
  EXPECT_TRUE(skip->skeleton->joints().empty());
}

TEST(ColladaSkeleton, MaterialBindingsKeepTheFirstTargetOfASymbol) {
  // The lambda is called on the spot, so material is one finished element binding skin to #first.
  const std::string material = [](const std::string& symbol, const std::string& target) {
    return "<instance_material symbol=\"" + symbol + "\" target=\"" + target + "\"/>";
  }("skin", "#first");
  // The leading # of a target is stripped. A symbol seen again is ignored, both within one node
  // (skin) and in a later node (eyes). An element without a symbol or without a target attribute
  // adds nothing, while a target that is present but empty is kept as an empty string.
  const std::string text = colladaDocument(
      "<node id=\"mesh\" type=\"NODE\"><instance_geometry><bind_material><technique_common>" +
      material + "<instance_material symbol=\"skin\" target=\"#second\"/>"
                 "<instance_material symbol=\"eyes\" target=\"#iris\"/>"
                 "<instance_material target=\"#nosymbol\"/><instance_material symbol=\"notarget\"/>"
                 "</technique_common></bind_material></instance_geometry></node>"
                 "<node id=\"other\"><instance_geometry><bind_material><technique_common>"
                 "<instance_material symbol=\"eyes\" target=\"#later\"/><instance_material symbol=\"teeth\" target=\"\"/>"
                 "</technique_common></bind_material></instance_geometry></node>");
  AvXmlDocument document;
  ASSERT_EQ(document.parseMemory(text.data(), text.size(), "materials"), AvXmlDocument::Status::Ok);
  // The search starts at the document, so COLLADA is level 1 and the library level 2. The returned
  // element belongs to document, which therefore has to stay alive through the parse below.
  const auto* library = ParserOpenCOLLADA::getNode("library_visual_scenes", document.document(), 2);
  ASSERT_NE(library, nullptr);
  AvSkeleton* skeleton = new AvSkeleton;
  // This reference is paired with the unref after the parse. The materials are plain strings and
  // are still usable once the skeleton has been let go.
  skeleton->ref();
  AvMotion motion;
  int code = 0;
  ParserOpenCOLLADA::MaterialMap materials;
  ParserOpenCOLLADA::parseLibraryVisualScenes(library, motion, *skeleton, 1.0f, code, materials);
  skeleton->unref();
  const ParserOpenCOLLADA::MaterialMap expected = {{"skin", "first"}, {"eyes", "iris"}, {"teeth", ""}};
  EXPECT_EQ(materials, expected);
}

TEST(ColladaSkeleton, ElementSearchHonoursTheDepthLimit) {
  // Counted from the document, a is level 1, b and the late d are level 2, c is level 3 and the
  // inner d is level 4. A limit of 2 therefore passes over the inner d and finds the late one.
  // Without a limit the inner d comes first, and since it has no id its attribute text is empty.
  // collectNodes finds both.
  const std::string text = "<a><b><c><d/></c></b><d id=\"late\"/></a>";
  AvXmlDocument document;
  ASSERT_EQ(document.parseMemory(text.data(), text.size(), "search"), AvXmlDocument::Status::Ok);
  const auto* doc = document.document();
  EXPECT_NE(ParserOpenCOLLADA::getNode("b", doc, 2), nullptr);
  EXPECT_EQ(ParserOpenCOLLADA::getNode("c", doc, 2), nullptr);
  const auto* d = ParserOpenCOLLADA::getNode("d", doc, 2);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ParserOpenCOLLADA::getAttributeText(d, "id"), "late");
  EXPECT_EQ(ParserOpenCOLLADA::getAttributeText(d, "missing"), "");
  EXPECT_EQ(ParserOpenCOLLADA::getAttributeText(ParserOpenCOLLADA::getNode("d", doc), "id"), "");
  std::vector<ParserOpenCOLLADA::DOMElement*> all;
  ParserOpenCOLLADA::collectNodes("d", doc, all);
  EXPECT_EQ(all.size(), 2u);
}

TEST(ColladaSkeleton, GetNodeWithAFileHandsTheDocumentToTheCaller) {
  // The element points into the parsed document, so this pointer has to outlive every use of
  // scenes. On failure, as with the missing file below, the result is null, the caller's pointer
  // stays null and the error is only logged.
  std::unique_ptr<AvXmlDocument> document;
  const auto* scenes = ParserOpenCOLLADA::getNode("library_visual_scenes",
                                                  assetFixture("two_joints.dae"), 2, document);
  ASSERT_NE(scenes, nullptr);
  ASSERT_NE(document, nullptr);
  EXPECT_NE(ParserOpenCOLLADA::getNode("visual_scene", scenes), nullptr);

  AvTestLogCapture log;
  std::unique_ptr<AvXmlDocument> none;
  EXPECT_EQ(ParserOpenCOLLADA::getNode("x", assetFixture("missing.dae"), 2, none), nullptr);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(loggedText(log, "Unexpected Exception in ParserOpenCOLLADA::getNode()"));
}

}  // namespace
