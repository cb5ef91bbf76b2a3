// Python objects that refer to engine objects: when the engine deletes one, the Python object
// raises RuntimeError instead of reaching freed memory; Python-made objects that engine
// registries hold stay alive while registered.
#include <gtest/gtest.h>

#include "controllers/av_controller.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_scheduler2.h"
#include "python/av_binding.h"
#include "python_test_support.h"
#include "scene/av_character.h"
#include "scene/character_test_support.h"
#include "scene/av_event_manager.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_event.h"

namespace py = pybind11;

namespace {

using PythonReferencesTest = PythonTest;

// Two variables refer to the character, one from its creation and one from a lookup, and both must
// go stale. getNumAttributes is among the calls tried so that a method the character shares with
// other objects is covered as well.
TEST_F(PythonReferencesTest, ARemovedCharacterOrPawnIsStale) {
  ASSERT_TRUE(run(R"(
c = scene.createCharacter('c', '')
p = scene.createPawn('p')
same = scene.getCharacter('c')
scene.removeCharacter('c')
scene.removePawn('p')
)"));
  for (const char* use : {"c.getName()", "same.getNumAttributes()", "p.getName()"})
    EXPECT_TRUE(raises(use, "RuntimeError")) << use;
}

TEST_F(PythonReferencesTest, ANewObjectAtAFreedAddressGetsAPythonObjectOfItsOwn) {
  // Creating and deleting twenty times makes it likely that the allocator hands out a used address
  // again. The stale Python objects stay in the list on purpose: a table keyed by address that
  // kept their entries would return one of them for "fresh".
  ASSERT_TRUE(run(R"(
old = []
for i in range(20):
    old.append(scene.createCharacter('c%d' % i, ''))
    scene.removeCharacter('c%d' % i)
fresh = scene.createCharacter('fresh', '')
)"));
  EXPECT_EQ(integer("int(all(o is not fresh for o in old))"), 1);
  EXPECT_EQ(text("fresh.getName()"), "fresh");
  // The old object must not come back to life when a new character takes its address.
  EXPECT_TRUE(raises("old[-1].getName()", "RuntimeError"));
}

TEST_F(PythonReferencesTest, AResetSceneAndItsManagersAreStale) {
  // The references are taken before the reset, one for each kind of object that goes with the
  // scene. Holding them in Python must not keep the old scene alive.
  ASSERT_TRUE(run(R"(
oldScene = scene
oldSim = sim
oldEvents = scene.getEventManager()
oldAssets = scene.getAssetManager()
oldServices = scene.getServiceManager()
oldProfiler = scene.getProfiler()
reset()
)"));
  for (const char* use :
       {"oldScene.getNumPawns()", "oldSim.getTime()", "oldEvents.getNumHandlers()",
        "oldAssets.getName()", "oldServices.getNumServices()", "oldProfiler.printLegend()"})
    EXPECT_TRUE(raises(use, "RuntimeError")) << use;
  // The name getScene has to lead to the new scene, which starts without pawns, and not to the old
  // Python object.
  EXPECT_EQ(integer("int(getScene() is not oldScene and getScene().getNumPawns() == 0)"), 1);
}

// A controller whose track has played out, for the character's prune to take away.
class FinishedController : public AvController {
 public:
  FinishedController() {
    // The controller goes by the interpolator's type name, although its class is a local one, so
    // code that judges controllers by that name treats it as an interpolator.
    set_type_name(MeTypeNames::MeCtInterpolator());
    setName("finished");
  }
  double controller_duration() override { return -1.0; }
};

TEST_F(PythonReferencesTest, APrunedControllerIsStaleAndOneMadeInPythonLivesOn) {
  AvScene* scene = AvScene::getScene();
  AvCharacter* bob = scene->createCharacter("bob", "");
  ASSERT_EQ(bob->initCharacter(makeChainSkeleton({"spine1", "skullbase"}), nullptr, nullptr, ""),
            0);
  // The test keeps no owning reference, so the scheduler's track is what holds the controller and
  // pruning the track deletes it.
  auto* finished = new FinishedController;
  bob->getMotionScheduler()->schedule(finished, 0.0, MeCtScheduler2::BlendKey{0.0f, 1.0f},
                                      MeCtScheduler2::BlendKey{1.0f, 0.0f});
  // The wrapper made here refers to the controller without keeping it alive. If it did keep it,
  // the call after the prune would succeed instead of raising.
  py::module_::import("__main__").attr("finished") = avpy::ref<AvController>(finished);
  EXPECT_EQ(text("finished.getName()"), "finished");
  // The clock is moved past the start at 0 before pruning. The check for an empty scheduler then
  // proves that the track really went, without which the error below would mean little.
  scene->getSimulationManager()->setTime(2.0);
  bob->pruneControllers();
  ASSERT_TRUE(bob->getMotionScheduler()->tracks().empty());
  EXPECT_TRUE(raises("finished.getName()", "RuntimeError"));

  // One made in Python holds a reference of its own: the tree's release leaves it alive.
  ASSERT_TRUE(run("made = createController('schedule', 'made')"));
  auto* made = py::module_::import("__main__").attr("made").cast<MeCtScheduler2*>();
  // Scheduled at 2.0, the present time of the simulation, and pruned at 4.0, so the steps match
  // those of the first controller. What differs is who made it.
  bob->getMotionScheduler()->schedule(made, 2.0, MeCtScheduler2::BlendKey{0.0f, 1.0f},
                                      MeCtScheduler2::BlendKey{1.0f, 0.0f});
  scene->getSimulationManager()->setTime(4.0);
  bob->pruneControllers();
  ASSERT_TRUE(bob->getMotionScheduler()->tracks().empty());
  EXPECT_EQ(text("made.getName()"), "made");
  ASSERT_TRUE(run("del made"));
}

TEST_F(PythonReferencesTest, AReplacedAttributeAndItsInformationAreStale) {
  // The second attribute has the same name but another type, so the first cannot be updated and is
  // replaced. Its information object goes with it, and both variables become stale.
  ASSERT_TRUE(run(R"(
o = AvObject()
first = o.createIntAttribute('n', 1, False, '', 0, False, False, False, '')
info = first.getAttributeInfo()
second = o.createDoubleAttribute('n', 2, False, '', 0, False, False, False, '')
)"));
  EXPECT_TRUE(raises("first.getValue()", "RuntimeError"));
  EXPECT_TRUE(raises("info.getPriority()", "RuntimeError"));
  EXPECT_EQ(integer("int(second.getValue())"), 2);
  // Clearing deletes the attributes although the script still holds one of them.
  ASSERT_TRUE(run("o.clearAttributes()"));
  EXPECT_TRUE(raises("second.getValue()", "RuntimeError"));
}

// What a replayed scene script does to a live character: its observers must stay connected.
TEST_F(PythonReferencesTest, ARecreatedAttributeOfTheSameTypeIsTheSameObject) {
  // With the same name and type the existing attribute takes the new value and settings in place.
  // The info fetched earlier shows priority 5 instead of 0, so the information object is kept too.
  ASSERT_TRUE(run(R"(
o = AvObject()
first = o.createIntAttribute('n', 1, False, '', 0, False, False, False, '')
info = first.getAttributeInfo()
again = o.createIntAttribute('n', 2, False, 'g', 5, False, False, False, 'again')
)"));
  EXPECT_EQ(integer("int(again is first)"), 1);
  EXPECT_EQ(integer("first.getValue()"), 2);
  EXPECT_EQ(integer("info.getPriority()"), 5);
  EXPECT_EQ(text("info.getDescription()"), "again");
}

TEST_F(PythonReferencesTest, AnEventKeptAfterItsDispatchIsStale) {
  ASSERT_TRUE(run(R"(
class Keeper(AvEventHandler):
    def executeAction(self, event):
        global kept
        kept = event
scene.getEventManager().addEventHandler('keep', Keeper())
)"));
  {
    // The event lives on the stack of this inner block. The handler's reference still works after
    // handleEvent returns, because the event exists until the closing brace.
    AvEvent event("keep", "briefly");
    AvScene::getScene()->getEventManager()->handleEvent(&event, 0.0);
    EXPECT_EQ(text("kept.getParameters()"), "briefly");
  }
  // The destructor has run by now, and the Python global must have noticed. The next check makes
  // sure a stale object is also refused while arguments are converted, before the engine could
  // receive a dangling pointer.
  EXPECT_TRUE(raises("kept.getParameters()", "RuntimeError"));
  // As an argument too.
  EXPECT_TRUE(raises("scene.getEventManager().handleEvent(kept, 0)", "RuntimeError"));
}

TEST_F(PythonReferencesTest, RegistriesKeepWhatPythonMadeWhileItIsRegistered) {
  // The scene's own services (the message bus, physics) are there already.
  const int servicesBefore = integer("scene.getServiceManager().getNumServices()");
  // Each object is passed as a temporary or has its name deleted, so the registry is its one
  // holder. The forced collection would destroy anything kept by a bare C++ pointer. The counters
  // sit on the classes because the instances can no longer be reached by name.
  ASSERT_TRUE(run(R"(
import gc
class Counting(AvScript):
    calls = 0
    def update(self, t): Counting.calls += 1
class Handler(AvEventHandler):
    calls = 0
    def executeAction(self, event): Handler.calls += 1
scene.addScript('temporary', Counting())
scene.getEventManager().addEventHandler('e', Handler())
service = AvService()
scene.getServiceManager().addService(service)
del service
scene.setCharacterListener(AvCharacterListener())
gc.collect()
)"));
  AvScene::getScene()->update();
  AvEvent event("e", "");
  AvScene::getScene()->getEventManager()->handleEvent(&event, 0.0);
  // The listener made in Python is told of a new character (and does nothing).
  ASSERT_TRUE(run("scene.createCharacter('told', '')"));
  // One update and one event give 1 * 10 + 1 = 11. The tens digit counts the script and the units
  // digit the handler, so a failure shows which of them was lost or called twice.
  EXPECT_EQ(integer("Counting.calls * 10 + Handler.calls"), 11);
  EXPECT_EQ(integer("scene.getServiceManager().getNumServices()"), servicesBefore + 1);

  // Removed, it goes with its last Python reference.
  ASSERT_TRUE(run("scene.removeScript('temporary')\nscene.setCharacterListener(None)\ngc.collect()"));
  AvScene::getScene()->update();
  // The second update must leave the count at 1, since the script was removed before it.
  EXPECT_EQ(integer("Counting.calls"), 1);
}

}  // namespace
