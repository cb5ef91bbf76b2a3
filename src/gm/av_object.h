#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "gm/av_observer.h"
#include "gm/av_subject.h"

class AvAttribute;
class AvAttributeManager;
class BoolAttribute;
class IntAttribute;
class DoubleAttribute;
class StringAttribute;
class Vec3Attribute;
class MatrixAttribute;
class ActionAttribute;
class GmVec;
class GmMat;

// Base of every named, scriptable thing: a name, owned typed attributes with their groups,
// and both roles of the observer pattern. An object observes those of its own attributes that
// were created with notifySelf and reacts to them by name in notify.
class AVATERA_API AvObject : public AvObserver, public AvSubject {
 public:
  // Sorted by name in byte order, one entry a name: a map's order and look-ups in half a map's
  // room (a character carries about a hundred attributes).
  using AttributeMap = std::vector<std::pair<std::string, AvAttribute*>>;

  AvObject();
  AvObject(const AvObject&) = delete;
  AvObject& operator=(const AvObject&) = delete;
  ~AvObject() override;

  void notify(AvSubject* subject) override;
  virtual void start();
  virtual void beforeUpdate(double time);
  virtual void update(double time);
  virtual void afterUpdate(double time);
  virtual void stop();
  virtual void setName(const std::string& name);
  virtual const std::string& getName() const;

  // Takes ownership; an attribute already stored under the same name is deleted first, and
  // pointers to it become invalid.
  void addAttribute(AvAttribute* attribute);
  void addAttribute(AvAttribute* attribute, const std::string& groupName);
  bool removeAttribute(const std::string& name);
  void clearAttributes();
  bool hasAttribute(const std::string& name) const;
  AvAttribute* getAttribute(const std::string& name) const;
  // For reading an attribute's type and value only: what getAttribute gives, except that for a
  // copy still waiting for its first look (addAttributeCopiesOnFirstLook) it answers with the
  // attribute the copy will be made from, which has the copy's name, type, value and range,
  // and makes nothing. Neither is to be changed or kept.
  const AvAttribute* getAttributeForReading(const std::string& name) const;
  int getNumAttributes() const;
  std::vector<std::string> getAttributeNames() const;
  // The mutable list counts as a change: its holder may add, replace or remove attributes.
  AttributeMap& getAttributeList() {
    makeDeferredAttributes();
    AttributeBlock& block = attributeBlock();
    ++block.generation;
    return block.attributes;
  }
  // Makes the storage if missing, so that the list handed out follows later changes.
  const AttributeMap& getAttributeList() const {
    makeDeferredAttributes();
    return attributeBlock().attributes;
  }
  // Made at the first call or the first grouped attribute: most joints and controllers never
  // need one.
  AvAttributeManager* getAttributeManager() const;
  // Changes whenever an attribute is stored, replaced or removed, so that a pointer found by
  // name can be kept while this stays the same.
  // A waiting copy counts from when it was asked for, so it needs no making here.
  unsigned long long attributeGeneration() const {
    if (_attributeMaker) runAttributeMaker();
    return _block != nullptr ? _block->generation : 0;
  }
  // True while copies asked for by addAttributeCopiesOnFirstLook wait for their first look.
  bool hasWaitingCopies() const { return _block != nullptr && _block->waiting != nullptr; }

  // Each create operation files the attribute in the group groupName (created when missing)
  // and, with notifySelf, makes this object observe it. An attribute of the same name and type
  // is updated in place (value, default and metadata; its observers and range stay); one of
  // another type is replaced.
  BoolAttribute* createBoolAttribute(const std::string& name, bool value, bool notifySelf = false,
                                     const std::string& groupName = "", int priority = 0,
                                     bool readOnly = false, bool locked = false,
                                     bool hidden = false, const std::string& description = "");
  IntAttribute* createIntAttribute(const std::string& name, int value, bool notifySelf = false,
                                   const std::string& groupName = "", int priority = 0,
                                   bool readOnly = false, bool locked = false,
                                   bool hidden = false, const std::string& description = "");
  DoubleAttribute* createDoubleAttribute(const std::string& name, double value,
                                         bool notifySelf = false,
                                         const std::string& groupName = "", int priority = 0,
                                         bool readOnly = false, bool locked = false,
                                         bool hidden = false,
                                         const std::string& description = "");
  StringAttribute* createStringAttribute(const std::string& name, const std::string& value,
                                         bool notifySelf = false,
                                         const std::string& groupName = "", int priority = 0,
                                         bool readOnly = false, bool locked = false,
                                         bool hidden = false,
                                         const std::string& description = "");
  Vec3Attribute* createVec3Attribute(const std::string& name, float x, float y, float z,
                                     bool notifySelf = false, const std::string& groupName = "",
                                     int priority = 0, bool readOnly = false,
                                     bool locked = false, bool hidden = false,
                                     const std::string& description = "");
  MatrixAttribute* createMatrixAttribute(const std::string& name, const GmMat& value,
                                         bool notifySelf = false,
                                         const std::string& groupName = "", int priority = 0,
                                         bool readOnly = false, bool locked = false,
                                         bool hidden = false,
                                         const std::string& description = "");
  ActionAttribute* createActionAttribute(const std::string& name, bool notifySelf = false,
                                         const std::string& groupName = "", int priority = 0,
                                         bool readOnly = false, bool locked = false,
                                         bool hidden = false,
                                         const std::string& description = "");

  // The setters act only on an attribute of that name and type (clamping numbers and
  // notifying its observers); otherwise they log a warning and change nothing.
  void setBoolAttribute(const std::string& name, bool value);
  void setIntAttribute(const std::string& name, int value);
  void setDoubleAttribute(const std::string& name, double value);
  void setStringAttribute(const std::string& name, const std::string& value);
  void setVec3Attribute(const std::string& name, float x, float y, float z);
  void setMatrixAttribute(const std::string& name, const GmMat& value);
  void setActionAttribute(const std::string& name);

  // Values of a missing or differently typed attribute are shared constants: true for bool
  // (not false), 0, 0.0, "", the zero vector, the identity.
  const bool& getBoolAttribute(const std::string& name) const;
  const int& getIntAttribute(const std::string& name) const;
  const double& getDoubleAttribute(const std::string& name) const;
  const std::string& getStringAttribute(const std::string& name) const;
  const GmVec& getVec3Attribute(const std::string& name) const;
  const GmMat& getMatrixAttribute(const std::string& name) const;

 protected:
  // Makes an object's standard attributes when anything first looks at its attributes (any
  // operation above, the manager included), rather than at construction: most controllers
  // never have theirs looked at, and a few hundred of them per character add up. The maker
  // runs once, and what it makes is indistinguishable from attributes made by the constructor
  // (nobody could have watched them being made); the destructor does not run it.
  using AttributeMaker = void (*)(AvObject& object);
  void deferAttributes(AttributeMaker maker) { _attributeMaker = maker; }
  // While the maker waits, operations on a name this says the maker does not make act without
  // running it: a look-up by name (hasAttribute, getAttribute) answers from the attributes made
  // so far (a character's set-up looks up settings it does not have), a typed getter or setter
  // of such a name that is already made acts on it (a host sets a character's copied controller
  // setting, a gaze reads them), and an ungrouped addAttribute stores it. Since the maker makes
  // other names only, and creating an attribute notifies nobody while no manager exists (there
  // is none until the maker has run), every caller sees the same names, values, generation and
  // notices as if the maker had run first. Every other operation still runs the maker. An
  // override must say true for every name the maker makes, and the maker must not read or
  // change attributes of other names.
  virtual bool deferredAttributesMayInclude(const std::string& name) const;

  // Copies of settings that most objects never look at (a character's copies of its
  // controllers' defaults): each source's copy is stored, and observed by its observer (when
  // not null), at the first operation that could see it: a look-up, getter, setter or
  // ungrouped add of its own name, or any operation on the whole list (the listing, the count,
  // the manager, a create, a grouped add, a removal, the maker). Until then the copy costs a
  // source and an observer pointer. Every caller sees what it would have seen had the copies
  // been added at once, in this order: the same names, values, notices and generation
  // (counted here). A copy is added at once instead where that could differ: when a manager
  // exists (watchers are told of new attributes), when an attribute of that name is stored
  // (it is replaced and deleted) and when a waiting maker may make that name.
  // A source must outlive the copy's waiting and never change, and must give a copy; an
  // observer must outlive the waiting, or the holder makes the copies first
  // (makeWaitingCopies).
  struct AttributeCopy {
    AvAttribute* source;
    AvObserver* observer;
  };
  void addAttributeCopiesOnFirstLook(const std::vector<AttributeCopy>& copies);
  void makeWaitingCopies() const {
    if (_block != nullptr && _block->waiting) makeEveryWaitingCopy();
  }

 private:
  void makeDeferredAttributes() const {
    makeWaitingCopies();
    if (_attributeMaker) runAttributeMaker();
  }
  // Makes the waiting copies first: they were asked for before anything the maker makes.
  void runAttributeMaker() const;
  void makeDeferredAttributesNamed(const std::string& name) const {
    makeWaitingCopyNamed(name);
    if (_attributeMaker && deferredAttributesMayInclude(name)) runAttributeMaker();
  }
  // For a typed getter or setter. A name not made yet still runs the maker, as it did before
  // the maker's names were declared.
  const AttributeMap& liveAttributesFor(const std::string& name) const {
    makeWaitingCopyNamed(name);
    if (_attributeMaker && (!findAttribute(name) || deferredAttributesMayInclude(name)))
      runAttributeMaker();
    return attributesOrNone();
  }
  using WaitingCopies = std::vector<AttributeCopy>;
  void makeWaitingCopyNamed(const std::string& name) const {
    if (_block != nullptr && _block->waiting) makeWaitingCopyIfAny(name);
  }
  void makeWaitingCopyIfAny(const std::string& name) const;
  void makeEveryWaitingCopy() const;
  // Where the waiting copy of that name is or would go.
  static AttributeCopy* waitingEntryFor(WaitingCopies& waiting, const std::string& name);
  // The waiting copy of that name, else null.
  const AttributeCopy* findWaitingCopy(const std::string& name) const;
  // Stores and connects the copy of one entry, taken out of the waiting list.
  void makeWaitingCopy(const AttributeCopy& waiting) const;
  // The attribute stored under that name, else null; no maker runs.
  AvAttribute* findAttribute(const std::string& name) const;
  // Stores the attribute under its name and makes this object its owner, deleting a different
  // attribute stored under that name first.
  void storeAttribute(AvAttribute* attribute);
  // Shared tail of the create operations, from storing the attribute on.
  void finishCreatedAttribute(AvAttribute* attribute, bool notifySelf,
                              const std::string& groupName, int priority, bool readOnly,
                              bool locked, bool hidden, const std::string& description);
  // The create operations of the valued kinds.
  template <typename T, typename V>
  T* createValued(const std::string& name, const V& value, bool notifySelf,
                  const std::string& groupName, int priority, bool readOnly, bool locked,
                  bool hidden, const std::string& description);

  // Everything about attributes but the maker, made with the first attribute, the manager or
  // the mutable list: most joints and controllers never have any, and pay one pointer.
  struct AttributeBlock {
    AttributeMap attributes;
    AvAttributeManager* manager = nullptr;
    unsigned long long generation = 0;
    // Sorted by name; never empty (null instead). No manager exists while it does.
    std::unique_ptr<WaitingCopies> waiting;
  };
  AttributeBlock& attributeBlock() const {
    if (_block == nullptr) _block = new AttributeBlock();
    return *_block;
  }
  // The attributes stored so far; without any, a shared empty list that is never freed.
  const AttributeMap& attributesOrNone() const;

  std::string _name;
  mutable AttributeMaker _attributeMaker = nullptr;
  mutable AttributeBlock* _block = nullptr;
};
