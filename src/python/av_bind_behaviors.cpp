// Behaviour sets and their manager, the descriptions of a character's running behaviours, and
// the sentence parser with its parse-tree nodes.
#include "bml/av_behavior_set.h"
#include "bml/av_behavior_set_manager.h"
#include "bml/av_parse_node.h"
#include "bml/av_parser.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "scene/av_behavior.h"

namespace py = pybind11;
using avpy::method;
using avpy::Self;

void bindBehaviorSets(py::module_& module) {
  using Manager = AvBehaviorSetManager;
  // The scene's, in its slot: scripts make no managers of their own.
  py::class_<Manager>(module, "AvBehaviorSetManager")
      .def("createBehaviorSet", method<Manager>(&Manager::createBehaviorSet), py::arg("name"),
           "Create a behavior set.")
      .def(
          "getBehaviorSets",
          [](Self<Manager> self) {
            // A dictionary of the sets registered now, each referring to the manager's own.
            py::dict sets;
            for (const auto& entry : self->getBehaviorSets())
              sets[py::str(entry.first)] = py::cast(avpy::ref(entry.second));
            return sets;
          },
          "Gets all the behavior sets.")
      .def("getBehaviorSet", method<Manager>(&Manager::getBehaviorSet), py::arg("name"),
           "Gets a behavior set with a given name.")
      .def("getNumBehaviorSets", method<Manager>(&Manager::getNumBehaviorSets),
           "Returns the number of behavior sets.")
      .def("removeBehaviorSet", method<Manager>(&Manager::removeBehaviorSet), py::arg("name"),
           "Removes a behavior set with a given name.")
      .def("removeAllBehaviorSets", method<Manager>(&Manager::removeAllBehaviorSets),
           "Removes all the behavior sets.");

  using Set = AvBehaviorSet;
  // Made by the manager only, which owns every set.
  py::class_<Set>(module, "AvBehaviorSet")
      .def("setName", method<Set>(&Set::setName), py::arg("name"),
           "Sets the name of the behavior set.")
      .def("getName", method<Set>(&Set::getName), "Gets the name of the behavior set.")
      .def("setScript", method<Set>(&Set::setScript), py::arg("script"),
           "Sets the name of the script to be run for this behavior set.")
      .def("getScript", method<Set>(&Set::getScript),
           "Gets the name of the script to be run for this behavior set.");
}

void bindBehaviors(py::module_& module) {
  // Made by the character only (getBehavior), and gone at its next rebuild of the list.
  py::class_<AvBehavior>(module, "AvBehavior")
      .def("getType", method<AvBehavior>(&AvBehavior::getType), "Returns the type of the behavior.");
  py::class_<GazeBehavior, AvBehavior>(module, "GazeBehavior")
      .def("getGazeTarget", method<GazeBehavior>(&GazeBehavior::getGazeTarget),
           "Returns the name of the gaze target.")
      .def("isFadingIn", method<GazeBehavior>(&GazeBehavior::isFadingIn),
           "Returns true if the gaze controller is currently fading in.")
      .def("isFadingOut", method<GazeBehavior>(&GazeBehavior::isFadingOut),
           "Returns true if the gaze controller is currently fading out.")
      .def("isFadedOut", method<GazeBehavior>(&GazeBehavior::isFadedOut),
           "Returns true if the gaze controller is currently faded out and thus not active.")
      .def("getHandle", method<GazeBehavior>(&GazeBehavior::getHandle),
           "Returns the handle name of the gaze, or an empty string if it has no handle.");
  py::class_<LocomotionBehavior, AvBehavior>(module, "LocomotionBehavior")
      .def("getLocomotionTarget", method<LocomotionBehavior>(&LocomotionBehavior::getLocomotionTarget),
           "Returns the locomotion target as a vector.");
  py::class_<PostureBehavior, AvBehavior>(module, "PostureBehavior")
      .def("getPosture", method<PostureBehavior>(&PostureBehavior::getPosture),
           "Returns the current posture.");
  py::class_<SpeechBehavior, AvBehavior>(module, "SpeechBehavior")
      .def("getUtterance", method<SpeechBehavior>(&SpeechBehavior::getUtterance),
           "Returns the current utterance.");
}

void bindParser(py::module_& module) {
  using Node = AvParseNode;
  py::class_<Node>(module, "AvParseNode")
      .def("getWord", method<Node>(&Node::getWord),
           "Gets the word, empty word if not a terminal node.")
      .def("getTerm", method<Node>(&Node::getTerm))
      .def("isTerminal", method<Node>(&Node::isTerminal), "Is this node a terminal node.")
      .def("getNumChildren", method<Node>(&Node::getNumChildren))
      .def("getChild", method<Node>(&Node::getChild), py::arg("index"), "Returns a child node.");

  // The scene's, in its slot. A tree parse gives a script stays the parser's until the script
  // passes it to cleanUp (or the parser goes), so a tree given back twice, or a node inside one,
  // frees nothing twice; the script's references to its nodes go stale when it is freed.
  py::class_<AvParser>(module, "AvParser")
      .def("parse", method<AvParser>(&AvParser::parseHeld), py::arg("utterance"),
           "Parses an utterance using the Charniak parser.")
      .def("initialize", method<AvParser>(&AvParser::initialize), py::arg("first"),
           py::arg("second"), "Initializes the Charniak parser with parameters.")
      .def(
          "cleanUp", [](Self<AvParser> self, avpy::Arg<Node> tree) { self->cleanUpHeld(tree); },
          py::arg("tree"), "Deletes parse tree.")
      .def("isInitialized", method<AvParser>(&AvParser::isInitialized),
           "Return boolean telling if Charniak parser is initialized.");
}
