// Parameterized-animation states (blends) of every dimension, the transitions between them and
// the scene's blend manager. Blends and transitions are made by the manager only, which owns
// them. Older scripts use the "State" names and the "Correspondance" spelling: both are kept.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "skeleton/av_event.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/av_animation_transition.h"
#include "synthesis/av_animation_transition_rule.h"
#include "synthesis/av_motion_blend_base.h"

namespace py = pybind11;
using avpy::Arg;
using avpy::method;
using avpy::Self;

namespace {

using Blend = AvAnimationBlend;
using Names = std::vector<std::string>;
using Numbers = std::vector<double>;

// The manager's states as scripts know them: a state of no scriptable class is None.
avpy::Ref<Blend> scriptable(PABlend* blend) {
  // The cast is checked at run time because the manager hands out PABlend pointers, and not each
  // of them need be an AvAnimationBlend. A static_cast would let a script call methods on an
  // object that lacks them. A null pointer stays null through the cast, so it ends the same way as
  // a state of another class. The result is a reference only, and ownership stays with the
  // manager.
  return avpy::ref(dynamic_cast<Blend*>(blend));
}

// Binds what blends of every dimension share, so the classes in bindBlendDimensions inherit it in
// Python and add just their own parameter calls. addMotion is left out here because its arguments
// depend on the dimension. Both spellings of a correspondence call are bound to the same C++
// member, so a script may mix them freely on one blend. A change to one binding of such a pair has
// to be made to the other as well.
void bindBlendBase(py::module_& module) {
  // The help texts used under two spellings are kept in one place so that the pairs cannot drift
  // apart. They point at string literals, which outlive this function.
  const char* const pointsHelp = "Correspondence points for motions inside the blend.";
  // For both spellings of the count, which takes no argument and speaks for the whole blend.
  const char* const numPointsHelp =
      "Number of correspondence points for the motions in the blend";
  // For both spellings of the getter, whose index picks a motion and not a point:
  // getCorrespondencePoints(1) asks for the whole vector of the motion with index 1. To change a
  // single value, setCorrespondencePoints takes the motion index, then the point's index, then the
  // value.
  const char* const getPointsHelp =
      "Return the correspondence points in one motion given the index. \n Input: index of "
      "motion \n Output: correspondence points vector of this motion";
  // The root of the blend classes in Python. It names no base, so PABlend methods that are not
  // listed here stay out of reach for scripts. It has no py::init either, so calling
  // AvAnimationBlend() in a script raises a TypeError; blends come from the manager's create
  // calls.
  py::class_<Blend>(module, "AvAnimationBlend")
      .def("addCorrespondencePoints", method<Blend>(&Blend::addCorrespondencePoints),
           py::arg("motionNames"), py::arg("points"), pointsHelp)
      .def("addCorrespondancePoints", method<Blend>(&Blend::addCorrespondencePoints),
           py::arg("motionNames"), py::arg("points"), pointsHelp)
      .def("setIncrementWorldOffsetY", method<Blend>(&Blend::setIncrementWorldOffsetY),
           py::arg("flag"),
           "Boolean flag that increment world offset y-axis value according to the base joint "
           "value.")
      .def("getNumMotions", method<Blend>(&Blend::getNumMotions),
           "Number of motions inside the blend.")
      .def("getMotion", method<Blend>(&Blend::getMotion), py::arg("index"),
           "Return the motion name given index. \n Input: index of motion \n Output: motion name")
      .def("getNumCorrespondancePoints", method<Blend>(&Blend::getNumCorrespondencePoints),
           numPointsHelp)
      .def("getNumCorrespondencePoints", method<Blend>(&Blend::getNumCorrespondencePoints),
           numPointsHelp)
      .def("getCorrespondancePoints", method<Blend>(&Blend::getCorrespondencePoints),
           py::arg("index"), getPointsHelp)
      .def("getCorrespondencePoints", method<Blend>(&Blend::getCorrespondencePoints),
           py::arg("index"), getPointsHelp)
      .def("setCorrespondencePoints", method<Blend>(&Blend::setCorrespondencePoints),
           py::arg("motion"), py::arg("key"), py::arg("value"),
           "Sets the correspondence points given a motion index, a parameter index and a value.")
      .def("getDimension", method<Blend>(&Blend::getDimension),
           "Return the dimension of the state. Dimension represents the number of parameter for "
           "each motion. 0D means no parameter, 1D means one parameter for each motion etc.")
      .def("addEvent", method<Blend>(&Blend::addEvent), py::arg("motionName"), py::arg("time"),
           py::arg("type"), py::arg("parameters"), py::arg("onceOnly"),
           "Adds an event to the blend at a specific local time for the given motion.")
      .def("removeAllEvents", method<Blend>(&Blend::removeAllEvents))
      .def("getNumEvents", method<Blend>(&Blend::getNumEvents),
           "Returns the number of events associated with this blend.")
      // Motion events have no script class: only an index without an event gives a result.
      .def(
          "getEvent",
          [](Self<Blend> self, int index) {
            // The pointer goes through unboundResult instead of the usual method wrapper, since
            // there is no Python class to convert it to. The string gives that helper the name of
            // the type concerned. Scripts can still add, count and remove events, as those calls
            // pass only plain values.
            return avpy::unboundResult(self->getEvent(index), "AvMotionEvent");
          },
          py::arg("index"), "Returns the event of a given index.")
      .def("removeEvent", method<Blend>(&Blend::removeEvent), py::arg("index"),
           "Removes the event of a given index.")
      .def("addKeyTagValue", method<Blend>(&Blend::addKeyTagValue), py::arg("motionName"),
           py::arg("tagType"), py::arg("tagName"), py::arg("value"),
           "add the key time tag for motion analysis. \n Input : motion name, tag type, tag "
           "name, value. \n Output : NULL")
      // The engine's success answer is not handed on: scripts see None, as for the other
      // analysis set-ups.
      .def(
          "buildMotionAnalysis",
          [](avpy::Self<Blend> self, const std::string& skeletonName,
             const std::string& baseJointName, const AvStringVec& motionNames,
             const std::string& prefix) {
            // The lambda has no return statement, so its type is void and pybind11 gives the
            // script None. Binding the member directly would change what scripts receive.
            self->buildMotionAnalysis(skeletonName, baseJointName, motionNames, prefix);
          },
          py::arg("skeletonName"), py::arg("baseJointName"), py::arg("motionNames"),
          py::arg("prefix"),
          "build the motion analysis structure \n Input : NULL. \n Output : NULL")
      .def("buildVisSurfaces", method<Blend>(&Blend::buildVisSurfaces), py::arg("errorType"),
           py::arg("surfaceType"), py::arg("numSegments"), py::arg("resolution"),
           "Build a visualization surface. \n Input : Error Type, Surface Type, Num of "
           "Segements, Grid Resolutions \n Output: NULL")
      .def("createMotionVectorFlow", method<Blend>(&Blend::createMotionVectorFlow),
           py::arg("motionName"), py::arg("characterName"), py::arg("threshold"),
           py::arg("smoothWindow"), py::arg("clearAll"),
           "create Vector Flow visualization. \n Input: motion name. \n Output: NULL")
      .def("clearMotionVectorFlow", method<Blend>(&Blend::clearMotionVectorFlow),
           "clear Vector Flow visualization. \n Input: NULL. \n Output: NULL")
      .def("plotMotion", method<Blend>(&Blend::plotMotion), py::arg("motionName"),
           py::arg("characterName"), py::arg("intervals"), py::arg("clearAll"),
           py::arg("randomColor"),
           "Plot motion frames with stick skeleton. \n Input: motion name, intervals, "
           "ifClearAll \n Output: NULL")
      .def("plotMotionFrameTime", method<Blend>(&Blend::plotMotionFrameTime), py::arg("motionName"),
           py::arg("characterName"), py::arg("time"), py::arg("randomColor"),
           "Plot one single motion frame (at given time) with stick skeleton. \n Input: motion "
           "name, time, ifClearAll \n Output: NULL")
      .def("plotMotionJointTrajectory", method<Blend>(&Blend::plotMotionJointTrajectory),
           py::arg("motionName"), py::arg("characterName"), py::arg("jointName"),
           py::arg("startTime"), py::arg("endTime"), py::arg("randomColor"),
           "Plot joint trajectory over entire motion (at given time). \n Input: motion name, "
           "jointName, ifClearAll \n Output: NULL")
      .def("clearPlotMotion", method<Blend>(&Blend::clearPlotMotion),
           "clear Plotted motions. \n Input: NULL. \n Output: NULL")
      .def("setBlendSkeleton", method<Blend>(&Blend::setBlendSkeleton), py::arg("name"),
           "set the skeleton that should be associated with this animation blend");
}

// Adds the blend classes that differ in how many parameters place a motion: none, one, two or
// three floats, or a list for AvMotionBlendBase. Each names Blend as its base, so bindBlendBase
// must have run before; pybind11 refuses to register a class whose base it does not know, and the
// module import would fail. The lambdas spell out the exact arguments of each dimension and return
// nothing, so scripts see None.
void bindBlendDimensions(py::module_& module) {
  using Blend0D = AvAnimationBlend0D;
  using Blend1D = AvAnimationBlend1D;
  using Blend2D = AvAnimationBlend2D;
  using Blend3D = AvAnimationBlend3D;
  // With no parameters a motion is given by its name alone, which is why this is the one class
  // here without a setParameter.
  py::class_<Blend0D, Blend>(module, "AvAnimationBlend0D")
      .def(
          "addMotion", [](Self<Blend0D> self, const std::string& name) { self->addMotion(name); },
          py::arg("name"), "Add motion to 0D state. \n Input: motion name. \n Output: NULL");
  // One float per motion. A script might call addMotion("a", 1.5) and later setParameter("a", 2.0)
  // to move the same motion to another value. Python numbers are doubles and are narrowed to float
  // here, so 0.1 arrives as the nearest float.
  py::class_<Blend1D, Blend>(module, "AvAnimationBlend1D")
      .def(
          "addMotion",
          [](Self<Blend1D> self, const std::string& name, float x) { self->addMotion(name, x); },
          py::arg("name"), py::arg("x"),
          "Add motion and one parameter to 1D state. \n Input: motion name, parameter. \n "
          "Output: NULL")
      .def(
          "setParameter",
          [](Self<Blend1D> self, const std::string& name, float x) { self->setParameter(name, x); },
          py::arg("name"), py::arg("x"),
          "Set/Change the parameter for given motion. \n Input: motion name, parameter. \n "
          "Output: NULL");
  // Two floats per motion, and triangles that join three motions each. The triangles are given by
  // the script through addTriangle, separately from the motions themselves.
  py::class_<Blend2D, Blend>(module, "AvAnimationBlend2D")
      .def(
          "addMotion",
          [](Self<Blend2D> self, const std::string& name, float x, float y) {
            // x and y are both floats, so swapping them would still compile; their order must
            // match the py::arg names below, which pybind11 assigns by position.
            self->addMotion(name, x, y);
          },
          py::arg("name"), py::arg("x"), py::arg("y"),
          "Add motion and two parameters to 2D state. \n Input: motion name, parameter1, "
          "parameter2. \n Output: NULL")
      .def(
          "setParameter",
          [](Self<Blend2D> self, const std::string& name, float x, float y) {
            // Takes the same name, x, y order as addMotion, so a script can repeat the call with
            // new numbers to change a motion.
            self->setParameter(name, x, y);
          },
          py::arg("name"), py::arg("x"), py::arg("y"),
          "Set/Change the parameter for given motion. \n Input: motion name, parameter1, "
          "parameter2. \n Output: NULL")
      .def("addTriangle", method<Blend2D>(&Blend2D::addTriangle), py::arg("m1"), py::arg("m2"),
           py::arg("m3"),
           "Add triangles to the state. By changing the point inside triangle, you can get "
           "different blending weights and different results");
  // Shared by the two classes that offer addTetrahedron, AvAnimationBlend3D and AvMotionBlendBase.
  const char* const tetrahedronHelp =
      "Add tetrahedrons to the state. By changing the point inside tetrahedron, you can get "
      "different blending weights and different results";
  // Three floats per motion, and tetrahedrons of four motions where the 2D class has triangles of
  // three. A call with too few numbers, such as addMotion("a", 1.0, 2.0), matches no signature and
  // raises a TypeError before any engine code runs.
  py::class_<Blend3D, Blend>(module, "AvAnimationBlend3D")
      .def(
          "addMotion",
          [](Self<Blend3D> self, const std::string& name, float x, float y, float z) {
            // Positional again: the three floats reach the engine in the order the script wrote
            // them.
            self->addMotion(name, x, y, z);
          },
          py::arg("name"), py::arg("x"), py::arg("y"), py::arg("z"),
          "Add motion and three parameters to 3D state. \n Input: motion name, parameter1, "
          "parameter2, parameter3. \n Output: NULL")
      .def(
          "setParameter",
          [](Self<Blend3D> self, const std::string& name, float x, float y, float z) {
            // Must keep the argument order of addMotion above, since the two describe the same
            // point.
            self->setParameter(name, x, y, z);
          },
          py::arg("name"), py::arg("x"), py::arg("y"), py::arg("z"),
          "Set/Change the parameter for given motion. \n Input: motion name, parameter1, "
          "parameter2, parameter3. \n Output: NULL")
      .def("addTetrahedron", method<Blend3D>(&Blend3D::addTetrahedron), py::arg("m1"),
           py::arg("m2"), py::arg("m3"), py::arg("m4"), tetrahedronHelp);

  using Base = AvMotionBlendBase;
  // Here the parameters come as one list, because the dimension is a number passed to
  // createMotionBlendBase and not part of the class. With dimension 3, for example, a script
  // passes [1.0, 0.5, 0.0]. In Python this class derives from AvAnimationBlend directly, so
  // isinstance against AvAnimationBlend3D is false although both offer addTetrahedron.
  // setParameter and getParameter keep the script names of the other classes, while the C++
  // members are called setMotionParameter and getMotionParameter.
  py::class_<Base, Blend>(module, "AvMotionBlendBase")
      .def(
          "addMotion",
          [](Self<Base> self, const std::string& name, const Numbers& parameters) {
            // The list is passed on whole, as doubles and not as the floats of the fixed
            // dimensions.
            self->addMotion(name, parameters);
          },
          py::arg("name"), py::arg("parameters"),
          "Add motion and its parameters to animation state. \n Input: motion name, vector of "
          "parameters. \n Output: NULL")
      .def("setParameter", method<Base>(&Base::setMotionParameter), py::arg("name"),
           py::arg("parameter"),
           "Set/Change the parameter for given motion. \n Input: motion name, vector of "
           "parameters. \n Output: NULL")
      .def("getParameter", method<Base>(&Base::getMotionParameter), py::arg("name"),
           "Returns the parameter of a given motion")
      .def(
          "buildBlendBase",
          [](Self<Base> self, const std::string& parameterType, const std::string& interpolator,
             bool copyTetrahedrons) {
            // All three arguments are required, including the copyTetrahedrons flag that the help
            // text does not list. Whatever the engine call might return is not passed on.
            self->buildBlendBase(parameterType, interpolator, copyTetrahedrons);
          },
          py::arg("parameterType"), py::arg("interpolator"), py::arg("copyTetrahedrons"),
          "Initialize BlendBase. \n Input : Motion Parameter Name, Interpolator Type \n Output: "
          "NULL")
      .def("addTetrahedron", method<Base>(&Base::addTetrahedron), py::arg("m1"), py::arg("m2"),
           py::arg("m3"), py::arg("m4"), tetrahedronHelp)
      .def("getSkeleton", method<Base>(&Base::getSkeleton),
           "Returns the skeleton used when constructing the blend")
      .def("getInterpType", method<Base>(&Base::getInterpType),
           "Returns the interpolation type of the blend.")
      .def("getBlendType", method<Base>(&Base::getBlendType),
           "Returns the type of blend, which dictates which joints are used for "
           "parameterization.")
      .def("getNumDimensions", method<Base>(&Base::getNumDimensions),
           "Returns the number of dimensions for the blend.");
}

// Binds the link between two blends: its source and destination, the ease intervals and an
// optional rule. The ease-out side is a collection, with add, remove, count and access by index,
// while the ease-in side has one start and one end, set together or singly. Each end can be
// reached under a "State" and a "Blend" name, which act on the same field of the transition.
void bindTransitions(py::module_& module) {
  using Transition = AvAnimationTransition;
  // Kept in a variable so that setSourceState and setSourceBlend share one body. It captures
  // nothing, and pybind11 stores its own copy for each name, so the end of this function does not
  // matter to it.
  auto setSource = [](Self<Transition> self, Arg<Blend> blend) { self->setSourceBlend(blend); };
  // The counterpart for the other end, bound as setDestinationState and setDestinationBlend.
  auto setDestination = [](Self<Transition> self, Arg<Blend> blend) {
    // A blend of any class registered above is accepted, as they all derive from Blend. Nothing is
    // pinned here, unlike for the rule below, because the manager owns the blends and not Python.
    self->setDestinationBlend(blend);
  };
  // No constructor is bound, so scripts get transitions from the manager's createTransition or its
  // lookups.
  py::class_<Transition>(module, "AvAnimationTransition")
      .def(
          "set",
          [](Self<Transition> self, Arg<Blend> source, Arg<Blend> destination) {
            // Sets both ends in one call, source first; the single setters replace one end and
            // leave the other to its own call.
            self->set(source, destination);
          },
          py::arg("source"), py::arg("destination"))
      .def("setSourceState", setSource, py::arg("blend"))
      .def("getSourceState", method<Transition>(&Transition::getSourceBlend))
      .def("setSourceBlend", setSource, py::arg("blend"))
      .def("getSourceBlend", method<Transition>(&Transition::getSourceBlend))
      .def("setDestinationState", setDestination, py::arg("blend"))
      .def("getDestinationState", method<Transition>(&Transition::getDestinationBlend))
      .def("setDestinationBlend", setDestination, py::arg("blend"))
      .def("getDestinationBlend", method<Transition>(&Transition::getDestinationBlend))
      .def("getSourceMotionName", method<Transition>(&Transition::getSourceMotionName))
      .def("setEaseInInterval", method<Transition>(&Transition::setEaseInInterval),
           py::arg("motionName"), py::arg("start"), py::arg("end"))
      .def("addEaseOutInterval", method<Transition>(&Transition::addEaseOutInterval),
           py::arg("motionName"), py::arg("start"), py::arg("end"))
      .def("removeEaseOutInterval", method<Transition>(&Transition::removeEaseOutInterval),
           py::arg("index"))
      .def("getNumEaseOutIntervals", method<Transition>(&Transition::getNumEaseOutIntervals))
      .def("getEaseOutInterval", method<Transition>(&Transition::getEaseOutInterval),
           py::arg("index"))
      .def("getDestinationMotionName", method<Transition>(&Transition::getDestinationMotionName))
      .def("getEaseInStart", method<Transition>(&Transition::getEaseInStart))
      .def("getEaseInEnd", method<Transition>(&Transition::getEaseInEnd))
      .def("setEaseInStart", method<Transition>(&Transition::setEaseInStart), py::arg("start"))
      .def("setEaseInEnd", method<Transition>(&Transition::setEaseInEnd), py::arg("end"))
      .def("getTransitionRule", method<Transition>(&Transition::getTransitionRule),
           "Returns the rule associated with this transition.")
      .def(
          "setTransitionRule",
          [](Self<Transition> self, Arg<AvAnimationTransitionRule> rule) {
            // The transition does not own its rule: one made in Python lives while it is set.
            self->setTransitionRule(rule);
            // The pin comes after the set on purpose. An earlier rule stays held until the
            // transition points to the new one, and if the set throws, the hold on the earlier
            // rule is left as it was. The fixed key gives a transition one place for its rule, and
            // rule.source is the Python object to keep, not the C++ pointer.
            avpy::pin(self.ptr, "transition rule", rule.source);
          },
          py::arg("rule"), "Sets the rule associated with this transition.");
}

// Binds the object that makes, owns and finds blends and transitions. Each "State" name calls the
// same member as its "Blend" twin, so the two can be mixed. Blends are found by name, transitions
// by the names of their two ends or by index.
void bindBlendManager(py::module_& module) {
  using Manager = AvAnimationBlendManager;
  // Lookup goes through scriptable, as the manager's answer must first be cast to the class
  // scripts know. A null from the manager and a blend of another class both reach the script as
  // None, so None alone does not tell which it was.
  auto getBlend = [](Self<Manager> self, const std::string& name) {
    return scriptable(self->getBlend(name));
  };
  // The calls about a character return names and not objects: getCurrentBlend gives the name of
  // the running blend, which a script then passes to getBlend to reach the blend itself.
  // isBlendScheduled takes the character first and the blend second; both are strings, so swapped
  // arguments raise no TypeError.
  py::class_<Manager>(module, "AvAnimationBlendManager")
      .def("createState0D", method<Manager>(&Manager::createBlend0D), py::arg("name"))
      .def("createState1D", method<Manager>(&Manager::createBlend1D), py::arg("name"),
           "Creates a 1D blend.")
      .def("createState2D", method<Manager>(&Manager::createBlend2D), py::arg("name"),
           "Creates a 2D blend.")
      .def("createState3D", method<Manager>(&Manager::createBlend3D), py::arg("name"),
           "Creates a 3D blend.")
      .def("createBlend0D", method<Manager>(&Manager::createBlend0D), py::arg("name"))
      .def("createBlend1D", method<Manager>(&Manager::createBlend1D), py::arg("name"),
           "Creates a 1D blend.")
      .def("createBlend2D", method<Manager>(&Manager::createBlend2D), py::arg("name"),
           "Creates a 2D blend.")
      .def("createBlend3D", method<Manager>(&Manager::createBlend3D), py::arg("name"),
           "Creates a 3D blend.")
      .def("createMotionBlendBase", method<Manager>(&Manager::createMotionBlendBase),
           py::arg("name"), py::arg("skeletonName"), py::arg("dimension"),
           "Creates a motion blend base.")
      .def("createTransition", method<Manager>(&Manager::createTransition), py::arg("source"),
           py::arg("destination"), "Creates a transition.")
      .def("getState", getBlend, py::arg("name"), "Returns a blend of a given name.")
      .def("getBlend", getBlend, py::arg("name"), "Returns a blend of a given name.")
      .def("getNumStates", method<Manager>(&Manager::getNumBlends), "Returns the number of states.")
      .def("getNumBlends", method<Manager>(&Manager::getNumBlends), "Returns the number of states.")
      .def("getStateNames", method<Manager>(&Manager::getBlendNames), "Returns the blend names.")
      .def("getBlendNames", method<Manager>(&Manager::getBlendNames), "Returns the blend names.")
      .def("getTransition", method<Manager>(&Manager::getTransition), py::arg("source"),
           py::arg("destination"), "Returns a transition with a given name.")
      .def("getTransitionByIndex", method<Manager>(&Manager::getTransitionByIndex),
           py::arg("index"))
      .def("getNumTransitions", method<Manager>(&Manager::getNumTransitions))
      .def("getTransitionNames", method<Manager>(&Manager::getTransitionNames))
      .def("getCurrentState", method<Manager>(&Manager::getCurrentBlend), py::arg("characterName"),
           "Returns the character's current blend name.")
      .def("getCurrentStateParameters", method<Manager>(&Manager::getCurrentBlendParameters),
           py::arg("characterName"))
      .def("getCurrentBlend", method<Manager>(&Manager::getCurrentBlend), py::arg("characterName"),
           "Returns the character's current blend name.")
      .def("getCurrentBlendParameters", method<Manager>(&Manager::getCurrentBlendParameters),
           py::arg("characterName"))
      .def("isStateScheduled", method<Manager>(&Manager::isBlendScheduled),
           py::arg("characterName"), py::arg("blendName"),
           "Returns whether the character has the blend scheduled. Used to avoid scheduling the "
           "same blend.")
      .def("isBlendScheduled", method<Manager>(&Manager::isBlendScheduled),
           py::arg("characterName"), py::arg("blendName"),
           "Returns whether the character has the blend scheduled. Used to avoid scheduling the "
           "same blend.");
}

}  // namespace

// The entry point for the module set-up and the one function here with external linkage. It is
// meant to run once per module, since pybind11 throws when a class is registered a second time.
void bindBlends(py::module_& module) {
  // Must come first, because the next call registers classes that derive from AvAnimationBlend.
  bindBlendBase(module);
  // Needs only the base class from the line above; its own classes do not depend on each other.
  bindBlendDimensions(module);
  // Its setters take blends of any dimension, so it follows the blend classes.
  bindTransitions(module);
  // Comes last because its methods hand out the classes registered above. pybind11 converts
  // results when a call is made, so this place is for reading order, while base before derived is
  // a strict rule.
  bindBlendManager(module);
}
