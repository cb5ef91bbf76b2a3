#pragma once

#include <map>
#include <string>
#include <vector>

#include "synthesis/pa_blend.h"

class AvMotionEvent;

// The form of a parameterized-animation state that scripts and the blend manager build: motions
// are added by name from the asset store, key times come as correspondence points, events and
// key tags are attached to motions, and the whole state can be written back as a script that
// rebuilds it. The subclasses fix the dimension of the parameter space.
//
// Motions, key lists, parameters and key-tag maps are parallel lists with one entry per motion.
class AvAnimationBlend : public PABlend {
 public:
  // Tag name to its key times, per tag type.
  using KeyTagMap = std::map<int, std::map<std::string, std::vector<double>>>;

  AvAnimationBlend();
  explicit AvAnimationBlend(const std::string& name);

  // The name of motion index; empty outside the motion list.
  virtual std::string getMotion(int index) const;
  virtual int getNumCorrespondencePoints() const { return getNumKeys(); }
  // A copy of motion index's keys; empty outside the list.
  virtual std::vector<double> getCorrespondencePoints(int index) const;
  // Key key of motion motion becomes value and the keys are unwrapped; nothing for an index
  // outside the state's keys.
  virtual void setCorrespondencePoints(int motion, int key, double value);
  // The base class only reports a name the asset store lacks; the dimension classes remove.
  virtual void removeMotion(const std::string& name);
  // An enabled event bound to the named motion; discarded with a log line without one.
  virtual void addEvent(const std::string& motionName, double time, const std::string& type,
                        const std::string& parameters, bool onceOnly);
  // Deletes event index; nothing outside the list.
  virtual void removeEvent(int index);
  // Null outside the list.
  virtual AvMotionEvent* getEvent(int index) const;
  virtual void removeAllEvents();
  virtual int getNumEvents() const { return int(getEvents().size()); }
  // "0D" to "3D" from the named constructors of the dimension classes, else empty.
  virtual std::string getDimension() const { return _dimension; }
  // Python text that recreates the state through the scene's blend manager: its motions with
  // their alignment, parameters, correspondence points and simplices (not its events, key
  // tags, blend skeleton or world-offset flag). Only the comment header and the alignments
  // for a state of no dimension class.
  virtual std::string saveToString();

  // Appends the motion of that name from the asset store, with keys spread over its length
  // (as many as the first motion has), an empty key-tag map and parameters (0, 0, 0). False,
  // with a log line, when the store has no such motion.
  bool addSkMotion(const std::string& name);
  // Removes the first motion of that name with its parameters, keys, key tags and events.
  void removeSkMotion(const std::string& name);
  // The state's first motion of that name; null, with a log line, when none.
  SkMotion* getSkMotion(const std::string& name) const;

  // Adds one key to every motion, point i to motion i; names must list the state's motions in
  // their order. Keys are inserted where the first motion's keys reach the first point.
  void addCorrespondencePoints(const std::vector<std::string>& motionNames,
                               const std::vector<double>& points);
  void removeCorrespondencePoints(int key);
  // Gives every motion without keys the keys 0 and its length; runs once per state. True.
  bool validateState();
  bool isValidated() const { return _validated; }

  // Appends value to the tag's key times in the named motion's map; nothing without it.
  void addKeyTagValue(const std::string& motionName, int tagType, const std::string& tagName,
                      double value);
  // Null when the state has no such motion.
  KeyTagMap* getKeyTagMap(const std::string& motionName);

  // Kept only when the asset store has a skeleton of that name.
  void setBlendSkeleton(const std::string& name);
  std::string getBlendSkeleton() const { return _blendSkeleton; }

 protected:
  AvAnimationBlend(const std::string& name, const std::string& dimension);
  // The shared removal of the dimension classes: reports a name the asset store lacks, then
  // removes the state's motion of that name in any case.
  void removeMotionFromState(const std::string& name);
  // Which dimension class wrote the script: 0 to 3, or -1 for a state of no such class.
  virtual int scriptDimension() const { return -1; }
  // Pieces of the script export. The variable of a state named name: the name with "State"
  // appended, at signs dropped and dots spelt "dot" ("walk.fast" gives "walkdotfastState"),
  // made a Python name.
  static std::string scriptVariable(const std::string& name);
  // The comment lines, the blend manager and the alignment of every aligned motion.
  std::string scriptHeader() const;
  // One "points<k>" list per key, added to the state held in the variable.
  std::string scriptCorrespondencePoints(const std::string& variable) const;

 private:
  std::string _dimension;
  std::string _blendSkeleton;
  bool _validated = false;
  std::vector<KeyTagMap> _keyTags;
};

// Motions without parameters, for example one idle cycle.
class AvAnimationBlend0D : public AvAnimationBlend {
 public:
  AvAnimationBlend0D() = default;
  explicit AvAnimationBlend0D(const std::string& name) : AvAnimationBlend(name, "0D") {}
  void removeMotion(const std::string& name) override { removeMotionFromState(name); }
  virtual bool addMotion(const std::string& name) { return addSkMotion(name); }

 protected:
  int scriptDimension() const override { return 0; }
};

class AvAnimationBlend1D : public AvAnimationBlend {
 public:
  AvAnimationBlend1D() = default;
  explicit AvAnimationBlend1D(const std::string& name) : AvAnimationBlend(name, "1D") {}
  void removeMotion(const std::string& name) override { removeMotionFromState(name); }
  virtual bool addMotion(const std::string& name, float x);

 protected:
  int scriptDimension() const override { return 1; }
};

class AvAnimationBlend2D : public AvAnimationBlend {
 public:
  AvAnimationBlend2D() = default;
  explicit AvAnimationBlend2D(const std::string& name) : AvAnimationBlend(name, "2D") {}
  // Also removes every triangle naming the motion.
  void removeMotion(const std::string& name) override;
  virtual bool addMotion(const std::string& name, float x, float y);

 protected:
  int scriptDimension() const override { return 2; }
};

class AvAnimationBlend3D : public AvAnimationBlend {
 public:
  AvAnimationBlend3D() = default;
  explicit AvAnimationBlend3D(const std::string& name) : AvAnimationBlend(name, "3D") {}
  // Also removes every tetrahedron naming the motion.
  void removeMotion(const std::string& name) override;
  virtual bool addMotion(const std::string& name, float x, float y, float z);

 protected:
  int scriptDimension() const override { return 3; }
};
