/*
 * Keeps an object's attributes as a name-sorted list of owned pointers and puts off making them
 * until something looks. A look first turns the waiting copies it concerns into stored attributes,
 * then runs the maker if it may matter, and then finds the name by binary search. Created, added
 * and copied attributes enter the list through storeAttribute, which replaces an equal name,
 * raises the generation and takes ownership. The list, manager, generation and waiting copies
 * share one heap block, made on demand even from const methods. Order matters: the manager is made
 * after the deferred attributes, and its watchers hear of a removal before the attribute is
 * deleted.
 */
#include "gm/av_object.h"

#include <algorithm>

#include "gm/action_attribute.h"
#include "gm/av_attribute.h"
#include "gm/av_attribute_info.h"
#include "gm/av_attribute_manager.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "gm/int_attribute.h"
#include "gm/kcom_log.h"
#include "gm/matrix_attribute.h"
#include "gm/string_attribute.h"
#include "gm/vec3_attribute.h"

namespace {

// The getters return references, so their fallbacks need storage that outlives the call; a
// temporary would dangle.
const bool kMissingBool = true;
const int kMissingInt = 0;
const double kMissingDouble = 0.0;

// Function-local, so lookups from other static constructors find them built.
const std::string& missingString() {
  static const std::string value;
  return value;
}

const GmVec& missingVec() {
  static const GmVec value;
  return value;
}

const GmMat& missingMat() {
  static const GmMat value;
  return value;
}

// Where an entry of that name is or would go.
AvObject::AttributeMap::const_iterator entryFor(const AvObject::AttributeMap& attributes,
                                                const std::string& name) {
  // Binary search, so it relies on the list staying sorted by name. The result may be the end or
  // the next larger name, so callers compare the name before using it.
  return std::lower_bound(attributes.begin(), attributes.end(), name,
                          [](const AvObject::AttributeMap::value_type& entry,
                             const std::string& key) { return entry.first < key; });
}

AvAttribute* stored(const AvObject::AttributeMap& attributes, const std::string& name) {
  auto found = entryFor(attributes, name);
  return found != attributes.end() && found->first == name ? found->second : nullptr;
}

// Grows the list by half rather than doubling it: a character's copied settings fill 35
// entries of a 52-entry list, not of a 64-entry one.
void emplaceEntry(AvObject::AttributeMap& attributes, AvObject::AttributeMap::const_iterator at,
                  const std::string& name, AvAttribute* attribute) {
  // With a reserve that allocates just what is asked, the capacities run 0, 4, 10, 19, 32, 52:
  // from 32 it is 32 + 16 + 4. The added 4 gets an empty list started, where half of the size is
  // 0.
  if (attributes.size() == attributes.capacity()) {
    // Reserving moves the entries and invalidates the iterator, so the position is carried across
    // as an offset.
    const std::ptrdiff_t offset = at - attributes.cbegin();
    attributes.reserve(attributes.size() + attributes.size() / 2 + 4);
    at = attributes.cbegin() + offset;
  }
  attributes.emplace(at, name, attribute);
}

// The attribute of that name when it has type T, else null.
template <typename T>
T* findTyped(const AvObject::AttributeMap& attributes, const std::string& name) {
  // Null covers both a missing name and a name held by another type, since a dynamic_cast of null
  // is null.
  return dynamic_cast<T*>(stored(attributes, name));
}

// Runs apply on the attribute when name and type both match. A type mismatch logs the same warning
// as a missing name; no conversion is tried.
template <typename T, typename Apply>
void setTyped(const AvObject::AttributeMap& attributes, const std::string& name,
              const char* kind, Apply apply) {
  T* attribute = findTyped<T>(attributes, name);
  if (attribute == nullptr) {
    LOG("Warning, %s Attribute %s does not exist.", kind, name.c_str());
    return;
  }
  apply(attribute);
}

// Hands back a reference to missing itself when nothing matches, so missing must outlive the
// caller's use of the result.
template <typename T, typename V>
const V& getTyped(const AvObject::AttributeMap& attributes, const std::string& name,
                  const V& missing) {
  const T* attribute = findTyped<T>(attributes, name);
  return attribute != nullptr ? attribute->getValue() : missing;
}

// Value and default both start as given; the value goes through setValue so that numbers
// are clamped to the type's full range.
template <typename T, typename V>
T* newValuedAttribute(const std::string& name, const V& value) {
  // Belongs to the caller until it is stored. The value is set before anyone can observe the
  // attribute, so making it tells nobody.
  T* attribute = new T();
  attribute->setName(name);
  attribute->setValue(value);
  attribute->setDefaultValue(value);
  return attribute;
}

}  // namespace

AvObject::AvObject() = default;

void AvObject::runAttributeMaker() const {
  makeWaitingCopies();
  // Cleared first: the maker's own create operations come back here.
  const AttributeMaker maker = _attributeMaker;
  // The local copy is needed because the member is null by the time the maker is called. Clearing
  // it also makes the maker run once.
  _attributeMaker = nullptr;
  maker(const_cast<AvObject&>(*this));
}

// Binary search by the name of each source, which is why a source must not be renamed while its
// copy waits. The result may point one past the last entry.
AvObject::AttributeCopy* AvObject::waitingEntryFor(WaitingCopies& waiting,
                                                 const std::string& name) {
  return std::lower_bound(waiting.data(), waiting.data() + waiting.size(), name,
                          [](const AttributeCopy& entry, const std::string& key) {
                            return entry.source->getName() < key;
                          });
}

// Sorts the requests into those that must be copied now and those that can wait, one by one and in
// the order given, so that a later request for the same name wins.
void AvObject::addAttributeCopiesOnFirstLook(const std::vector<AttributeCopy>& copies) {
  for (const AttributeCopy& asked : copies) {
    const std::string& name = asked.source->getName();
    // Tested again for each request, because adding a copy at once can run the maker, which may
    // store further names or create the manager.
    const bool now = (_block != nullptr && _block->manager != nullptr) ||
                     findAttribute(name) != nullptr ||
                     (_attributeMaker && deferredAttributesMayInclude(name));
    if (now) {
      AvAttribute* copy = asked.source->copy();
      if (!copy) continue;
      // Goes through the public add, so an existing attribute of the name is replaced and a
      // manager's watchers are told. The observer is registered afterwards and so hears later
      // changes, not the adding.
      addAttribute(copy);
      if (asked.observer) copy->registerObserver(asked.observer);
      continue;
    }
    AttributeBlock& block = attributeBlock();
    if (!block.waiting) {
      block.waiting = std::make_unique<WaitingCopies>();
      // Room for this whole request at once, so the first batch is inserted without reallocating.
      block.waiting->reserve(copies.size());
    }
    WaitingCopies& waiting = *block.waiting;
    // Counted as storing the copy would count it.
    ++block.generation;
    // Inserting at the search position keeps the list sorted. Two waiting requests for one name
    // leave one entry but raise the generation by 2, as two stored copies would.
    AttributeCopy* at = waitingEntryFor(waiting, name);
    if (at != waiting.data() + waiting.size() && at->source->getName() == name)
      *at = asked;  // replaces the earlier copy, which nobody could have seen
    else
      waiting.insert(waiting.begin() + (at - waiting.data()), asked);
  }
}

// Points into the waiting list, so the result is good only until that list is next changed.
const AvObject::AttributeCopy* AvObject::findWaitingCopy(const std::string& name) const {
  if (_block == nullptr || !_block->waiting) return nullptr;
  WaitingCopies& waiting = *_block->waiting;
  const AttributeCopy* at = waitingEntryFor(waiting, name);
  return at != waiting.data() + waiting.size() && at->source->getName() == name ? at : nullptr;
}

// Expects the entry to be out of the waiting list already. No watcher is told, because no manager
// exists while copies wait.
void AvObject::makeWaitingCopy(const AttributeCopy& waiting) const {
  AvAttribute* copy = waiting.source->copy();
  if (!copy) return;
  auto& self = const_cast<AvObject&>(*this);
  // Raises the generation, which the next step takes back. A request that moved it from 5 to 6 is
  // stored at 7 and ends at 6, so pointers cached by generation stay valid.
  self.storeAttribute(copy);
  // Counted when it was asked for.
  --_block->generation;
  if (waiting.observer) copy->registerObserver(waiting.observer);
}

void AvObject::makeWaitingCopyIfAny(const std::string& name) const {
  const AttributeCopy* found = findWaitingCopy(name);
  if (found == nullptr) return;
  // Copied out because found points into the vector that the erase below shifts.
  const AttributeCopy entry = *found;
  WaitingCopies& waiting = *_block->waiting;
  waiting.erase(waiting.begin() + (found - waiting.data()));
  // An empty list becomes null, since hasWaitingCopies and the inline checks take a non-null list
  // to mean that something waits.
  if (waiting.empty()) _block->waiting.reset();
  makeWaitingCopy(entry);
}

// Needs a block with a waiting list; makeWaitingCopies checks for both before calling.
void AvObject::makeEveryWaitingCopy() const {
  // Taken first: storing a copy must not find it waiting.
  const std::unique_ptr<WaitingCopies> waiting = std::move(_block->waiting);
  for (const AttributeCopy& entry : *waiting) makeWaitingCopy(entry);
}

// Deferred attributes are made before the manager, so nobody can be told of their creation and no
// copy is left waiting once a manager exists. The object owns the manager and deletes it in its
// destructor.
AvAttributeManager* AvObject::getAttributeManager() const {
  makeDeferredAttributes();
  AttributeBlock& block = attributeBlock();
  if (!block.manager) block.manager = new AvAttributeManager();
  return block.manager;
}

// The shared empty list does not follow later additions, so the result is for immediate use. The
// const getAttributeList makes the block instead for that reason.
const AvObject::AttributeMap& AvObject::attributesOrNone() const {
  // Never freed, so that a look from another static destructor still finds it.
  static const AttributeMap* const none = new AttributeMap();
  return _block != nullptr ? _block->attributes : *none;
}

// Unlike removeAttribute, this tells no manager's watchers. The block stays in place while the
// attributes are deleted, and the manager goes after them.
AvObject::~AvObject() {
  if (_block == nullptr) return;
  // Never made: nobody looked, so nothing observes them.
  _block->waiting.reset();
  // Each attribute's destruction takes it out of this object's dependencies as well.
  for (auto& entry : _block->attributes) delete entry.second;
  _block->attributes.clear();
  delete _block->manager;
  _block->manager = nullptr;
  delete _block;
  _block = nullptr;
}

// Does nothing by default. Attributes created with notifySelf report their changes here, and a
// subclass overrides it to react.
void AvObject::notify(AvSubject*) {}
// This and the following steps are empty so that a subclass overrides just those it needs.
void AvObject::start() {}
void AvObject::beforeUpdate(double) {}
void AvObject::update(double) {}
void AvObject::afterUpdate(double) {}
void AvObject::stop() {}

void AvObject::setName(const std::string& name) { _name = name; }

const std::string& AvObject::getName() const { return _name; }

// Sees stored attributes alone: a name that is still waiting or not yet made gives null. Callers
// that need those make them first.
AvAttribute* AvObject::findAttribute(const std::string& name) const {
  return _block != nullptr ? stored(_block->attributes, name) : nullptr;
}

// Storing the attribute that already holds the name is allowed: nothing is deleted, the same
// pointer is written back and the generation still rises.
void AvObject::storeAttribute(AvAttribute* attribute) {
  // Made once and kept until destruction, so it stays put while watchers are told.
  AttributeBlock& block = attributeBlock();
  AttributeMap& attributes = block.attributes;
  ++block.generation;
  // Refers to the new attribute's own name, so it stays valid after the old one is deleted.
  const std::string& name = attribute->getName();
  AvAttribute* old = findAttribute(name);
  if (old && old != attribute) {
    // Told while the old attribute is still stored and alive, so watchers can read it or look it
    // up.
    if (block.manager) block.manager->notifyRemoveAttribute(old);
    // Found again: whoever was told may have changed the attributes.
    auto found = entryFor(attributes, name);
    if (found != attributes.end() && found->first == name && found->second == old)
      attributes.erase(found);
    delete old;
  }
  // Searched anew, because the erase above and any change made by a watcher shift the positions.
  auto at = entryFor(attributes, name);
  if (at != attributes.end() && at->first == name)
    attributes[size_t(at - attributes.begin())].second = attribute;
  else
    emplaceEntry(attributes, at, name, attribute);
  attribute->setObject(this);
}

// Whatever is deferred under this name is made first, so the new attribute replaces it. Otherwise
// the maker could run later and replace the new one.
void AvObject::addAttribute(AvAttribute* attribute) {
  makeDeferredAttributesNamed(attribute->getName());
  storeAttribute(attribute);
  // Without a manager nobody can be watching for new attributes.
  if (_block->manager) _block->manager->notifyCreateAttribute(attribute);
}

// Makes everything deferred, since filing in a group needs the manager. The group is set before
// the notice, so watchers see the attribute already in its group.
void AvObject::addAttribute(AvAttribute* attribute, const std::string& groupName) {
  makeDeferredAttributes();
  storeAttribute(attribute);
  attribute->getAttributeInfo()->setGroup(getAttributeManager()->getGroup(groupName, true));
  _block->manager->notifyCreateAttribute(attribute);
}

// Returns false, with the generation unchanged, when the name is not stored. The maker runs first,
// so it cannot bring a removed name back later.
bool AvObject::removeAttribute(const std::string& name) {
  makeDeferredAttributes();
  AvAttribute* attribute = findAttribute(name);
  if (!attribute) return false;
  AttributeBlock& block = *_block;
  ++block.generation;
  if (block.manager) block.manager->notifyRemoveAttribute(attribute);
  // Found again: whoever was told may have changed the attributes.
  auto found = entryFor(block.attributes, name);
  if (found != block.attributes.end() && found->first == name && found->second == attribute)
    block.attributes.erase(found);
  // Nothing reads name after this, so a caller may pass the attribute's own name.
  delete attribute;
  return true;
}

void AvObject::clearAttributes() {
  // Observers told of a removal may add or remove attributes; walk the names taken up front.
  const std::vector<std::string> names = getAttributeNames();
  // A name that an observer has already removed just returns false here. Attributes that observers
  // add under names not in the list survive the clearing.
  for (const std::string& name : names) removeAttribute(name);
}

// With this default a look at any name runs the waiting maker; an override narrows that to the
// names its maker makes.
bool AvObject::deferredAttributesMayInclude(const std::string&) const { return true; }

bool AvObject::hasAttribute(const std::string& name) const {
  makeDeferredAttributesNamed(name);
  return findAttribute(name) != nullptr;
}

// The object keeps ownership. Although const, a look-up can make attributes and raise the
// generation, so read the generation after the look-up when caching the pointer.
AvAttribute* AvObject::getAttribute(const std::string& name) const {
  makeDeferredAttributesNamed(name);
  return findAttribute(name);
}

const AvAttribute* AvObject::getAttributeForReading(const std::string& name) const {
  // The maker turns all waiting copies into stored attributes first, so after it has run the next
  // search finds none and the stored attribute is returned.
  if (_attributeMaker && deferredAttributesMayInclude(name)) runAttributeMaker();
  if (const AttributeCopy* waiting = findWaitingCopy(name)) return waiting->source;
  return findAttribute(name);
}

int AvObject::getNumAttributes() const {
  makeDeferredAttributes();
  return static_cast<int>(attributesOrNone().size());
}

// Returns copies of the names in byte order, so the caller can change the attributes while walking
// them.
std::vector<std::string> AvObject::getAttributeNames() const {
  makeDeferredAttributes();
  const AttributeMap& attributes = attributesOrNone();
  std::vector<std::string> names;
  names.reserve(attributes.size());
  for (const auto& entry : attributes) names.push_back(entry.first);
  return names;
}

// Sets the metadata before storing, so watchers told of a new attribute see its priority, flags
// and description. The group follows, because asking for it creates the manager if there is none.
void AvObject::finishCreatedAttribute(AvAttribute* attribute, bool notifySelf,
                                      const std::string& groupName, int priority,
                                      bool readOnly, bool locked, bool hidden,
                                      const std::string& description) {
  AvAttributeInfo* info = attribute->getAttributeInfo();
  info->setPriority(priority);
  info->setReadOnly(readOnly);
  info->setLocked(locked);
  info->setHidden(hidden);
  info->setDescription(description);
  // False for an attribute updated in place: it is not stored again, the generation stays and no
  // creation is announced. If the name holds another type, the add replaces and deletes that one.
  if (getAttribute(attribute->getName()) != attribute) addAttribute(attribute);
  info->setGroup(getAttributeManager()->getGroup(groupName, true));
  // Passing false does not unregister: an existing attribute that this object already observes
  // goes on reporting to it.
  if (notifySelf) attribute->registerObserver(this);
}

// An attribute that exists with this type is the one the caller means: it keeps its observers
// (controllers that follow a character's settings register on them), its range and its place,
// and takes the new value and metadata, so that a saved scene replayed over live objects keeps
// them connected. The value goes last, so that observers see the attribute as created.
template <typename T, typename V>
T* AvObject::createValued(const std::string& name, const V& value, bool notifySelf,
                          const std::string& groupName, int priority, bool readOnly,
                          bool locked, bool hidden, const std::string& description) {
  // Brings in waiting copies and the maker's attributes, so that one of the same name is found and
  // updated rather than replaced.
  makeDeferredAttributes();
  T* existing = findTyped<T>(attributesOrNone(), name);
  T* attribute = existing ? existing : newValuedAttribute<T>(name, value);
  finishCreatedAttribute(attribute, notifySelf, groupName, priority, readOnly, locked, hidden,
                         description);
  // A new attribute got its value when it was made. An existing one gets the default first, so
  // observers told of the value already find the new default.
  if (existing) {
    existing->setDefaultValue(value);
    existing->setValue(value);
  }
  return attribute;
}

BoolAttribute* AvObject::createBoolAttribute(const std::string& name, bool value,
                                             bool notifySelf, const std::string& groupName,
                                             int priority, bool readOnly, bool locked,
                                             bool hidden, const std::string& description) {
  return createValued<BoolAttribute>(name, value, notifySelf, groupName, priority, readOnly,
                                     locked, hidden, description);
}

IntAttribute* AvObject::createIntAttribute(const std::string& name, int value, bool notifySelf,
                                           const std::string& groupName, int priority,
                                           bool readOnly, bool locked, bool hidden,
                                           const std::string& description) {
  return createValued<IntAttribute>(name, value, notifySelf, groupName, priority, readOnly,
                                    locked, hidden, description);
}

DoubleAttribute* AvObject::createDoubleAttribute(const std::string& name, double value,
                                                 bool notifySelf, const std::string& groupName,
                                                 int priority, bool readOnly, bool locked,
                                                 bool hidden, const std::string& description) {
  return createValued<DoubleAttribute>(name, value, notifySelf, groupName, priority, readOnly,
                                       locked, hidden, description);
}

StringAttribute* AvObject::createStringAttribute(const std::string& name,
                                                 const std::string& value, bool notifySelf,
                                                 const std::string& groupName, int priority,
                                                 bool readOnly, bool locked, bool hidden,
                                                 const std::string& description) {
  return createValued<StringAttribute>(name, value, notifySelf, groupName, priority, readOnly,
                                       locked, hidden, description);
}

Vec3Attribute* AvObject::createVec3Attribute(const std::string& name, float x, float y, float z,
                                             bool notifySelf, const std::string& groupName,
                                             int priority, bool readOnly, bool locked,
                                             bool hidden, const std::string& description) {
  // Packed into one vector, so the three numbers are set as a single value and default.
  return createValued<Vec3Attribute>(name, GmVec(x, y, z), notifySelf, groupName, priority,
                                     readOnly, locked, hidden, description);
}

MatrixAttribute* AvObject::createMatrixAttribute(const std::string& name, const GmMat& value,
                                                 bool notifySelf, const std::string& groupName,
                                                 int priority, bool readOnly, bool locked,
                                                 bool hidden, const std::string& description) {
  return createValued<MatrixAttribute>(name, value, notifySelf, groupName, priority, readOnly,
                                       locked, hidden, description);
}

// Has its own path because an action takes no value or default. Creating one does not call
// setValue, which is what setActionAttribute does to fire it.
ActionAttribute* AvObject::createActionAttribute(const std::string& name, bool notifySelf,
                                                 const std::string& groupName, int priority,
                                                 bool readOnly, bool locked, bool hidden,
                                                 const std::string& description) {
  makeDeferredAttributes();
  ActionAttribute* existing = findTyped<ActionAttribute>(attributesOrNone(), name);
  ActionAttribute* attribute = existing ? existing : new ActionAttribute();
  attribute->setName(name);
  finishCreatedAttribute(attribute, notifySelf, groupName, priority, readOnly, locked, hidden,
                         description);
  return attribute;
}

// The typed setters share one path: liveAttributesFor makes what is deferred under the name,
// setTyped checks the type, and the lambda sets the value.
void AvObject::setBoolAttribute(const std::string& name, bool value) {
  setTyped<BoolAttribute>(liveAttributesFor(name), name, "Bool",
                          [&](BoolAttribute* attribute) { attribute->setValue(value); });
}

void AvObject::setIntAttribute(const std::string& name, int value) {
  setTyped<IntAttribute>(liveAttributesFor(name), name, "Int",
                         [&](IntAttribute* attribute) { attribute->setValue(value); });
}

void AvObject::setDoubleAttribute(const std::string& name, double value) {
  setTyped<DoubleAttribute>(liveAttributesFor(name), name, "Double",
                            [&](DoubleAttribute* attribute) { attribute->setValue(value); });
}

void AvObject::setStringAttribute(const std::string& name, const std::string& value) {
  setTyped<StringAttribute>(liveAttributesFor(name), name, "String",
                            [&](StringAttribute* attribute) { attribute->setValue(value); });
}

// All three numbers change in one setValue, so observers do not see a half-updated vector.
void AvObject::setVec3Attribute(const std::string& name, float x, float y, float z) {
  setTyped<Vec3Attribute>(liveAttributesFor(name), name, "Vec3", [&](Vec3Attribute* attribute) {
    attribute->setValue(GmVec(x, y, z));
  });
}

void AvObject::setMatrixAttribute(const std::string& name, const GmMat& value) {
  setTyped<MatrixAttribute>(liveAttributesFor(name), name, "Matrix",
                            [&](MatrixAttribute* attribute) { attribute->setValue(value); });
}

void AvObject::setActionAttribute(const std::string& name) {
  setTyped<ActionAttribute>(liveAttributesFor(name), name, "Action",
                            [](ActionAttribute* attribute) { attribute->setValue(); });
}

// The typed getters log nothing when they fall back, so a caller that must tell a missing
// attribute from a real value asks hasAttribute or getAttribute.
const bool& AvObject::getBoolAttribute(const std::string& name) const {
  return getTyped<BoolAttribute>(liveAttributesFor(name), name, kMissingBool);
}

// Does not convert: a double attribute holding 2.5 fails the type check and reads as 0 here.
const int& AvObject::getIntAttribute(const std::string& name) const {
  return getTyped<IntAttribute>(liveAttributesFor(name), name, kMissingInt);
}

const double& AvObject::getDoubleAttribute(const std::string& name) const {
  return getTyped<DoubleAttribute>(liveAttributesFor(name), name, kMissingDouble);
}

// Refers to the attribute's own value when there is one, so copy it if the attribute may be
// removed or replaced while it is in use.
const std::string& AvObject::getStringAttribute(const std::string& name) const {
  return getTyped<StringAttribute>(liveAttributesFor(name), name, missingString());
}

const GmVec& AvObject::getVec3Attribute(const std::string& name) const {
  return getTyped<Vec3Attribute>(liveAttributesFor(name), name, missingVec());
}

const GmMat& AvObject::getMatrixAttribute(const std::string& name) const {
  return getTyped<MatrixAttribute>(liveAttributesFor(name), name, missingMat());
}
