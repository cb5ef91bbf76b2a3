/*
 * Holds a behaviour's sync points in a circular doubly linked list closed by a sentinel. The seven
 * standard entries are nodes inside the object, reached by index through stored iterators; other
 * names get heap nodes, found through a name map. Parsing gives entries their points, from
 * references in the BML element or fresh from the start trigger. applyParentTimes then derives
 * times from parent points, which must have theirs by then, and a scheduler can fill in the rest.
 * Validation, span and name queries walk the list in order.
 */
#include "bml/behavior_sync_points.h"

#include <functional>
#include <iostream>
#include <sstream>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLString.hpp>

#include "bml/bml_exception.h"
#include "bml/bml_request.h"
#include "bml/bml_xml_constants.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"

namespace BML {

namespace {

// The standard names before the constants are built, and for comparisons without them.
const char16_t* const kStandardNames[kStandardSyncPointCount] = {
    u"start", u"ready", u"stroke_start", u"stroke", u"stroke_end", u"relax", u"end"};

// The standard index of a name, -1 for any other name.
int standardIndex(const XmlString& name) {
  // The lengths tell the names apart but for start, ready and relax.
  static const size_t kLengths[kStandardSyncPointCount] = {5, 5, 12, 6, 10, 5, 3};
  for (int k = 0; k < kStandardSyncPointCount; ++k)
    if (name.size() == kLengths[k] && name.compare(kStandardNames[k]) == 0) return k;
  return -1;
}

}  // namespace

const XMLCh* standardSyncPointName(int k) {
  // Filled on each call, so that a call before the constants are built gets the fallback names and
  // a later one gets the constants.
  const XMLCh* constants[kStandardSyncPointCount] = {
      SYNC_ATTR_START,      SYNC_ATTR_READY, SYNC_ATTR_STROKE_START, SYNC_ATTR_STROKE,
      SYNC_ATTR_STROKE_END, SYNC_ATTR_RELAX, SYNC_ATTR_END};
  if (k < 0 || k >= kStandardSyncPointCount) return nullptr;
  return constants[k] ? constants[k] : kStandardNames[k];
}

namespace {

// The standard names as the entries name themselves; made once, never destroyed, since
// behaviours held by static objects may outlive other statics.
const XmlString* standardNameTexts() {
  static const XmlString* const texts = new XmlString[kStandardSyncPointCount]{
      kStandardNames[0], kStandardNames[1], kStandardNames[2], kStandardNames[3],
      kStandardNames[4], kStandardNames[5], kStandardNames[6]};
  return texts;
}

const XmlString& noName() {
  static const XmlString* const empty = new XmlString();
  return *empty;
}

}  // namespace

BehaviorSyncPoints::BehaviorSyncPoints()
    : _sentinel(noName()),
      _standard{Node(standardNameTexts()[0]), Node(standardNameTexts()[1]),
                Node(standardNameTexts()[2]), Node(standardNameTexts()[3]),
                Node(standardNameTexts()[4]), Node(standardNameTexts()[5]),
                Node(standardNameTexts()[6])} {
  // A sentinel that points at itself is the empty list. This must precede the first link call,
  // which writes to the neighbours of the position it is given.
  _sentinel.prev = _sentinel.next = &_sentinel;
  // Linking each node before end() in index order makes the list run from start to end, and
  // records where each standard entry lies.
  for (int k = 0; k < kStandardSyncPointCount; ++k)
    *standardPosition(k) = link(&_standard[k], end());
}

// Builds a complete list of its own first, which copyFrom then empties and refills. Copying the
// members one by one would leave links and iterators pointing into the other object's nodes.
BehaviorSyncPoints::BehaviorSyncPoints(const BehaviorSyncPoints& other) : BehaviorSyncPoints() {
  copyFrom(other);
}

BehaviorSyncPoints& BehaviorSyncPoints::operator=(const BehaviorSyncPoints& other) {
  if (this != &other) copyFrom(other);
  return *this;
}

BehaviorSyncPoints::~BehaviorSyncPoints() { clearLinks(); }

// Inserts before position, so end() appends. The node must not be in a list at that time, because
// its old links are overwritten without joining up its former neighbours.
BehaviorSyncPoints::iterator BehaviorSyncPoints::link(Node* node, iterator position) {
  Node* after = position._node;
  node->next = after;
  node->prev = after->prev;
  after->prev->next = node;
  after->prev = node;
  ++_size;
  return iterator(node);
}

int BehaviorSyncPoints::standardSlot(const Node* node) const {
  // Ordered through std::less: the node may be any allocation, not one of this array's.
  const std::less<const Node*> before;
  if (before(node, _standard) || !before(node, _standard + kStandardSyncPointCount)) return -1;
  return int(node - _standard);
}

// Leaves _names and the seven stored positions referring to nodes that are no longer linked.
// copyFrom rebuilds both straight away, and the destructor has no further use for them.
void BehaviorSyncPoints::clearLinks() {
  for (Node* node = _sentinel.next; node != &_sentinel;) {
    // Read before the delete, after which node is gone.
    Node* next = node->next;
    // Standard nodes are part of this object; only the others came from new.
    if (standardSlot(node) < 0) delete node;
    node = next;
  }
  _sentinel.prev = _sentinel.next = &_sentinel;
  _size = 0;
}

// The other list must be a different object, since this one's links are dropped before the copying
// starts; operator= checks for that. Entries keep the other list's order. The pointers are copied,
// not the points, so both lists share the same SyncPoint objects and a time set through one shows
// in the other.
void BehaviorSyncPoints::copyFrom(const BehaviorSyncPoints& other) {
  clearLinks();
  _names.clear();
  for (const_iterator it = other.begin(); it != other.end(); ++it) {
    const NamedSyncPoint& entry = *it;
    // A standard entry is one of the other list's own seven nodes: no name to compare.
    const int k = other.standardSlot(it._node);
    if (k >= 0) {
      _standard[k].entry.sync = entry.sync;
      *standardPosition(k) = link(&_standard[k], end());
    } else {
      const iterator added = link(new Node(entry.name, entry.sync), end());
      _names.emplace(added->name, added);
    }
  }
  _references = other._references;
}

// The order must match kStandardNames, as both are indexed by the same k. There is no range check
// here: callers pass only 0 to 6. The table holds addresses of this object's members, so it cannot
// be shared between objects.
BehaviorSyncPoints::iterator* BehaviorSyncPoints::standardPosition(int k) {
  iterator* positions[kStandardSyncPointCount] = {&sp_start,      &sp_ready, &sp_stroke_start,
                                                  &sp_stroke,     &sp_stroke_end, &sp_relax,
                                                  &sp_end};
  return positions[k];
}

const BehaviorSyncPoints::iterator* BehaviorSyncPoints::standardPosition(int k) const {
  return const_cast<BehaviorSyncPoints*>(this)->standardPosition(k);
}

BehaviorSyncPoints::iterator BehaviorSyncPoints::find(const XmlString& name) {
  // Every list holds the seven standard names from its construction on.
  const int k = standardIndex(name);
  if (k >= 0) return *standardPosition(k);
  auto found = _names.find(name);
  return found == _names.end() ? end() : found->second;
}

// Null stands both for an index out of range and for an entry that has no point yet.
SyncPointPtr BehaviorSyncPoints::standard(int k) const {
  if (k < 0 || k >= kStandardSyncPointCount) return nullptr;
  const iterator position = *standardPosition(k);
  return position == end() ? nullptr : position->sync;
}

double BehaviorSyncPoints::standardTime(int k) const {
  if (k < 0 || k >= kStandardSyncPointCount) return TIME_UNSET;
  const iterator position = *standardPosition(k);
  const SyncPoint* sync = position == end() ? nullptr : position->sync.get();
  return sync ? sync->time : TIME_UNSET;
}

// The position counts only for a name that is not in the list yet. An entry without a point is
// filled where it stands, whatever position says, and one that already has a point is left alone
// and end() is returned.
BehaviorSyncPoints::iterator BehaviorSyncPoints::insert(const XmlString& name,
                                                        const SyncPointPtr& sync,
                                                        iterator position) {
  // The standard names are always present; the map holds the others.
  const int k = standardIndex(name);
  iterator found = k >= 0 ? *standardPosition(k) : end();
  if (k < 0) {
    auto named = _names.find(name);
    if (named == _names.end()) {
      const iterator entry = link(new Node(name, sync), position);
      _names.emplace(entry->name, entry);
      return entry;
    }
    found = named->second;
  }
  if (found->sync) {
    std::cout << "ERROR: BehaviorSyncPoints::insert(..): SyncPoint already exists." << std::endl;
    return end();
  }
  found->sync = sync;
  return found;
}

// The set sorts the names, so list order is lost. Standard names are included even when their
// entries have no point.
std::set<XmlString> BehaviorSyncPoints::get_sync_names() const {
  std::set<XmlString> names;
  for (const NamedSyncPoint& entry : *this) names.insert(entry.name);
  return names;
}

void BehaviorSyncPoints::parseStandardSyncPoints(const xercesc::DOMElement* element,
                                                 const std::string& uniqueId,
                                                 const std::shared_ptr<BmlRequest>& request) {
  const XmlString* const names = standardNameTexts();
  static const std::string context = "id";
  // The start trigger's points for the names without a reference, made in one piece at the
  // first need.
  SyncPointPtr batch[TriggerEvent::kBatchedSyncPoints];
  // Starting at the batch size marks the batch as spent, so the first call to unset fetches one,
  // and an element whose seven references all resolve fetches none.
  int used = TriggerEvent::kBatchedSyncPoints;
  const auto unset = [&]() -> SyncPointPtr {
    const TriggerEventPtr start = request ? request->startTrigger() : nullptr;
    // Without a request or a start trigger the entry is left without a point.
    if (!start) return nullptr;
    if (used == TriggerEvent::kBatchedSyncPoints) {
      start->addSyncPoints(batch, TriggerEvent::kBatchedSyncPoints);
      used = 0;
    }
    return std::move(batch[used++]);
  };
  for (int k = 0; k < kStandardSyncPointCount; ++k)
    *standardPosition(k) = parseSyncPointAttrWith(element, context, names[k],
                                                  *standardPosition(k), request, uniqueId, unset);
}

// Handles one name, standard or not, and asks the start trigger for a single point where
// parseStandardSyncPoints draws from a batch.
BehaviorSyncPoints::iterator BehaviorSyncPoints::parseSyncPointAttr(
    const xercesc::DOMElement* element, const std::string& context, const XmlString& name,
    const std::shared_ptr<BmlRequest>& request, const std::string& uniqueId) {
  return parseSyncPointAttrWith(element, context, name, find(name), request, uniqueId,
                                [&request]() -> SyncPointPtr {
                                  const TriggerEventPtr start =
                                      request ? request->startTrigger() : nullptr;
                                  return start ? start->addSyncPoint() : nullptr;
                                });
}

template <class MakeUnset>
BehaviorSyncPoints::iterator BehaviorSyncPoints::parseSyncPointAttrWith(
    const xercesc::DOMElement* element, const std::string& context, const XmlString& name,
    iterator existing, const std::shared_ptr<BmlRequest>& request, const std::string& uniqueId,
    const MakeUnset& unset) {
  // The first point wins: parsing a name again neither reads the attribute nor replaces the point.
  if (existing != end() && existing->sync) {
    LOG("BehaviorSyncPoints::parseSyncPointAttr ERR: >>SyncPoint of this name already exists<< "
        "%s %s",
        context.c_str(), toNarrow(name).c_str());
    return existing;
  }
  const XMLCh* value = element ? element->getAttribute(name.c_str()) : nullptr;
  SyncPointPtr sync;
  if (value && *value) {
    sync = request ? request->getSyncPoint(value) : nullptr;
    // Recorded whether or not the reference resolved to a point.
    _references.emplace(name, XmlString(value));
    if (!sync) {
      LOG("BehaviorSyncPoint:parseSyncPointAttr(..): Invalid SyncPoint reference \"%s\" in "
          "behavior \"%s\" %s; generated unconstrained sync point.",
          toNarrow(value).c_str(), uniqueId.c_str(), toNarrow(name).c_str());
    }
  }
  // Reached both when the attribute is missing or empty and when its reference did not resolve.
  // With no request at all, the entry stays without a point.
  if (!sync && request) sync = unset();
  if (existing == end()) return insert(name, sync, end());
  // The entry found above has no point yet: it takes this one in place, as insert would.
  existing->sync = sync;
  return existing;
}

template <class Context>
void BehaviorSyncPoints::applyParentTimesWith(const Context& context) {
  // The context arrives as a callable so that its text is put together only when a warning is
  // logged, not on each call.
  const auto lead = [&context] {
    std::string text = context();
    if (!text.empty()) text += ": ";
    return text;
  };
  // Entries are handled in list order, so a parent held in this same list must come before its
  // child for the child to see the parent's new time.
  for (NamedSyncPoint& entry : *this) {
    if (!entry.sync || !entry.sync->parent()) continue;
    const SyncPoint& parent = *entry.sync->parent();
    // The entry keeps whatever time it had, as there is nothing to add the offset to.
    if (!isTimeSet(parent.time)) {
      LOG("WARNING: %sSyncPoint \"%s\" parent unset.", lead().c_str(),
          toNarrow(entry.name).c_str());
      continue;
    }
    if (isTimeSet(entry.sync->time))
      LOG("WARNING: %sSyncPoint \"%s\" time set before applyParentTimes().", lead().c_str(),
          toNarrow(entry.name).c_str());
    // Replaces a time set earlier, after the warning above. A parent at 4.0 with an offset of -0.5
    // gives 3.5.
    entry.sync->time = parent.time + double(entry.sync->offset());
  }
}

void BehaviorSyncPoints::applyParentTimes(const std::string& context) {
  applyParentTimesWith([&context] { return context; });
}

void BehaviorSyncPoints::applyParentTimesOf(const std::string& behaviorId) {
  applyParentTimesWith([&behaviorId] { return "Behavior \"" + behaviorId + "\""; });
}

void BehaviorSyncPoints::validate() const {
  // Only a list that does not begin with its start point can fail: the rest of the checks
  // merely describe it.
  if (!empty() && begin() == const_iterator(sp_start)) return;
  std::ostringstream text;
  gm_classic_numbers(text);
  text << "BehaviorSyncPoints validation errors:";
  if (empty()) {
    text << "\n\tNo SyncPoints";
    throw SchedulingException(text.str());
  }
  bool failed = false;
  const_iterator first = begin();
  if (first != const_iterator(sp_start)) {
    text << "\n\t" << idStr(first->sync) << " is not sp_start";
    failed = true;
  }
  const auto timeOf = [](const NamedSyncPoint& entry) {
    return entry.sync ? entry.sync->time : TIME_UNSET;
  };
  const_iterator prev = first;
  if (!isTimeSet(timeOf(*first))) {
    text << "\n\t" << idStr(first->sync) << " time is not set";
    while (prev != end() && !isTimeSet(timeOf(*prev))) ++prev;
    if (prev == end()) {
      // Nothing to order: the behaviour has no times at all.
      text << "\n\tAll SyncPoint::time are unset";
      return;
    }
  }
  // prev stays on the last entry that has a time, so unset ones in between do not hide a step
  // back: times 1, unset, 0.5 still report 0.5 against 1. A step back adds to the text but does
  // not set failed.
  for (const_iterator it = std::next(prev); it != end(); ++it) {
    if (!isTimeSet(timeOf(*it))) continue;
    if (timeOf(*it) < timeOf(*prev))
      text << "\n\t" << idStr(it->sync) << " time " << timeOf(*it) << " less than prev->time "
           << timeOf(*prev);
    prev = it;
  }
  if (failed) throw SchedulingException(text.str());
}

BehaviorSpan BehaviorSyncPoints::getBehaviorSpan(double limit) const {
  BehaviorSpan span;
  for (const NamedSyncPoint& entry : *this) {
    if (!entry.sync || !isTimeSet(entry.sync->time)) continue;
    const double t = entry.sync->time;
    // Times at or beyond the limit raise the flag without stretching the span. With a limit of
    // 1000, times 2, 5 and 1e7 give start 2, end 5 and persistent; if all lie beyond it, start and
    // end stay unset.
    if (t >= limit) {
      span.persistent = true;
    } else if (!isTimeSet(span.start)) {
      span.start = span.end = t;
    } else {
      span.start = std::min(span.start, t);
      span.end = std::max(span.end, t);
    }
  }
  return span;
}

std::string BehaviorSyncPoints::idStr(const SyncPointPtr& sync) const {
  int position = 0;
  for (const NamedSyncPoint& entry : *this) {
    // The check on sync keeps a null argument from matching an entry that has no point. Such
    // entries still count towards the position, which starts at 0.
    if (entry.sync == sync && sync) {
      std::string text = "SyncPoint #" + std::to_string(position);
      if (!entry.name.empty()) text += " \"" + toNarrow(entry.name) + "\"";
      return text;
    }
    ++position;
  }
  return "Invalid SyncPoint";
}

XmlString BehaviorSyncPoints::nameOf(const SyncPointPtr& sync) const {
  // When two entries share a point, the name of the earlier one is returned. A null point, or one
  // not in this list, gives an empty name.
  for (const NamedSyncPoint& entry : *this)
    if (sync && entry.sync == sync) return entry.name;
  return XmlString();
}

XmlString composeSyncPointName(const XmlString& behaviorId, const XmlString& syncName) {
  if (behaviorId.empty() || syncName.empty()) return XmlString();
  // A colon marks a name that already carries its behaviour: with the id "b1", "stroke" becomes
  // "b1:stroke" while "b2:end" stays as it is.
  if (syncName.find(u':') != XmlString::npos) return syncName;
  return behaviorId + u':' + syncName;
}

bool isValidBmlId(const XmlString& name) {
  if (name.empty()) return false;
  // An underscore passes this test in first place, a digit does not: "_a1" is valid and "1a" is
  // not. The loop below then takes letters and digits.
  if (!(name[0] == u'_' || xercesc::XMLChar1_0::isXMLLetter(name[0]))) return false;
  for (size_t k = 1; k < name.size(); ++k) {
    const XMLCh c = name[k];
    if (!xercesc::XMLChar1_0::isXMLLetter(c) && !xercesc::XMLString::isDigit(c)) return false;
  }
  return true;
}

bool isValidSyncPointName(const XmlString& name) {
  if (!isValidBmlId(name)) return false;
  // Standard names are reserved, so "ready" is refused here although it is a well-formed id.
  for (const char16_t* standard : kStandardNames)
    if (name == standard) return false;
  return true;
}

}  // namespace BML
