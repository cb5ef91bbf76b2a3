#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_referable.h"
#include "gm/gm_vec.h"

class AvAnimationBlend0D;
class AvAnimationBlend1D;
class AvAnimationBlend2D;
class AvAnimationBlend3D;
class AvAnimationTransition;
class AvMotionBlendBase;
class PABlend;

// The scene's registry of parameterized-animation states (blends) and of the transitions
// between them, each kept in creation order and owned. Names are not unique: creating never
// checks for an existing one, and lookups return the first match.
class AVATERA_API AvAnimationBlendManager : public AvReferable {
 public:
  AvAnimationBlendManager() = default;
  AvAnimationBlendManager(const AvAnimationBlendManager&) = delete;
  AvAnimationBlendManager& operator=(const AvAnimationBlendManager&) = delete;
  // Deletes whatever blends and transitions are left.
  ~AvAnimationBlendManager();

  AvAnimationBlend0D* createBlend0D(const std::string& name);
  AvAnimationBlend1D* createBlend1D(const std::string& name);
  AvAnimationBlend2D* createBlend2D(const std::string& name);
  AvAnimationBlend3D* createBlend3D(const std::string& name);
  // A blend base on the asset store's skeleton of that name, appended to the blends; unlike the
  // blends above it gets no graph vertex.
  AvMotionBlendBase* createMotionBlendBase(const std::string& name, const std::string& skeletonName,
                                           int dimension);
  // Null, with a log line naming the missing state (the source first), when either state is
  // missing.
  AvAnimationTransition* createTransition(const std::string& source,
                                          const std::string& destination);

  // Takes ownership of a state built elsewhere and lists it after the others, with a vertex for
  // its name like the create operations.
  void addBlend(PABlend* blend);

  PABlend* getBlend(const std::string& name) const;
  int getNumBlends() const { return int(_blends.size()); }
  std::vector<std::string> getBlendNames() const;
  const std::vector<PABlend*>& getBlends() const { return _blends; }

  AvAnimationTransition* getTransition(const std::string& source,
                                       const std::string& destination) const;
  AvAnimationTransition* getTransitionByIndex(int index) const;
  int getNumTransitions() const { return int(_transitions.size()); }
  // "source/destination" for each transition.
  std::vector<std::string> getTransitionNames() const;
  // The destinations of the transitions leaving the named state.
  std::vector<std::string> getTransitionBlends(const std::string& source) const;
  // Transitions found between two states without being defined; none are.
  std::vector<AvAnimationTransition*> getAutoBlendTransitions(const std::string& source,
                                                              const std::string& destination) const;

  // What the character's first parameterized-animation controller plays. The name of its
  // current state; empty without the character, its controller or a current state.
  std::string getCurrentBlend(const std::string& characterName) const;
  // The parameter point of its current weights for a state of one to three parameters, else
  // (0, 0, 0).
  GmVec getCurrentBlendParameters(const std::string& characterName) const;
  // Whether the state is current, next or queued there; false without the character or its
  // controller.
  bool isBlendScheduled(const std::string& characterName, const std::string& blendName) const;

  void removeAllTransitions();
  // The transitions first, since they point at the blends.
  void removeAllBlends();

  // One vertex per blend name made by the create operations.
  int getNumGraphVertices() const { return int(_graphVertices.size()); }
  bool hasGraphVertex(const std::string& name) const { return _graphVertices.count(name) > 0; }

 private:
  template <class Blend>
  Blend* create(const std::string& name);

  // Vertex of each name, numbered in order of creation.
  std::map<std::string, int> _graphVertices;
  std::vector<PABlend*> _blends;
  std::vector<AvAnimationTransition*> _transitions;
};
