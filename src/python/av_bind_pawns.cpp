// Pawns, cameras and characters. All are made by the scene only (createPawn, createCamera,
// createCharacter): a pawn outside the scene's registry would be updated by no frame.
#include "controllers/av_controller.h"
#include "controllers/av_face_definition.h"
#include "gm/gm_box.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "python/av_python_references.h"
#include "scene/av_behavior.h"
#include "scene/av_character.h"
#include "scene/av_mini_brain.h"
#include "scene/av_pawn.h"
#include "scene/gm_camera.h"
#include "scene/hesk.h"
#include "skeleton/av_skeleton.h"

namespace py = pybind11;
using avpy::method;
using avpy::Self;

namespace {

// A hook whose class has no script class: scripts can only take it away, with None.
template <class Hook>
Hook* noneOnly(const py::object& hook, const char* className) {
  // The hook arrives as a plain Python object so that this check, not pybind11's argument
  // conversion, decides what is refused and how it is worded. Anything but None becomes a Python
  // TypeError; for "MiniBrain" it reads "No script class is registered for MiniBrain; only None
  // can be passed." The throw comes before the caller reaches its setter, so a refused call leaves
  // the current hook in place.
  if (!hook.is_none())
    throw py::type_error(std::string("No script class is registered for ") + className +
                         "; only None can be passed.");
  // The null pointer carries the type Hook*, so a caller can wrap it directly in the smart pointer
  // its setter expects.
  return nullptr;
}

}  // namespace

// Exposes pawns, cameras and characters to Python as one hierarchy: cameras and characters both
// derive from AvPawn, which derives from AvObject. Scripts thus move all three with the same
// position and orientation calls and use the attribute methods on each. AvPawn has to be
// registered before the other two, and bindObjectModel must have run earlier to supply AvObject.
// Most calls go straight to the C++ member, while a character's two hooks, the hesk and the mini
// brain, need lambdas because their ownership differs.
void bindPawns(py::module_& module) {
  // No py::init is given, and pybind11 does not pass a base's constructor on, so AvPawn() raises
  // TypeError in Python even though AvObject() works. getName is bound again with its own help
  // text; it still calls AvObject's member, and the class given to method is the one being bound,
  // not the one that declares the function. The smooth setters take a duration besides the target,
  // while the plain ones take the new value alone.
  py::class_<AvPawn, AvObject>(module, "AvPawn")
      .def("getName", method<AvPawn>(&AvObject::getName), "Returns the name of the pawn..")
      .def("getSkeleton", method<AvPawn>(&AvPawn::getSkeleton),
           "Returns the skeleton object of the pawn.")
      .def("setSkeleton", method<AvPawn>(&AvPawn::setSkeleton), py::arg("skeleton"),
           "Attaches the skeleton to the character.")
      .def("setName", method<AvPawn>(&AvPawn::setName), py::arg("name"),
           "Sets or changes the name of the character.")
      .def("getPosition", method<AvPawn>(&AvPawn::getPosition),
           "Returns the current position of the character's world offset.")
      .def("getOrientation", method<AvPawn>(&AvPawn::getOrientation),
           "Returns the current orientation of the character's world offset.")
      .def("setPosition", method<AvPawn>(&AvPawn::setPosition), py::arg("position"),
           "Sets the current position of the character's world offset.")
      .def("setPositionSmooth", method<AvPawn>(&AvPawn::setPositionSmooth), py::arg("target"),
           py::arg("duration"),
           "Sets the current position of the character's world offset. The character will be "
           "translated smoothly overtime to avoid popping.")
      .def("setOrientation", method<AvPawn>(&AvPawn::setOrientation), py::arg("orientation"),
           "Set the current orientation of the character's world offset.")
      .def("setHPR", method<AvPawn>(&AvPawn::setHPR), py::arg("hpr"),
           "Sets the heading, pitch and roll of the character's world offset.")
      .def("getHPR", method<AvPawn>(&AvPawn::getHPR),
           "Gets the heading, pitch and roll of the character's world offset.")
      .def("setHPRSmooth", method<AvPawn>(&AvPawn::setHPRSmooth), py::arg("targetHpr"),
           py::arg("duration"),
           "Sets the heading, pitch and roll of the character's world offset. The character will "
           "be rotated smoothly overtime to avoid popping.");

  // The Python name is Camera, not the C++ class name, so scripts and isinstance tests must use
  // that. setEye and setCenter take three separate numbers, as in camera.setEye(0, 166, 185), and
  // passing one list does not match their signature; setUpVector takes a single argument. The pawn
  // methods are inherited, and like a pawn a camera has no constructor here.
  py::class_<GmCamera, AvPawn>(module, "Camera")
      .def("print", method<GmCamera>(&GmCamera::print), "Shows all the camera statistics. ")
      .def("reset", method<GmCamera>(&GmCamera::reset),
           "Reset camera with camera eye (0 166 185), camera center (0 92 0). ")
      .def("setEye", method<GmCamera>(&GmCamera::setEye), py::arg("x"), py::arg("y"), py::arg("z"),
           "Set camera eye position. \n Input: camera eye position(should only have three number "
           "in the input list) e.g. [0, 0, 0] \n Output: NULL")
      .def("getEye", method<GmCamera>(&GmCamera::getEye), "Get camera eye position.")
      .def("setCenter", method<GmCamera>(&GmCamera::setCenter), py::arg("x"), py::arg("y"),
           py::arg("z"),
           "Set camera center. \n Input: camera center position(should only have three number "
           "in the input list) e.g. [0, 0, 0] \n Output: NULL")
      .def("getCenter", method<GmCamera>(&GmCamera::getCenter), "Get camera center.")
      .def("setScale", method<GmCamera>(&GmCamera::setScale), py::arg("scale"),
           "Set camera scale. \n camera scale: NULL \n Output: NULL")
      .def("getScale", method<GmCamera>(&GmCamera::getScale), "Get camera scale.")
      .def("setUpVector", method<GmCamera>(&GmCamera::setUpVector), py::arg("up"),
           "Set camera up vector.")
      .def("getUpVector", method<GmCamera>(&GmCamera::getUpVector), "Returns the camera up vector.")
      .def("setFov", method<GmCamera>(&GmCamera::setFov), py::arg("fovy"),
           "Set's the camera's field of view.")
      .def("getFov", method<GmCamera>(&GmCamera::getFov), "Get's the camera's field of view.")
      .def("setNearPlane", method<GmCamera>(&GmCamera::setNearPlane), py::arg("znear"),
           "Set's the camera's near plane.")
      .def("getNearPlane", method<GmCamera>(&GmCamera::getNearPlane),
           "Get's the camera's near plane.")
      .def("setFarPlane", method<GmCamera>(&GmCamera::setFarPlane), py::arg("zfar"),
           "Set's the camera's far plane.")
      .def("getFarPlane", method<GmCamera>(&GmCamera::getFarPlane), "Get's the camera's far plane.")
      .def("setAspectRatio", method<GmCamera>(&GmCamera::setAspectRatio), py::arg("aspect"),
           "Set's the camera's aspect ratio.")
      .def("getAspectRatio", method<GmCamera>(&GmCamera::getAspectRatio),
           "Get's the camera's aspect ratio.");

  using Character = AvCharacter;
  // The order of the bases matters: Python cannot build a method resolution order that puts
  // AvObject before its own subclass AvPawn, so swapping them would fail when the class is
  // created. A voice is set in two parts, a kind through setVoice and a code through setVoiceCode,
  // and the backup voice has its own such pair. Scripts walk the controllers by pairing
  // getNumControllers with getControllerByIndex, and the behaviors by pairing getNumBehaviors with
  // getBehavior.
  py::class_<Character, AvPawn, AvObject>(module, "AvCharacter")
      .def("setMeshMap", method<Character>(&Character::setMeshMap), py::arg("file"),
           "Set the OpenCollada file for the character which contains all the smoothbinding "
           "information.")
      .def("addMesh", method<Character>(&Character::addMesh), py::arg("file"))
      .def("isAutomaticPruning", method<Character>(&Character::isAutomaticPruning),
           "Returns true if the character's cotnroller are automatically pruned.")
      .def("setAutomaticPruning", method<Character>(&Character::setAutomaticPruning), py::arg("on"))
      .def("pruneControllers", method<Character>(&Character::pruneControllers))
      .def("startMotionRecord", method<Character>(&Character::startMotionRecord),
           py::arg("frameRate"))
      .def("stopMotionRecord", method<Character>(&Character::stopMotionRecord), py::arg("file"))
      .def("setSoftEyes", method<Character>(&Character::setSoftEyes), py::arg("on"))
      .def("isSoftEyes", method<Character>(&Character::isSoftEyes))
      .def("setUseVisemeCurves", method<Character>(&Character::setUseVisemeCurves), py::arg("use"))
      .def("isUseVisemeCurves", method<Character>(&Character::isUseVisemeCurves))
      .def("setVisemeTimeOffset", method<Character>(&Character::setVisemeTimeOffset),
           py::arg("seconds"))
      .def("getVisemeTimeOffset", method<Character>(&Character::getVisemeTimeOffset))
      .def("getNumControllers", method<Character>(&Character::getNumControllers),
           "Returns number of top level controllers inside this character.")
      .def("createStandardControllers", method<Character>(&Character::createStandardControllers))
      .def("getControllerByIndex", method<Character>(&Character::getControllerByIndex),
           py::arg("index"))
      .def("getControllerByName", method<Character>(&Character::getControllerByName),
           py::arg("name"))
      .def("getControllerNames", method<Character>(&Character::getControllerNames))
      .def("setVoice", method<Character>(&Character::setVoice), py::arg("kind"),
           "Sets the voice type: remote, audiofile, text or none (use \"\").")
      .def("setVoiceCode", method<Character>(&Character::setVoiceCode), py::arg("code"))
      .def("setVoiceBackup", method<Character>(&Character::setVoiceBackup), py::arg("kind"),
           "Sets the voice backup type: remote, audiofile, text or none (use \"\").")
      .def("setVoiceBackupCode", method<Character>(&Character::setVoiceBackupCode), py::arg("code"),
           "Sets the voice backup code. For audiofile type, this is a path.")
      .def("getVoice", method<Character>(&Character::getVoice))
      .def("getVoiceCode", method<Character>(&Character::getVoiceCode))
      // The backup voice's kind, as getVoice gives the voice's; its code has a getter of its own.
      .def("getVoiceBackup", method<Character>(&Character::getVoiceBackup))
      .def("getVoiceBackupCode", method<Character>(&Character::getVoiceBackupCode))
      .def("setFaceDefinition", method<Character>(&Character::setFaceDefinition),
           py::arg("definition"), "Sets face definition (visemes, action units) for a character.")
      .def("getFaceDefinition", method<Character>(&Character::getFaceDefinition),
           "Gets face definition (visemes, action units) for a character.")
      .def("getHeight", method<Character>(&Character::getHeight))
      .def("getBoundingBox", method<Character>(&Character::getBoundingBox))
      .def("getNumBehaviors", method<Character>(&Character::getNumBehaviors))
      .def("getBehavior", method<Character>(&Character::getBehavior), py::arg("index"))
      .def(
          "setHesk",
          [](Self<Character> self, avpy::Arg<Hesk> hesk) {
            // The character holds the hook without owning it; one made in Python stays alive
            // while it is set.
            self->setHesk(hesk.ptr);
            // The character already has its new pointer by now, so letting go of a former hook
            // cannot leave it pointing at a destroyed object. A null pointer means the hook was
            // cleared, and the pin is removed instead of set. Both branches must use the same key,
            // or clearing would leave the old hook pinned to the character.
            if (hesk.ptr)
              avpy::pin(self.ptr, "hesk", hesk.source);
            else
              avpy::unpin(self.ptr, "hesk");
          },
          py::arg("hesk"))
      .def("getHesk", method<Character>(&Character::getHesk))
      .def(
          "setMiniBrain",
          [](Self<Character> self, const py::object& brain) {
            // The setter takes a unique_ptr, so the character would own a mini brain, unlike the
            // hesk, which it only points to; that is why nothing is pinned here. From Python the
            // pointer is null each time the setter runs, since noneOnly throws for other values,
            // and so the call can only take the brain away. The argument is evaluated first, so
            // after a TypeError setMiniBrain has not been called.
            self->setMiniBrain(
                std::unique_ptr<AvMiniBrain>(noneOnly<AvMiniBrain>(brain, "MiniBrain")));
          },
          py::arg("brain"))
      .def("getMiniBrain", [](Self<Character> self) {
        // There is no registered Python class to convert a mini brain to, so the result goes
        // through unboundResult with the class name instead of through method, as the other
        // getters do. The name matches the one given to noneOnly above, so scripts meet one name
        // for the hook in both directions.
        return avpy::unboundResult(self->getMiniBrain(), "MiniBrain");
      });
}
