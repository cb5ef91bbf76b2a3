// The module "Avatera" as scripts see it: its names, containers, value types and object model.
#include <gtest/gtest.h>

#include "gm/av_test_counting_observer.h"
#include "gm/bool_attribute.h"
#include "python/av_pybind.h"
#include "python_test_support.h"
#include "scene/av_character.h"
#include "scene/gm_viewer_factory.h"

namespace {

using PythonModuleTest = PythonTest;

// The base names are joined in declaration order, so a binding that lists AvObject before AvPawn,
// or leaves one of them out, fails even though the inherited methods might still be found.
TEST_F(PythonModuleTest, ClassesHaveTheirPythonBases) {
  EXPECT_EQ(text("','.join(c.__name__ for c in AvCharacter.__bases__)"), "AvPawn,AvObject");
  EXPECT_EQ(text("','.join(c.__name__ for c in AvObject.__bases__)"), "pybind11_object");
  EXPECT_EQ(text("SchedulerController.__bases__[0].__name__"), "AvController");
  EXPECT_EQ(text("Profiler.__name__ + ' ' + AvEventManager.__name__"),
            "Profiler AvEventManager");
  // AvObject offers none of the observer methods; an attribute does, through AvSubject.
  EXPECT_EQ(integer("int(hasattr(AvObject(), 'registerObserver'))"), 0);
  // Methods from a C++ base reach Python only if that base is named in the binding. This pair of
  // checks tells a lost AvSubject base on the attributes from one wrongly added to AvObject.
  EXPECT_EQ(integer("int(hasattr(BoolAttribute(), 'registerObserver'))"), 1);
  // Help shows the help text and the Python signature.
  const std::string help = text("AvScene.getCharacter.__doc__");
  // pybind11 writes the signature when the method is defined, and it can use the Python name of a
  // type only if that type is registered by then. "Avatera.AvCharacter" here therefore also
  // depends on the order of registration; registered too late, it would show as a C++ type name.
  EXPECT_NE(help.find("getCharacter(self: Avatera.AvScene, name: str) -> Avatera.AvCharacter"),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("Returns the character object given its name."), std::string::npos);
}

// The classes in the order the module registers them. A class that is not bound yet is simply
// absent; one bound out of place, or not in this list, fails.
TEST_F(PythonModuleTest, ClassesAreRegisteredInTheirFixedOrder) {
  // Adjacent literals are joined without a separator, so each line but the last ends in a space.
  // Without it two names would fuse into one and both classes would count as unlisted.
  const char* order =
      "StringVec FloatVec IntVec DoubleVec QuatMap VecMap StringMap AvSubject AvObserver "
      "AvAttributeInfo AvAttribute ActionAttribute BoolAttribute StringAttribute IntAttribute "
      "DoubleAttribute Vec3Attribute MatrixAttribute AvObject AvService AvServiceManager "
      "AvSimulationManager Profiler Viewer GenericViewer BmlProcessor AvAnimationBlend "
      "AvAnimationBlend0D AvAnimationBlend1D AvAnimationBlend2D AvAnimationBlend3D "
      "AvMotionBlendBase AvAnimationTransition AvAnimationBlendManager AvSteerManager "
      "AvCollisionManager AvPhysicsManager AvRigcastManager AvSteerAgent AvDiphoneManager "
      "AvDiphone AvBehaviorSetManager AvBehaviorSet AvRetargetManager AvRetarget "
      "AvFaceDefinition AvMotion AvController SchedulerController MotionController "
      "EyelidController GazeController CurveWriterController AvSkeleton AvJoint AvBehavior "
      "GazeBehavior LocomotionBehavior PostureBehavior SpeechBehavior AvPawn Camera AvCharacter "
      "AvReach AvReachManager GestureInfo AvGestureMap AvGestureMapManager AvJointMap "
      "AvJointMapManager AvEvent AvEventManager AvParseNode AvParser GmVec GmMat GmQuat GmBox "
      "Hesk AvScript AvEventHandler PythonController TransitionRule AvCharacterListener "
      "AvAssetManager AvScene";
  // The list becomes a Python global so that the expressions below can filter it against the live
  // module. The import binds the name Avatera itself, which vars() needs.
  ASSERT_TRUE(run(std::string("import Avatera\nmoduleOrder = '") + order + "'.split()"));
  // A module's dictionary keeps insertion order, so walking it gives the classes in the order they
  // were registered. The type test drops functions and other values; the underscore test drops the
  // interpreter's own entries, which can be types too.
  const std::string bound =
      text("' '.join(n for n, v in vars(Avatera).items() if isinstance(v, type) and not n.startswith('__'))");
  // The expected side is the fixed list cut down to what is bound. With A, B, C listed and only A
  // and C bound it is "A C": a module that registers C first yields "C A" and fails. The next
  // check then names the classes that are missing from the list.
  EXPECT_EQ(bound, text("' '.join(n for n in moduleOrder if n in vars(Avatera))"));
  EXPECT_EQ(text("' '.join(n for n, v in vars(Avatera).items() if isinstance(v, type) and "
                 "not n.startswith('__') and n not in moduleOrder)"),
            "");
  // What this module binds today; each class bound later adds itself here.
  for (const char* expected : {"StringVec", "AvObject", "Hesk", "AvReach", "AvReachManager",
                               "AvDiphoneManager", "AvDiphone", "AvScene", "TransitionRule"})
    EXPECT_NE((" " + bound + " ").find(std::string(" ") + expected + " "), std::string::npos)
        << expected;
}

TEST_F(PythonModuleTest, SceneLookupsAndManagers) {
  // Comparing with "is" asks for one Python object per engine object. A binding that wrapped the
  // scene anew at each call would still work for calls but would fail here, and state that scripts
  // hang on the object would be lost.
  EXPECT_EQ(integer("int(getScene() is getScene())"), 1);
  EXPECT_EQ(text("getScene().getName()"), "");
  // An unknown name is answered with None, not with an exception, so scripts can test for it.
  EXPECT_EQ(integer("int(scene.getCharacter('nobody') is None and scene.getPawn('nobody') is None)"),
            1);
  ASSERT_TRUE(run("scene.createCharacter('c', '')\nscene.createPawn('p')"));
  // A character can also be looked up as a pawn, and it still arrives as AvCharacter, the class of
  // the actual object and not the declared return type. The two names are joined without a
  // separator, hence the run-together text.
  EXPECT_EQ(text("type(scene.getPawn('c')).__name__ + type(scene.getPawn('p')).__name__"),
            "AvCharacterAvPawn");
  // Identity matters for the managers as well: two calls must hand back the same Python object.
  EXPECT_EQ(integer("int(scene.getServiceManager() is scene.getServiceManager())"), 1);
  // The managers come as their classes.
  EXPECT_EQ(text("type(scene.getJointMapManager()).__name__ + ' ' + "
                 "type(scene.getRetargetManager()).__name__ + ' ' + "
                 "type(scene.getBlendManager()).__name__"),
            "AvJointMapManager AvRetargetManager AvAnimationBlendManager");
  EXPECT_EQ(text("type(scene.getRigcastManager()).__name__"), "AvRigcastManager");
  EXPECT_EQ(text("type(scene.getParser()).__name__ + ' ' + "
                 "type(scene.getBehaviorSetManager()).__name__"),
            "AvParser AvBehaviorSetManager");
  ASSERT_TRUE(run("scene.addAssetPath('script', 'somewhere')"));
  // Index 0 requires the path just added to be the first local script path, so the test also
  // relies on starting with none.
  EXPECT_EQ(text("scene.getLocalAssetPaths('script')[0]"), "somewhere");
  EXPECT_EQ(integer("int(scene.getScale() > 0.0099 and sim.getTime() == 0)"), 1);
  // Setting the time takes effect at once; no scene update is needed before getTime reads it back.
  ASSERT_TRUE(run("sim.setTime(5)"));
  EXPECT_EQ(integer("int(sim.getTime())"), 5);
}

TEST_F(PythonModuleTest, SystemParametersCamerasAndTheViewer) {
  ASSERT_TRUE(run("scene.setSystemParameter('kept', 'value')"));
  // The value is set through the instance and read through the class, which works only while these
  // methods are bound as static.
  EXPECT_EQ(text("AvScene.getSystemParameter('kept')"), "value");
  ASSERT_TRUE(run("AvScene.removeAllSystemParameters()"));
  // A parameter that does not exist reads as an empty string, not as None and not as an error.
  EXPECT_EQ(text("scene.getSystemParameter('kept')"), "");

  // With no camera in the scene there is no current one. Creating the first makes it current, and
  // removing it brings back None.
  EXPECT_EQ(integer("int(getCamera() is None)"), 1);
  ASSERT_TRUE(run("camera = scene.createCamera('view')"));
  EXPECT_EQ(text("type(getCamera()).__name__ + ' ' + getCamera().getName()"), "Camera view");
  ASSERT_TRUE(run("scene.removeCamera(camera)"));
  EXPECT_EQ(integer("int(getCamera() is None)"), 1);
  // The script still holds its variable after the removal. The call must raise, because the engine
  // object behind it is gone.
  EXPECT_TRUE(raises("camera.getName()", "RuntimeError"));

  EXPECT_EQ(integer("int(getViewer() is None)"), 1);
  // The viewer depends on a factory: before one is set getViewer gives None, afterwards it gives a
  // viewer, and the same one on the second call.
  AvScene::getScene()->setViewerFactory(new GmViewerFactory);
  EXPECT_EQ(integer("int(getViewer() is getViewer() and type(getViewer()) is Viewer)"), 1);
  // "view" was removed above and the script made no other camera, yet one name is listed:
  // cameraDefault, which is there once the viewer has been asked for.
  EXPECT_EQ(text("','.join(scene.getCameraNames())"), "cameraDefault");
}

TEST_F(PythonModuleTest, ListGettersReturnCopies) {
  ASSERT_TRUE(run("scene.createCharacter('a', '')\nscene.createCharacter('b', '')"));
  // The script's list ends as "b", "ghost". If the getter handed out the engine's own container,
  // this edit would lose character "a" from the scene.
  ASSERT_TRUE(run("names = scene.getCharacterNames()\nnames.append('ghost')\ndel names[0]"));
  EXPECT_EQ(text("','.join(scene.getCharacterNames())"), "a,b");
  // The same is read from C++ so that a fault in the list conversion cannot hide a changed scene.
  EXPECT_EQ(AvScene::getScene()->getCharacterNames().size(), 2u);
  EXPECT_EQ(integer("scene.getNumCharacters()"), 2);
}

TEST_F(PythonModuleTest, ListContainersFollowTheListProtocolButTakeNoPlainLists) {
  // Extending a container with itself is the edge case here: the source grows while it is read.
  // One element must become exactly two, without an endless loop or a read through moved storage.
  ASSERT_TRUE(run(R"(
v = StringVec()
for word in ('a', 'b', 'c', 'd'): v.append(word)
f = FloatVec(); f.append(1.5); f.extend(f)
)"));
  EXPECT_EQ(text("','.join(v[1:3])"), "b,c");
  // A slice keeps the container type, so it can be passed on to engine calls that accept a
  // StringVec and refuse a list.
  EXPECT_EQ(text("type(v[1:3]).__name__"), "StringVec");
  EXPECT_EQ(integer("int('c' in v and 'z' not in v and len(v) == 4)"), 1);
  EXPECT_EQ(integer("int(len(f) == 2 and f[1] == 1.5)"), 1);
  // Four elements have indices 0 to 3, so 4 is the first one out of range.
  EXPECT_TRUE(raises("v[4]", "IndexError"));
  EXPECT_TRUE(raises("v.append(1)", "TypeError"));
  // The engine's containers are not converted from Python lists. The same call with a StringVec,
  // on the next line, shows that the type of the argument is what was refused.
  EXPECT_TRUE(raises("StringAttribute().setValidValues(['a', 'b'])", "TypeError"));
  EXPECT_TRUE(run("StringAttribute().setValidValues(v)"));
}

TEST_F(PythonModuleTest, MapsRaiseKeyNotFound) {
  // The second assignment to "k" replaces the first. StringMap therefore holds one entry, and with
  // the single entry of the QuatMap the two lengths below add up to 2.
  ASSERT_TRUE(run(R"(
m = StringMap()
m['k'] = 'one'
m['k'] = 'two'
q = QuatMap(); q['r'] = GmQuat(1, 0, 0, 0)
)"));
  EXPECT_EQ(text("m['k']"), "two");
  EXPECT_EQ(integer("len(m) + len(q)"), 2);
  EXPECT_EQ(integer("int(q['r'].getData(0) == 1)"), 1);
  ASSERT_TRUE(run("del m['k']"));
  // A try block is not an expression, so the snippet leaves its answer in ret. The whole args
  // tuple is compared: the message is a fixed text, unlike that of a Python dict, which carries
  // the missing key.
  EXPECT_EQ(integer(R"(0
try:
    m['k']
except KeyError as error:
    ret = int(error.args == ('Key not found',))
)"),
            1);
  EXPECT_TRUE(raises("del m['k']", "KeyError"));
  // Reading from an empty map must raise. A binding that used the C++ index operator would quietly
  // insert a default value instead.
  EXPECT_TRUE(raises("VecMap()['x']", "KeyError"));
  EXPECT_TRUE(raises("m['k'] = 5", "TypeError"));
}

TEST_F(PythonModuleTest, ValueTypes) {
  // The square root of 9 + 16 + 0 is 5, which is exact in floating point, so equality is fine
  // here. The normalised 3 / 5 below is not exact and needs a tolerance.
  EXPECT_EQ(integer("int(GmVec(3, 4, 0).len() == 5)"), 1);
  EXPECT_EQ(integer("v = GmVec(3, 4, 0)\nv.normalize()\nret = int(abs(v.getData(0) - 0.6) < 1e-6)"),
            1);
  EXPECT_EQ(integer("int(GmQuat(1, 0, 0, 0).getData(0) == 1 and GmQuat().getAngle() == 0)"), 1);
  // The size is the maximum corner minus the minimum, taken per axis. Three different values
  // reveal swapped axes.
  EXPECT_EQ(integer("s = GmBox(GmVec(0,0,0), GmVec(1,2,3)).getSize()\n"
                    "ret = int((s.getData(0), s.getData(1), s.getData(2)) == (1, 2, 3))"),
            1);
  // A box made without corners is empty, which is not the same as a box at the origin.
  EXPECT_EQ(integer("int(GmBox().isEmpty() and not GmBox(GmVec(0,0,0), GmVec(1,1,1)).isEmpty())"),
            1);
  // Corners are copies.
  EXPECT_EQ(integer("b = GmBox(GmVec(0,0,0), GmVec(1,1,1))\nb.getMinimum().setData(0, 5)\n"
                    "ret = int(b.getMinimum().getData(0) == 0)"),
            1);
  // Element (0, 3) moves to (3, 0). The two indices differ, so a transpose that did nothing would
  // leave the value in the wrong place and fail.
  EXPECT_EQ(integer("m = GmMat()\nm.setData(0, 3, 7)\nm.transpose()\nret = int(m.getData(3, 0))"),
            7);
  // Negative indices are refused too; they do not count from the end as in a Python list. The
  // upper limits tried are the first invalid ones: 3 for a vector, 4 for a quaternion and for a
  // matrix row.
  for (const char* outside :
       {"GmVec().getData(3)", "GmVec().getData(-1)", "GmVec().setData(3, 1)",
        "GmQuat().getData(4)", "GmQuat().setData(-1, 0)", "GmMat().getData(4, 0)",
        "GmMat().setData(0, -1, 1)"})
    EXPECT_TRUE(raises(outside, "IndexError")) << outside;
  EXPECT_TRUE(raises("GmVec([1, 2, 3])", "TypeError"));
}

TEST_F(PythonModuleTest, AttributesNotifyUnlessSetFast) {
  ASSERT_TRUE(run(R"(
o = AvObject()
b = o.createBoolAttribute('flag', False, False, 'group', 5, False, False, False, 'a flag')
watcher = AvObserver()
b.registerObserver(watcher)
)"));
  EXPECT_EQ(integer("int(watcher.hasDependency(b))"), 1);
  EXPECT_EQ(text("o.getAttribute('flag').getAttributeInfo().getDescription()"), "a flag");
  EXPECT_EQ(integer("int(type(o.getAttribute('flag')) is BoolAttribute)"), 1);
  EXPECT_EQ(integer("int(o.getAttribute('missing') is None)"), 1);
  AvTestCountingObserver counter;
  // The cast yields the engine attribute behind the script's global b, so the C++ counter watches
  // the very object that the script changes below.
  pybind11::module_::import("__main__").attr("b").cast<BoolAttribute*>()->registerObserver(
      &counter);
  ASSERT_TRUE(run("o.setBool('flag', True)"));
  EXPECT_EQ(integer("int(b.getValue())"), 1);
  ASSERT_TRUE(run("o.setBoolAttribute('flag', False)\nb.setValue(True)"));
  // One notification for each of three writes, made by setBool, setBoolAttribute and setValue. The
  // value goes from False to True, False and True again, so each write is a real change; the test
  // says nothing about writing the same value twice.
  EXPECT_EQ(counter.notified, 3);
  ASSERT_TRUE(run("b.setValueFast(False)\nb.setDefaultValue(True)"));
  // The two flags are packed into one number: value 0 times 10 plus default 1 gives 1. The fast
  // write did change the value, yet the count below stays at 3, and setting the default adds
  // nothing either.
  EXPECT_EQ(integer("int(b.getValue()) * 10 + int(b.getDefaultValue())"), 1);
  EXPECT_EQ(counter.notified, 3);
  ASSERT_TRUE(run(R"(
i = o.createIntAttribute('count', 3, False, '', 0, False, False, False, '')
o.setInt('count', 9)
d = o.createDoubleAttribute('d', 1.5, False, '', 0, False, False, False, '')
s = o.createStringAttribute('s', 'x', False, '', 0, False, False, False, '')
o.setString('s', 'y')
v = o.createVec3Attribute('v', 1, 2, 3, False, '', 0, False, False, False, '')
o.setVec3('v', 4, 5, 6)
)"));
  // 9 from the integer and 6 from the third component of the vector make 15, so both setters must
  // have worked.
  EXPECT_EQ(integer("i.getValue() + int(v.getValue().getData(2))"), 15);
  // The text is "y" followed at once by the names. They come in alphabetical order, not in order
  // of creation, where "flag" was first.
  EXPECT_EQ(text("s.getValue() + ','.join(o.getAttributeNames())"), "ycount,d,flag,s,v");
  EXPECT_EQ(integer("o.getNumAttributes()"), 5);
}

TEST_F(PythonModuleTest, CreateControllerKnowsItsTypeWords) {
  EXPECT_EQ(text("type(createController('schedule', 's')).__name__"), "SchedulerController");
  EXPECT_EQ(text("createController('curvewriter', 'w').getName()"), "w");
  // The eyelid word succeeds but its object shows up as plain AvController, unlike "schedule",
  // which arrives as its own class.
  EXPECT_EQ(text("type(createController('eyelid', 'e')).__name__"), "AvController");
  // The words are case-sensitive, and an unknown one gives None instead of raising.
  EXPECT_EQ(integer("int(createController('Schedule', 's') is None)"), 1);
  EXPECT_EQ(integer("int(createController('unknown', 's') is None)"), 1);
  EXPECT_EQ(integer("int(getCamera() is None and getViewer() is None)"), 1);
}

TEST_F(PythonModuleTest, TextWithInvalidUtf8BytesRoundTrips) {
  // Neither byte can be decoded: E9 starts a three-byte sequence that does not follow, and FF does
  // not occur in UTF-8.
  const std::string name = "caf\xE9\xFF";
  ASSERT_NE(AvScene::getScene()->createCharacter(name, ""), nullptr);
  // Each undecodable byte becomes a lone surrogate, 0xDC00 plus the byte, so E9 turns into U+DCE9.
  // This is Python's surrogateescape scheme, and it can be undone without loss.
  EXPECT_EQ(text("repr(scene.getCharacterNames()[0])"), "'caf\\udce9\\udcff'");
  EXPECT_EQ(integer("int(scene.getCharacter(scene.getCharacterNames()[0]) is not None)"), 1);
  // Back in C++ the text must equal the original bytes. A strict encoder would raise on the
  // surrogates instead.
  EXPECT_EQ(text("scene.getCharacterNames()[0]"), name);
  // The log is emptied so that the comparison of the whole list sees the printed line and nothing
  // before it.
  log->lines.clear();
  ASSERT_TRUE(run("printlog(scene.getCharacterNames()[0])"));
  EXPECT_EQ(log->lines, std::vector<std::string>{name + "\n"});
  // The backslashes are doubled for C++, so Python itself reads the escapes and passes a bytes
  // object, which is accepted as a name as it stands.
  EXPECT_EQ(integer("int(scene.getCharacter(b'caf\\xe9\\xff') is not None)"), 1);
}

}  // namespace
