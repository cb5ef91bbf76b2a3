// Pawns, characters, cameras, viewers, skeletons, joints, motions, joint maps, retargets,
// controllers, face definitions and blends as scripts use them.
#include <gtest/gtest.h>

#include <sstream>

#include "controllers/av_controller.h"
#include "controllers/me_controller_type_names.h"
#include "python/av_pybind.h"
#include "python_test_support.h"
#include "scene/av_character.h"
#include "scene/gm_camera.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/motion_analysis.h"
#include "scene/av_scene.h"

namespace {

// Drives scene objects through Python statements and checks the outcome by evaluating Python
// expressions and, in many places, by asking the C++ scene for the same object. Both sides work on
// one scene, so a statement run early in a test sets the state that later checks read, and the
// order of the steps counts. Python names such as bob or arm stay bound between calls, which lets
// a check reuse them, or del them to see who keeps an object alive. The skeleton file named here
// serves the tests that need real joints.
const std::string kArm = AVATERA_TEST_DATA_DIR "/skeleton/arm.sk";

class PythonSceneClassesTest : public PythonTest {
 protected:
  // A GmVec result as "x y z".
  static std::string vec(const std::string& expression) {
    // Formats the three components with %g, so GmVec(10, 20, 30) gives "10 20 30" without
    // decimals. The expression is pasted inside the generator and evaluated once per component, so
    // it must have no side effects.
    return text("'%g %g %g' % tuple((" + expression + ").getData(i) for i in range(3))");
  }
};

TEST_F(PythonSceneClassesTest, CharactersArePawnsAndPlacementCopies) {
  ASSERT_TRUE(run("scene.createCharacter('bob', '')\nbob = scene.getCharacter('bob')"));
  // No voice was set, so the expected text is read from the engine and the check holds whatever
  // the default is.
  EXPECT_EQ(text("bob.getName() + ' ' + bob.getVoice()"), "bob " +
                                                               AvScene::getScene()
                                                                   ->getCharacter("bob")
                                                                   ->getVoice());
  // The vector is changed after the call: a pawn that held on to the script's object would show 99
  // instead of 10.
  ASSERT_TRUE(run("where = GmVec(10, 20, 30)\nbob.setPosition(where)\nwhere.setData(0, 99)"));
  EXPECT_EQ(vec("bob.getPosition()"), "10 20 30");
  // The same check in the other direction: writing to the returned vector must not reach the pawn.
  ASSERT_TRUE(run("got = bob.getPosition()\ngot.setData(1, -1)"));
  EXPECT_EQ(vec("bob.getPosition()"), "10 20 30");
  const GmVec position = AvScene::getScene()->getCharacter("bob")->getPosition();
  EXPECT_EQ(position, GmVec(10, 20, 30));
  ASSERT_TRUE(run("bob.setHPR(GmVec(90, 0, 0))"));
  EXPECT_NEAR(AvScene::getScene()->getCharacter("bob")->getHPR().x, 90.0f, 1e-3f);

  // Scripts take the hooks away with None; anything but a hook is refused.
  EXPECT_TRUE(run("bob.setHesk(None)\nbob.setMiniBrain(None)"));
  EXPECT_EQ(integer("int(bob.getHesk() is None and bob.getMiniBrain() is None)"), 1);
  EXPECT_TRUE(raises("bob.setHesk(bob)", "TypeError"));
  EXPECT_EQ(text("type(bob.getBoundingBox()).__name__"), "GmBox");
}

TEST_F(PythonSceneClassesTest, TheBackupVoiceGetterGivesItsKindAndTheCodeHasItsOwn) {
  // Each of the four setters gets a different value, so a getter that reads a neighbour's field
  // cannot pass by chance.
  ASSERT_TRUE(run(R"(
bob = scene.createCharacter('bob', '')
bob.setVoice('remote')
bob.setVoiceCode('voice_kal_diphone')
bob.setVoiceBackup('audiofile')
bob.setVoiceBackupCode('sounds/bob')
)"));
  EXPECT_EQ(text("bob.getVoice() + '|' + bob.getVoiceCode()"), "remote|voice_kal_diphone");
  EXPECT_EQ(text("bob.getVoiceBackup() + '|' + bob.getVoiceBackupCode()"),
            "audiofile|sounds/bob");
  AvCharacter* bob = AvScene::getScene()->getCharacter("bob");
  EXPECT_EQ(bob->getVoiceBackup(), "audiofile");
  EXPECT_EQ(bob->getVoiceBackupCode(), "sounds/bob");
}

TEST_F(PythonSceneClassesTest, CamerasArePawnsAndResetToTheirDefaultView) {
  // The eye is moved away first, so the default view checked below has to be the work of reset.
  ASSERT_TRUE(run(R"(
camera = scene.createCamera('view')
camera.setEye(1, 2, 3)
camera.setFov(0.5)
camera.reset()
)"));
  EXPECT_EQ(vec("camera.getEye()"), "0 166 185");
  EXPECT_EQ(vec("camera.getCenter()"), "0 92 0");
  // The camera's place as a pawn must agree with its eye after the reset.
  EXPECT_EQ(vec("camera.getPosition()"), "0 166 185");
  EXPECT_EQ(AvScene::getScene()->getCamera("view")->getEye(), GmVec(0, 166, 185));
  ASSERT_TRUE(run("camera.print()"));
  EXPECT_TRUE(logged("-> eye position:\t(0, 166, 185)"));
  EXPECT_TRUE(logged("-> center position:\t(0, 92, 0)"));
  // The viewer that shows nothing can be made and shown.
  EXPECT_TRUE(run("viewer = GenericViewer()\nviewer.show()\nviewer.hide()"));
}

TEST_F(PythonSceneClassesTest, SkeletonsLoadByNameAndJointsAnswerForTheirSkeleton) {
  // The path is handed over as an attribute of __main__, where the scripts look up their names, so
  // it needs no quoting inside Python source.
  pybind11::module_::import("__main__").attr("armFile") = kArm;
  ASSERT_TRUE(run("arm = AvSkeleton(armFile)\nempty = AvSkeleton()"));
  EXPECT_EQ(integer("arm.getNumJoints()"), 3);
  EXPECT_EQ(integer("empty.getNumJoints()"), 0);
  EXPECT_EQ(text("','.join(arm.getJointNames())"), "shoulder,elbow,wrist");
  EXPECT_EQ(integer("int(arm.getJointByName('knee') is None)"), 1);
  EXPECT_EQ(text("arm.getJointByName('elbow').getParent().getName()"), "shoulder");
  // The test is identity, not equality: the joint must lead back to the very Python object the
  // script holds.
  EXPECT_EQ(integer("int(arm.getJointByName('wrist').getSkeleton() is arm)"), 1);
  // getQuat and getUseRotation are the joint's getQuaternion and isUseRotation.
  AvSkeleton copy(kArm);
  // A separate load of the same file in C++ supplies expected values that have not passed through
  // the Python classes.
  AvJoint* wrist = copy.getJointByName("wrist");
  ASSERT_NE(wrist, nullptr);
  const GmQuat q = wrist->getQuaternion();
  // This fixes the component order scripts see: getData(0) is compared with w and getData(3) with
  // z. Both sides are rounded to four decimals and compared as text.
  EXPECT_EQ(text("'%.4f %.4f' % (arm.getJointByName('wrist').getQuat().getData(0), "
                 "arm.getJointByName('wrist').getQuat().getData(3))"),
            [&] {
              // With components between -1 and 1 the longest text is "-1.0000 -1.0000", 15
              // characters, well inside the buffer; snprintf would cut a longer one instead of
              // overrunning.
              char expected[64];
              snprintf(expected, sizeof expected, "%.4f %.4f", q.w, q.z);
              return std::string(expected);
            }());
  EXPECT_EQ(integer("int(arm.getJointByName('wrist').getUseRotation())"),
            wrist->isUseRotation() ? 1 : 0);

  // A free joint joins a skeleton's tree, which keeps it after Python lets go; a joint cannot
  // go below itself or under a second parent.
  ASSERT_TRUE(run(R"(
hand = AvJoint()
hand.setName('hand')
arm.getJointByName('wrist').addChild(hand)
del hand
)"));
  EXPECT_EQ(text("arm.getJointByName('wrist').getChild(0).getName()"), "hand");
  // The shoulder is the elbow's parent, so this link would close a loop. A refusal raises nothing,
  // run still succeeds, and the log line is what shows it.
  ASSERT_TRUE(run("arm.getJointByName('elbow').addChild(arm.getJointByName('shoulder'))"));
  EXPECT_TRUE(logged("joint 'shoulder' is not added below 'elbow'"));
  // The wrist already hangs below the elbow. Besides the log line, the parent is read again to
  // show that the refused call left the first link in place.
  ASSERT_TRUE(run("arm.getJointByName('shoulder').addChild(arm.getJointByName('wrist'))"));
  EXPECT_TRUE(logged("joint 'wrist' is not added below 'shoulder': it has a parent already"));
  EXPECT_EQ(text("arm.getJointByName('wrist').getParent().getName()"), "elbow");

  // A pawn that takes a skeleton made in Python keeps it.
  ASSERT_TRUE(run("bob = scene.createCharacter('bob', '')\nbob.setSkeleton(arm)\ndel arm"));
  EXPECT_EQ(text("bob.getSkeleton().getJointByName('shoulder').getName()"), "shoulder");
}

TEST_F(PythonSceneClassesTest, ControllersComeAsTheirMostDerivedClass) {
  // The standard controllers are looked up under the character's name and an underscore, so those
  // of bob start with 'bob_'.
  ASSERT_TRUE(run("bob = scene.createCharacter('bob', '')\nbob.createStandardControllers()"));
  EXPECT_EQ(text("type(bob.getControllerByName('bob_motionSchedule')).__name__"),
            "SchedulerController");
  EXPECT_EQ(text("type(bob.getControllerByName('bob_gazeSchedule')).__name__"),
            "SchedulerController");
  EXPECT_EQ(integer("bob.getControllerByName('bob_motionSchedule').getNumTracks()"), 0);
  // Names and indices must run in the same order: the fourth name has to lead to the same object
  // as index 3. The check needs at least four controllers.
  EXPECT_EQ(integer("int(bob.getControllerByIndex(3) is bob.getControllerByName("
                    "bob.getControllerNames()[3]))"),
            1);
  // This one comes as plain AvController, which is enough for the ignore and debug switches used
  // below.
  EXPECT_EQ(text("type(bob.getControllerByName('bob_breathingController')).__name__"),
            "AvController");
  EXPECT_EQ(integer("int(bob.getControllerByName('nobody') is None)"), 1);
  EXPECT_EQ(integer("len(bob.getControllerNames()) == bob.getNumControllers()"), 1);

  // A controller made by its kind, rather than looked up on a character, must come as its derived
  // class too.
  EXPECT_EQ(text("createController('gaze', 'look').getType()"), MeTypeNames::Gaze());
  EXPECT_EQ(text("type(createController('gaze', 'look')).__name__"), "GazeController");
  ASSERT_TRUE(run(R"(
breathing = bob.getControllerByName('bob_breathingController')
breathing.setIgnore(True)
breathing.setDebug(True)
)"));
  EXPECT_EQ(integer("int(breathing.isIgnore() and breathing.isDebug())"), 1);
  // Read back in C++ to show that the flag landed on the character's own controller.
  EXPECT_TRUE(AvScene::getScene()->getCharacter("bob")->getControllerByName(
      "bob_breathingController")->isIgnore());
}

TEST_F(PythonSceneClassesTest, FaceDefinitionsMapVisemesAndActionUnitsToMotions) {
  // The face refers to its motions by name, so 'open' and 'brow' are defined before it is filled.
  ASSERT_TRUE(run(R"(
scene.addMotionDefinition('open', 1.0)
scene.addMotionDefinition('brow', 1.0)
face = scene.createFaceDefinition('plain')
face.setViseme('open', 'open')
face.setAU(1, 'left', 'brow')
face.setAU(2, 'both', 'brow')
bob = scene.createCharacter('bob', '')
bob.setFaceDefinition(face)
)"));
  EXPECT_EQ(text("bob.getFaceDefinition().getName()"), "plain");
  EXPECT_EQ(text("','.join(face.getVisemeNames())"), "open");
  // The viseme and its motion are both called 'open', so the type name is added to show that a
  // motion object came back and not merely the text.
  EXPECT_EQ(text("type(face.getVisemeMotion('open')).__name__ + ' ' + "
                 "face.getVisemeMotion('open').getName()"),
            "AvMotion open");
  EXPECT_EQ(text("','.join(str(n) for n in face.getAUNumbers())"), "1,2");
  // Sides go in as lower case and come back in upper case: 'left' gives LEFT and 'both' gives
  // BOTH. The motion lookup below uses the upper-case form.
  EXPECT_EQ(text("face.getAUSide(1) + ' ' + face.getAUSide(2)"), "LEFT BOTH");
  EXPECT_EQ(text("face.getAUMotion(1, 'LEFT').getName()"), "brow");
  EXPECT_EQ(integer("int(scene.getFaceDefinition('plain') is face)"), 1);
}

TEST_F(PythonSceneClassesTest, JointMapsRetargetsAndTheirManagers) {
  pybind11::module_::import("__main__").attr("armFile") = kArm;
  ASSERT_TRUE(run(R"(
maps = scene.getJointMapManager()
rename = maps.createJointMap('rename')
rename.setMapping('elbow', 'l_elbow')
arm = AvSkeleton(armFile)
rename.applySkeleton(arm)
)"));
  // A name already taken gives None, neither the existing map nor a replacement, and the first map
  // goes on working in the checks below.
  EXPECT_EQ(integer("int(maps.createJointMap('rename') is None)"), 1);
  EXPECT_EQ(text("rename.getMapTarget('elbow') + ' ' + rename.getMapSource('l_elbow')"),
            "l_elbow elbow");
  // The map was applied to arm, so the joint loaded as 'elbow' must now answer to its target name.
  EXPECT_EQ(integer("int(arm.getJointByName('l_elbow') is not None)"), 1);
  // The list handed to Python is a copy: after 'ghost' is appended to it, the map must still
  // report its one skeleton, both in Python and in C++.
  ASSERT_TRUE(run("mapped = rename.getMappedSkeletons()\nmapped.append('ghost')"));
  EXPECT_EQ(integer("len(rename.getMappedSkeletons())"), 1);
  EXPECT_EQ(AvScene::getScene()->getJointMapManager()->getJointMap("rename")
                ->getMappedSkeletons().size(),
            1u);
  // The Python name outlives the map it stood for. A later call through it must raise an error and
  // not touch an object the manager has let go.
  ASSERT_TRUE(run("maps.removeJointMap('rename')"));
  EXPECT_TRUE(raises("rename.getNumMappings()", "RuntimeError"));

  ASSERT_TRUE(run("retargets = scene.getRetargetManager()\n"
                  "made = retargets.createRetarget('a', 'b')"));
  // The pair is ordered: what was made for 'a' and 'b' is found in that order and not the other
  // way round.
  EXPECT_EQ(integer("int(retargets.getRetarget('a', 'b') is made)"), 1);
  EXPECT_EQ(integer("int(retargets.getRetarget('b', 'a') is None)"), 1);
}

TEST_F(PythonSceneClassesTest, MotionsAndTheAssetManager) {
  ASSERT_TRUE(run("walk = scene.addMotionDefinition('walk', 2.0)"));
  // The asset manager and the scene must both hand out the same Python object for one motion.
  EXPECT_EQ(integer("int(assets.getMotion('walk') is walk and scene.getMotion('walk') is walk)"),
            1);
  EXPECT_EQ(integer("int('walk' in assets.getMotionNames())"), 1);
  ASSERT_TRUE(run("walk.setSyncPoint('stroke', 1.0)"));
  // The sync point set by the name 'stroke' is the value that C++ reads through getTimeStroke.
  EXPECT_NEAR(AvScene::getScene()->getAssetManager()->getMotion("walk")->getTimeStroke(), 1.0,
              1e-9);
  EXPECT_EQ(integer("int(walk.addMetaData('mood', 'calm'))"), 1);
  EXPECT_EQ(text("walk.getMetaDataString('mood')"), "calm");
  // What the engine cannot do yet is said, and leaves the motion as it was.
  EXPECT_EQ(integer("int(walk.constrain('a', 'b', 'c', 'd', StringVec(), StringVec()) is None)"),
            1);
  EXPECT_TRUE(logged("AvMotion.constrain: not available in this engine yet"));
  // A connected skeleton made in Python lives while the motion is connected to it.
  pybind11::module_::import("__main__").attr("armFile") = kArm;
  // The skeleton gets no Python name, so the connection alone has to keep it alive until
  // disconnect.
  ASSERT_TRUE(run("walk.connect(AvSkeleton(armFile))"));
  // None in place of a joint must still give a vector and not an error.
  EXPECT_EQ(text("type(walk.getJointPosition(None, 0)).__name__"), "GmVec");
  ASSERT_TRUE(run("walk.disconnect()"));
}

TEST_F(PythonSceneClassesTest, BlendsAndTransitionsThroughTheBlendManager) {
  ASSERT_TRUE(run(R"(
blends = scene.getBlendManager()
walk = blends.createBlend1D('walk')
idle = blends.createState0D('idle')
)"));
  // The scene offers one manager under two names, and blends and states share one set of names:
  // 'walk', made as a blend, is also found as a state.
  EXPECT_EQ(integer("int(scene.getStateManager() is blends)"), 1);
  EXPECT_EQ(integer("int(blends.getBlend('walk') is walk and blends.getState('walk') is walk)"),
            1);
  EXPECT_EQ(integer("int(blends.getBlend('run') is None)"), 1);
  // An analysis on a skeleton that is not loaded builds nothing, as the engine call does.
  ASSERT_TRUE(run("import Avatera"));
  EXPECT_EQ(integer("int(walk.buildMotionAnalysis('nobody', 'base', Avatera.StringVec(['x']), "
                    "'') is None)"),
            1);
  // The cast gives null when the blend is missing or of another class, and the assertion stops the
  // test before the pointer is used.
  auto* walkBlend =
      dynamic_cast<AvAnimationBlend*>(AvScene::getScene()->getBlendManager()->getBlend("walk"));
  ASSERT_NE(walkBlend, nullptr);
  EXPECT_EQ(walkBlend->getMotionAnalysis(), nullptr);
  // The lookup goes the other way as well: 'idle' was made as a state, is found as a blend, and
  // comes as its own derived class.
  EXPECT_EQ(text("walk.getDimension() + ' ' + type(blends.getBlend('idle')).__name__"),
            "1D AvAnimationBlend0D");
  ASSERT_TRUE(run("transition = blends.createTransition('idle', 'walk')"));
  // A transition is listed under its two ends joined by a slash, source first.
  EXPECT_EQ(text("','.join(blends.getTransitionNames())"), "idle/walk");
  EXPECT_EQ(integer("int(transition.getSourceBlend() is idle)"), 1);
  EXPECT_EQ(integer("int(transition.getDestinationState() is walk)"), 1);
  // Both ends have to exist; an unknown one gives None.
  EXPECT_EQ(integer("int(blends.createTransition('idle', 'nowhere') is None)"), 1);
  // A character without parameterized-animation playback plays nothing.
  EXPECT_EQ(text("blends.getCurrentBlend('nobody') + blends.getCurrentState('nobody')"), "");
  EXPECT_EQ(integer("int(blends.isBlendScheduled('nobody', 'walk'))"), 0);
  // Plots need a motion the blend holds.
  EXPECT_EQ(integer("int(walk.plotMotion('absent', 'bob', 4, False, False))"), 0);
  // The plot above was refused, so these calls must also work when there is nothing to clear.
  EXPECT_TRUE(run("walk.clearPlotMotion()\nwalk.clearMotionVectorFlow()"));
}

// What an analysis found, as text: per motion and leg the cycles' times and foot samples.
std::string analysisText(const MotionAnalysis* analysis) {
  // Null gets a text of its own, so a missing analysis cannot compare equal to one without
  // records, whose text is empty.
  if (!analysis) return "none";
  std::ostringstream out;
  for (const MotionAnalysisRecord& record : analysis->records()) {
    // Numbers are written with the stream's default of six significant digits, so smaller
    // differences do not count in the comparison.
    out << record.motionName << " " << record.stateIndex << " " << record.motionStart << "-"
        << record.motionEnd << "\n";
    for (int leg = 0; leg < 2; ++leg)
      for (const MotionLegCycle& cycle : record.legCycles[leg]) {
        out << " leg " << leg << " " << cycle.cycleStart << "-" << cycle.cycleEnd << " "
            << cycle.length << " lift-off " << cycle.phases[MotionLegCycle::Liftoff] << ":";
        for (const GmVec& p : cycle.samples) out << " " << p.x << "," << p.y << "," << p.z;
        out << "\n";
      }
  }
  return out.str();
}

// A loaded leg skeleton and its walk, tagged from Python: the analysis built from Python is the
// one the engine's own call builds.
TEST_F(PythonSceneClassesTest, AMotionAnalysisBuiltFromPythonIsTheEngineCallsAnalysis) {
  pybind11::module_::import("__main__").attr("legsFolder") = AVATERA_TEST_DATA_DIR "/synthesis/legs";
  // Leg 0 gets stance 0.1 and lift-off 0.6, leg 1 the reverse. Both builds below run on these same
  // tags, so they must be set before the first one.
  ASSERT_TRUE(run(R"(
import Avatera
assets.loadAssetsFromPath(legsFolder)
walk = scene.getBlendManager().createBlend1D('walk')
walk.addMotion('legs_walk', 0.0)
for leg, stance, liftoff in ((0, 0.1, 0.6), (1, 0.6, 0.1)):
    walk.addKeyTagValue('legs_walk', leg, 'stance', stance)
    walk.addKeyTagValue('legs_walk', leg, 'liftoff', liftoff)
)"));
  // The skeleton goes by its file name with the extension, and the builds below must ask for it in
  // that form.
  ASSERT_EQ(text("','.join(assets.getSkeletonNames())"), "legs_walk.bvh");
  // The Python call gives None here just as it does for a skeleton that is not loaded, so success
  // has to be read from the blend afterwards.
  EXPECT_EQ(integer("int(walk.buildMotionAnalysis('legs_walk.bvh', 'base', "
                    "Avatera.StringVec(['legs_walk', 'absent']), '') is None)"),
            1);
  auto* walk =
      dynamic_cast<AvAnimationBlend*>(AvScene::getScene()->getBlendManager()->getBlend("walk"));
  ASSERT_NE(walk, nullptr);
  const MotionAnalysis* fromPython = walk->getMotionAnalysis();
  ASSERT_NE(fromPython, nullptr);
  ASSERT_EQ(fromPython->records().size(), 1u) << "the absent motion is left out";
  const MotionAnalysisRecord& record = fromPython->records()[0];
  EXPECT_EQ(record.motionName, "legs_walk");
  for (int leg = 0; leg < 2; ++leg) {
    // Exactly one cycle per leg is required before the first element is taken, since indexing an
    // empty list would be undefined.
    ASSERT_EQ(record.legCycles[leg].size(), 1u);
    const MotionLegCycle& cycle = record.legCycles[leg][0];
    // The list is twice kSamples long, so the check below compares its first sample with the one
    // at its midpoint.
    EXPECT_EQ(cycle.samples.size(), size_t(MotionLegCycle::kSamples) * 2);
    // The swinging foot moves against the base.
    EXPECT_NE(cycle.samples.front().z, cycle.samples[MotionLegCycle::kSamples].z);
  }
  // Taken as text before the second build, because that build may replace the analysis this
  // pointer refers to.
  const std::string pythonText = analysisText(fromPython);

  // The arguments repeat those of the Python call, the absent motion included, so a difference in
  // the text would come from the way Python passes them.
  ASSERT_TRUE(walk->buildMotionAnalysis("legs_walk.bvh", "base", {"legs_walk", "absent"}, ""));
  EXPECT_EQ(analysisText(walk->getMotionAnalysis()), pythonText);
}

}  // namespace
