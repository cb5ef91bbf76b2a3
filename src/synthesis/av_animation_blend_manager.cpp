/*
 * Keeps a graph of animation states joined by transitions and reports what a named character is
 * playing in it. States enter through the create operations or addBlend and are found again by a
 * linear search on their names, so both ends of a transition must be listed before
 * createTransition can join them. Questions about a character go to its controller, which is
 * looked up anew on each call, and not to the lists kept here. Transitions hold plain pointers to
 * states, so teardown deletes them before the states.
 */
#include "synthesis/av_animation_blend_manager.h"

#include "gm/kcom_log.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_transition.h"
#include "synthesis/av_motion_blend_base.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/pa_blend_data.h"
#include "synthesis/pa_scene_hooks.h"

AvAnimationBlendManager::~AvAnimationBlendManager() { removeAllBlends(); }

template <class Blend>
Blend* AvAnimationBlendManager::create(const std::string& name) {
  auto* blend = new Blend(name);
  // emplace leaves an existing entry alone, so a repeated name adds a blend but no vertex:
  // creating "a", "b", "a" gives three blends and the vertices a = 0 and b = 1. Entries are not
  // erased singly, so the map's size is the next free number.
  _graphVertices.emplace(name, int(_graphVertices.size()));
  _blends.push_back(blend);
  return blend;
}

AvAnimationBlend0D* AvAnimationBlendManager::createBlend0D(const std::string& name) {
  return create<AvAnimationBlend0D>(name);
}

AvAnimationBlend1D* AvAnimationBlendManager::createBlend1D(const std::string& name) {
  return create<AvAnimationBlend1D>(name);
}

AvAnimationBlend2D* AvAnimationBlendManager::createBlend2D(const std::string& name) {
  return create<AvAnimationBlend2D>(name);
}

AvAnimationBlend3D* AvAnimationBlendManager::createBlend3D(const std::string& name) {
  return create<AvAnimationBlend3D>(name);
}

AvMotionBlendBase* AvAnimationBlendManager::createMotionBlendBase(const std::string& name,
                                                                  const std::string& skeletonName,
                                                                  int dimension) {
  auto* blend = new AvMotionBlendBase(name, skeletonName, dimension);
  // Being in the list is enough for getBlend to find it and for removeAllBlends to delete it.
  _blends.push_back(blend);
  return blend;
}

AvAnimationTransition* AvAnimationBlendManager::createTransition(const std::string& source,
                                                                 const std::string& destination) {
  // Both states are looked up before anything is allocated, so a failed call leaves the transition
  // list as it was.
  PABlend* from = getBlend(source);
  if (!from) {
    LOG("Source state %s does not exist. No transition created.", source.c_str());
    return nullptr;
  }
  PABlend* to = getBlend(destination);
  if (!to) {
    LOG("Destination state %s does not exist. No transition created.", destination.c_str());
    return nullptr;
  }
  auto* transition = new AvAnimationTransition;
  transition->set(from, to);
  _transitions.push_back(transition);
  return transition;
}

void AvAnimationBlendManager::addBlend(PABlend* blend) {
  if (!blend) return;
  // From here on removeAllBlends deletes the state, so the caller must neither delete it nor add
  // the same pointer again.
  _graphVertices.emplace(blend->getName(), int(_graphVertices.size()));
  _blends.push_back(blend);
}

PABlend* AvAnimationBlendManager::getBlend(const std::string& name) const {
  // The scan runs in creation order, so a later state with the same name stays hidden behind the
  // first one, for createTransition too.
  for (PABlend* blend : _blends)
    if (blend->getName() == name) return blend;
  return nullptr;
}

std::vector<std::string> AvAnimationBlendManager::getBlendNames() const {
  std::vector<std::string> names;
  names.reserve(_blends.size());
  for (PABlend* blend : _blends) names.push_back(blend->getName());
  return names;
}

namespace {

const std::string& stateName(const PABlend* blend) {
  // Returning a reference needs a string that outlives the call; the static one stands in when
  // there is no state.
  static const std::string kNone;
  return blend ? blend->getName() : kNone;
}

}  // namespace

AvAnimationTransition* AvAnimationBlendManager::getTransition(const std::string& source,
                                                              const std::string& destination) const {
  // Both ends are tested for null first, because stateName turns a missing state into an empty
  // name, which would otherwise match a query for an empty name.
  for (AvAnimationTransition* transition : _transitions)
    if (transition->getSourcePABlend() && transition->getDestinationPABlend() &&
        stateName(transition->getSourcePABlend()) == source &&
        stateName(transition->getDestinationPABlend()) == destination)
      return transition;
  return nullptr;
}

AvAnimationTransition* AvAnimationBlendManager::getTransitionByIndex(int index) const {
  if (index < 0 || index >= getNumTransitions()) return nullptr;
  return _transitions[size_t(index)];
}

std::vector<std::string> AvAnimationBlendManager::getTransitionNames() const {
  std::vector<std::string> names;
  names.reserve(_transitions.size());
  // One entry per transition, even with an end missing, so entry i describes
  // getTransitionByIndex(i). A null source gives "/walk" for a destination named walk.
  for (AvAnimationTransition* transition : _transitions)
    names.push_back(stateName(transition->getSourcePABlend()) + "/" +
                    stateName(transition->getDestinationPABlend()));
  return names;
}

std::vector<std::string> AvAnimationBlendManager::getTransitionBlends(
    const std::string& source) const {
  std::vector<std::string> names;
  // Two transitions to the same destination list it twice, in creation order.
  for (AvAnimationTransition* transition : _transitions)
    if (transition->getSourcePABlend() && stateName(transition->getSourcePABlend()) == source)
      names.push_back(stateName(transition->getDestinationPABlend()));
  return names;
}

std::vector<AvAnimationTransition*> AvAnimationBlendManager::getAutoBlendTransitions(
    const std::string& /*source*/, const std::string& /*destination*/) const {
  return {};
}

std::string AvAnimationBlendManager::getCurrentBlend(const std::string& characterName) const {
  // Each lookup may come back null, and the next step is taken only when the one before it
  // succeeded.
  MeCtParamAnimation* controller = PASceneHooks::paramAnimationOf(characterName);
  PABlendData* current = controller ? controller->getCurrentPABlendData() : nullptr;
  return current ? current->stateName() : std::string();
}

GmVec AvAnimationBlendManager::getCurrentBlendParameters(const std::string& characterName) const {
  MeCtParamAnimation* controller = PASceneHooks::paramAnimationOf(characterName);
  PABlendData* current = controller ? controller->getCurrentPABlendData() : nullptr;
  PABlend* state = current ? current->state() : nullptr;
  GmVec point;
  if (!state) return point;
  // The parameter count picks the overload, and coordinates beyond that count keep their initial
  // value: a state with two parameters fills x and y only.
  switch (avBlendParameterCount(state)) {
    case 1: state->getParametersFromWeights(point.x, current->weights()); break;
    case 2: state->getParametersFromWeights(point.x, point.y, current->weights()); break;
    case 3: state->getParametersFromWeights(point.x, point.y, point.z, current->weights()); break;
    default: break;
  }
  return point;
}

bool AvAnimationBlendManager::isBlendScheduled(const std::string& characterName,
                                               const std::string& blendName) const {
  MeCtParamAnimation* controller = PASceneHooks::paramAnimationOf(characterName);
  return controller && controller->hasPABlend(blendName);
}

void AvAnimationBlendManager::removeAllTransitions() {
  // Only the transitions go; the states and their graph vertices stay, so new transitions can be
  // created at once.
  for (AvAnimationTransition* transition : _transitions) delete transition;
  _transitions.clear();
}

void AvAnimationBlendManager::removeAllBlends() {
  removeAllTransitions();
  for (PABlend* blend : _blends) delete blend;
  _blends.clear();
  // With the map empty, the next state created gets vertex 0 again.
  _graphVertices.clear();
}
