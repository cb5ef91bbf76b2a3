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
  return avpy::ref(dynamic_cast<Blend*>(blend));
}

void bindBlendBase(py::module_& module) {
  const char* const pointsHelp = "Correspondence points for motions inside the blend.";
  const char* const numPointsHelp =
      "Number of correspondence points for the motions in the blend";
  const char* const getPointsHelp =
      "Return the correspondence points in one motion given the index. \n Input: index of "
      "motion \n Output: correspondence points vector of this motion";
  py::class_<Blend>(module, "AvAnimationBlend")
      .def("addCorrespondencePoints", method<Blend>(&Blend::addCorrespondencePoints), pointsHelp)
      .def("addCorrespondancePoints", method<Blend>(&Blend::addCorrespondencePoints), pointsHelp)
      .def("setIncrementWorldOffsetY", method<Blend>(&Blend::setIncrementWorldOffsetY),
           "Boolean flag that increment world offset y-axis value according to the base joint "
           "value.")
      .def("getNumMotions", method<Blend>(&Blend::getNumMotions),
           "Number of motions inside the blend.")
      .def("getMotion", method<Blend>(&Blend::getMotion),
           "Return the motion name given index. \n Input: index of motion \n Output: motion name")
      .def("getNumCorrespondancePoints", method<Blend>(&Blend::getNumCorrespondencePoints),
           numPointsHelp)
      .def("getNumCorrespondencePoints", method<Blend>(&Blend::getNumCorrespondencePoints),
           numPointsHelp)
      .def("getCorrespondancePoints", method<Blend>(&Blend::getCorrespondencePoints),
           getPointsHelp)
      .def("getCorrespondencePoints", method<Blend>(&Blend::getCorrespondencePoints),
           getPointsHelp)
      .def("setCorrespondencePoints", method<Blend>(&Blend::setCorrespondencePoints),
           "Sets the correspondence points given a motion index, a parameter index and a value.")
      .def("getDimension", method<Blend>(&Blend::getDimension),
           "Return the dimension of the state. Dimension represents the number of parameter for "
           "each motion. 0D means no parameter, 1D means one parameter for each motion etc.")
      .def("addEvent", method<Blend>(&Blend::addEvent),
           "Adds an event to the blend at a specific local time for the given motion.")
      .def("removeAllEvents", method<Blend>(&Blend::removeAllEvents))
      .def("getNumEvents", method<Blend>(&Blend::getNumEvents),
           "Returns the number of events associated with this blend.")
      // Motion events have no script class: only an index without an event gives a result.
      .def(
          "getEvent",
          [](Self<Blend> self, int index) {
            return avpy::unboundResult(self->getEvent(index), "AvMotionEvent");
          },
          "Returns the event of a given index.")
      .def("removeEvent", method<Blend>(&Blend::removeEvent),
           "Removes the event of a given index.")
      .def("addKeyTagValue", method<Blend>(&Blend::addKeyTagValue),
           "add the key time tag for motion analysis. \n Input : motion name, tag type, tag "
           "name, value. \n Output : NULL")
      .def("buildVisSurfaces", method<Blend>(&Blend::buildVisSurfaces),
           "Build a visualization surface. \n Input : Error Type, Surface Type, Num of "
           "Segements, Grid Resolutions \n Output: NULL")
      .def("createMotionVectorFlow", method<Blend>(&Blend::createMotionVectorFlow),
           "create Vector Flow visualization. \n Input: motion name. \n Output: NULL")
      .def("clearMotionVectorFlow", method<Blend>(&Blend::clearMotionVectorFlow),
           "clear Vector Flow visualization. \n Input: NULL. \n Output: NULL")
      .def("plotMotion", method<Blend>(&Blend::plotMotion),
           "Plot motion frames with stick skeleton. \n Input: motion name, intervals, "
           "ifClearAll \n Output: NULL")
      .def("plotMotionFrameTime", method<Blend>(&Blend::plotMotionFrameTime),
           "Plot one single motion frame (at given time) with stick skeleton. \n Input: motion "
           "name, time, ifClearAll \n Output: NULL")
      .def("plotMotionJointTrajectory", method<Blend>(&Blend::plotMotionJointTrajectory),
           "Plot joint trajectory over entire motion (at given time). \n Input: motion name, "
           "jointName, ifClearAll \n Output: NULL")
      .def("clearPlotMotion", method<Blend>(&Blend::clearPlotMotion),
           "clear Plotted motions. \n Input: NULL. \n Output: NULL")
      .def("setBlendSkeleton", method<Blend>(&Blend::setBlendSkeleton),
           "set the skeleton that should be associated with this animation blend");
}

void bindBlendDimensions(py::module_& module) {
  using Blend0D = AvAnimationBlend0D;
  using Blend1D = AvAnimationBlend1D;
  using Blend2D = AvAnimationBlend2D;
  using Blend3D = AvAnimationBlend3D;
  py::class_<Blend0D, Blend>(module, "AvAnimationBlend0D")
      .def(
          "addMotion", [](Self<Blend0D> self, const std::string& name) { self->addMotion(name); },
          "Add motion to 0D state. \n Input: motion name. \n Output: NULL");
  py::class_<Blend1D, Blend>(module, "AvAnimationBlend1D")
      .def(
          "addMotion",
          [](Self<Blend1D> self, const std::string& name, float x) { self->addMotion(name, x); },
          "Add motion and one parameter to 1D state. \n Input: motion name, parameter. \n "
          "Output: NULL")
      .def(
          "setParameter",
          [](Self<Blend1D> self, const std::string& name, float x) { self->setParameter(name, x); },
          "Set/Change the parameter for given motion. \n Input: motion name, parameter. \n "
          "Output: NULL");
  py::class_<Blend2D, Blend>(module, "AvAnimationBlend2D")
      .def(
          "addMotion",
          [](Self<Blend2D> self, const std::string& name, float x, float y) {
            self->addMotion(name, x, y);
          },
          "Add motion and two parameters to 2D state. \n Input: motion name, parameter1, "
          "parameter2. \n Output: NULL")
      .def(
          "setParameter",
          [](Self<Blend2D> self, const std::string& name, float x, float y) {
            self->setParameter(name, x, y);
          },
          "Set/Change the parameter for given motion. \n Input: motion name, parameter1, "
          "parameter2. \n Output: NULL")
      .def("addTriangle", method<Blend2D>(&Blend2D::addTriangle),
           "Add triangles to the state. By changing the point inside triangle, you can get "
           "different blending weights and different results");
  const char* const tetrahedronHelp =
      "Add tetrahedrons to the state. By changing the point inside tetrahedron, you can get "
      "different blending weights and different results";
  py::class_<Blend3D, Blend>(module, "AvAnimationBlend3D")
      .def(
          "addMotion",
          [](Self<Blend3D> self, const std::string& name, float x, float y, float z) {
            self->addMotion(name, x, y, z);
          },
          "Add motion and three parameters to 3D state. \n Input: motion name, parameter1, "
          "parameter2, parameter3. \n Output: NULL")
      .def(
          "setParameter",
          [](Self<Blend3D> self, const std::string& name, float x, float y, float z) {
            self->setParameter(name, x, y, z);
          },
          "Set/Change the parameter for given motion. \n Input: motion name, parameter1, "
          "parameter2, parameter3. \n Output: NULL")
      .def("addTetrahedron", method<Blend3D>(&Blend3D::addTetrahedron), tetrahedronHelp);

  using Base = AvMotionBlendBase;
  py::class_<Base, Blend>(module, "AvMotionBlendBase")
      .def(
          "addMotion",
          [](Self<Base> self, const std::string& name, const Numbers& parameters) {
            self->addMotion(name, parameters);
          },
          "Add motion and its parameters to animation state. \n Input: motion name, vector of "
          "parameters. \n Output: NULL")
      .def("setParameter", method<Base>(&Base::setMotionParameter),
           "Set/Change the parameter for given motion. \n Input: motion name, vector of "
           "parameters. \n Output: NULL")
      .def("getParameter", method<Base>(&Base::getMotionParameter),
           "Returns the parameter of a given motion")
      .def(
          "buildBlendBase",
          [](Self<Base> self, const std::string& parameterType, const std::string& interpolator,
             bool copyTetrahedrons) {
            self->buildBlendBase(parameterType, interpolator, copyTetrahedrons);
          },
          "Initialize BlendBase. \n Input : Motion Parameter Name, Interpolator Type \n Output: "
          "NULL")
      .def("addTetrahedron", method<Base>(&Base::addTetrahedron), tetrahedronHelp)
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

void bindTransitions(py::module_& module) {
  using Transition = AvAnimationTransition;
  auto setSource = [](Self<Transition> self, Arg<Blend> blend) { self->setSourceBlend(blend); };
  auto setDestination = [](Self<Transition> self, Arg<Blend> blend) {
    self->setDestinationBlend(blend);
  };
  py::class_<Transition>(module, "AvAnimationTransition")
      .def("set", [](Self<Transition> self, Arg<Blend> source,
                     Arg<Blend> destination) { self->set(source, destination); })
      .def("setSourceState", setSource)
      .def("getSourceState", method<Transition>(&Transition::getSourceBlend))
      .def("setSourceBlend", setSource)
      .def("getSourceBlend", method<Transition>(&Transition::getSourceBlend))
      .def("setDestinationState", setDestination)
      .def("getDestinationState", method<Transition>(&Transition::getDestinationBlend))
      .def("setDestinationBlend", setDestination)
      .def("getDestinationBlend", method<Transition>(&Transition::getDestinationBlend))
      .def("getSourceMotionName", method<Transition>(&Transition::getSourceMotionName))
      .def("setEaseInInterval", method<Transition>(&Transition::setEaseInInterval))
      .def("addEaseOutInterval", method<Transition>(&Transition::addEaseOutInterval))
      .def("removeEaseOutInterval", method<Transition>(&Transition::removeEaseOutInterval))
      .def("getNumEaseOutIntervals", method<Transition>(&Transition::getNumEaseOutIntervals))
      .def("getEaseOutInterval", method<Transition>(&Transition::getEaseOutInterval))
      .def("getDestinationMotionName", method<Transition>(&Transition::getDestinationMotionName))
      .def("getEaseInStart", method<Transition>(&Transition::getEaseInStart))
      .def("getEaseInEnd", method<Transition>(&Transition::getEaseInEnd))
      .def("setEaseInStart", method<Transition>(&Transition::setEaseInStart))
      .def("setEaseInEnd", method<Transition>(&Transition::setEaseInEnd))
      .def("getTransitionRule", method<Transition>(&Transition::getTransitionRule),
           "Returns the rule associated with this transition.")
      .def(
          "setTransitionRule",
          [](Self<Transition> self, Arg<AvAnimationTransitionRule> rule) {
            // The transition does not own its rule: one made in Python lives while it is set.
            self->setTransitionRule(rule);
            avpy::pin(self.ptr, "transition rule", rule.source);
          },
          "Sets the rule associated with this transition.");
}

void bindBlendManager(py::module_& module) {
  using Manager = AvAnimationBlendManager;
  auto getBlend = [](Self<Manager> self, const std::string& name) {
    return scriptable(self->getBlend(name));
  };
  py::class_<Manager>(module, "AvAnimationBlendManager")
      .def("createState0D", method<Manager>(&Manager::createBlend0D))
      .def("createState1D", method<Manager>(&Manager::createBlend1D), "Creates a 1D blend.")
      .def("createState2D", method<Manager>(&Manager::createBlend2D), "Creates a 2D blend.")
      .def("createState3D", method<Manager>(&Manager::createBlend3D), "Creates a 3D blend.")
      .def("createBlend0D", method<Manager>(&Manager::createBlend0D))
      .def("createBlend1D", method<Manager>(&Manager::createBlend1D), "Creates a 1D blend.")
      .def("createBlend2D", method<Manager>(&Manager::createBlend2D), "Creates a 2D blend.")
      .def("createBlend3D", method<Manager>(&Manager::createBlend3D), "Creates a 3D blend.")
      .def("createMotionBlendBase", method<Manager>(&Manager::createMotionBlendBase),
           "Creates a motion blend base.")
      .def("createTransition", method<Manager>(&Manager::createTransition),
           "Creates a transition.")
      .def("getState", getBlend, "Returns a blend of a given name.")
      .def("getBlend", getBlend, "Returns a blend of a given name.")
      .def("getNumStates", method<Manager>(&Manager::getNumBlends), "Returns the number of states.")
      .def("getNumBlends", method<Manager>(&Manager::getNumBlends), "Returns the number of states.")
      .def("getStateNames", method<Manager>(&Manager::getBlendNames), "Returns the blend names.")
      .def("getBlendNames", method<Manager>(&Manager::getBlendNames), "Returns the blend names.")
      .def("getTransition", method<Manager>(&Manager::getTransition),
           "Returns a transition with a given name.")
      .def("getTransitionByIndex", method<Manager>(&Manager::getTransitionByIndex))
      .def("getNumTransitions", method<Manager>(&Manager::getNumTransitions))
      .def("getTransitionNames", method<Manager>(&Manager::getTransitionNames))
      .def("getCurrentState", method<Manager>(&Manager::getCurrentBlend),
           "Returns the character's current blend name.")
      .def("getCurrentStateParameters", method<Manager>(&Manager::getCurrentBlendParameters))
      .def("getCurrentBlend", method<Manager>(&Manager::getCurrentBlend),
           "Returns the character's current blend name.")
      .def("getCurrentBlendParameters", method<Manager>(&Manager::getCurrentBlendParameters))
      .def("isStateScheduled", method<Manager>(&Manager::isBlendScheduled),
           "Returns whether the character has the blend scheduled. Used to avoid scheduling the "
           "same blend.")
      .def("isBlendScheduled", method<Manager>(&Manager::isBlendScheduled),
           "Returns whether the character has the blend scheduled. Used to avoid scheduling the "
           "same blend.");
}

}  // namespace

void bindBlends(py::module_& module) {
  bindBlendBase(module);
  bindBlendDimensions(module);
  bindTransitions(module);
  bindBlendManager(module);
}
