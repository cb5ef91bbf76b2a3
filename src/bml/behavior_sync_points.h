#pragma once

#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"
#include "bml/behavior_span.h"
#include "bml/bml_sync_point.h"
#include "bml/bml_text.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace BML {

class BmlRequest;

// An entry's name is fixed for its life: the lookups by name rely on it.
struct AVATERA_API NamedSyncPoint {
  NamedSyncPoint(const XmlString& name_, const SyncPointPtr& sync_) : name(name_), sync(sync_) {}
  NamedSyncPoint(const NamedSyncPoint&) = delete;
  NamedSyncPoint& operator=(const NamedSyncPoint&) = delete;

  const XmlString& name;
  SyncPointPtr sync;  // may be empty
};

// The seven standard sync points in their order: start, ready, stroke_start, stroke,
// stroke_end, relax, end.
constexpr int kStandardSyncPointCount = 7;

// The named sync points of one behaviour: the seven standard ones in standard order, with
// extra points (speech word marks) among them where their inserter put them. Copies share the
// SyncPoint objects.
class AVATERA_API BehaviorSyncPoints {
 private:
  // A link of the list. The seven standard entries live in the object itself and name
  // themselves with the shared standard texts, so a behaviour's list costs no allocation
  // unless it gains extra names; an extra entry is allocated alone and owns its name.
  struct Node {
    explicit Node(const XmlString& standardName) : entry(standardName, nullptr) {}
    Node(const XmlString& extraName, const SyncPointPtr& sync)
        : ownName(extraName), entry(ownName, sync) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    XmlString ownName;
    NamedSyncPoint entry;
    Node* prev = nullptr;
    Node* next = nullptr;
  };

  template <class Entry>
  class Iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = NamedSyncPoint;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry*;
    using reference = Entry&;

    Iterator() = default;
    // A mutable position converts to a read-only one.
    template <class Other, class = std::enable_if_t<std::is_const<Entry>::value &&
                                                    !std::is_same<Other, Entry>::value>>
    Iterator(const Iterator<Other>& other) : _node(other._node) {}

    reference operator*() const { return _node->entry; }
    pointer operator->() const { return &_node->entry; }
    Iterator& operator++() {
      _node = _node->next;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      _node = _node->next;
      return before;
    }
    Iterator& operator--() {
      _node = _node->prev;
      return *this;
    }
    Iterator operator--(int) {
      Iterator before = *this;
      _node = _node->prev;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a._node == b._node; }
    friend bool operator!=(const Iterator& a, const Iterator& b) { return a._node != b._node; }

   private:
    friend class BehaviorSyncPoints;
    template <class>
    friend class Iterator;
    explicit Iterator(Node* node) : _node(node) {}
    Node* _node = nullptr;
  };

 public:
  using iterator = Iterator<NamedSyncPoint>;
  using const_iterator = Iterator<const NamedSyncPoint>;

  // The seven standard names, each with an empty sync.
  BehaviorSyncPoints();
  BehaviorSyncPoints(const BehaviorSyncPoints& other);
  BehaviorSyncPoints& operator=(const BehaviorSyncPoints& other);
  ~BehaviorSyncPoints();

  // A new name goes before position; a name whose entry has no sync yet takes sync in place;
  // a name that already has one is refused with end().
  iterator insert(const XmlString& name, const SyncPointPtr& sync, iterator position);
  // Every name of the list, sorted.
  std::set<XmlString> get_sync_names() const;

  // Reads the seven standard attributes of the element as sync-point references of request.
  void parseStandardSyncPoints(const XERCES_CPP_NAMESPACE::DOMElement* element,
                               const std::string& uniqueId,
                               const std::shared_ptr<BmlRequest>& request);
  // One sync attribute; the point is unconstrained when the attribute is missing or no valid
  // reference.
  iterator parseSyncPointAttr(const XERCES_CPP_NAMESPACE::DOMElement* element,
                              const std::string& context, const XmlString& name,
                              const std::shared_ptr<BmlRequest>& request,
                              const std::string& uniqueId);

  // Each point with a parent takes the parent's time plus its offset.
  void applyParentTimes(const std::string& context);
  // The same for the behaviour of that unique id, which its log lines name.
  void applyParentTimesOf(const std::string& behaviorId);
  // Throws SchedulingException for an empty list or one that does not begin with the start
  // point; unset and unordered times alone pass.
  void validate() const;
  // Times at or beyond limit make the span persistent and are left out of it.
  BehaviorSpan getBehaviorSpan(double limit) const;

  // "SyncPoint #<position> "<name>"", or "Invalid SyncPoint".
  std::string idStr(const SyncPointPtr& sync) const;
  XmlString nameOf(const SyncPointPtr& sync) const;
  // The entry of a name, end() when there is none.
  iterator find(const XmlString& name);

  // The standard point k (0 start ... 6 end); an empty pointer when missing.
  SyncPointPtr standard(int k) const;
  double standardTime(int k) const;

  iterator begin() { return iterator(_sentinel.next); }
  iterator end() { return iterator(&_sentinel); }
  const_iterator begin() const { return const_iterator(_sentinel.next); }
  const_iterator end() const { return const_iterator(const_cast<Node*>(&_sentinel)); }
  size_t size() const { return _size; }
  bool empty() const { return _size == 0; }
  const std::map<XmlString, XmlString>& references() const { return _references; }

  iterator sp_start, sp_ready, sp_stroke_start, sp_stroke, sp_stroke_end, sp_relax, sp_end;

 private:
  void copyFrom(const BehaviorSyncPoints& other);
  // existing is find(name); unset() gives the point of a name without a valid reference.
  template <class MakeUnset>
  iterator parseSyncPointAttrWith(const XERCES_CPP_NAMESPACE::DOMElement* element,
                                  const std::string& context, const XmlString& name,
                                  iterator existing, const std::shared_ptr<BmlRequest>& request,
                                  const std::string& uniqueId, const MakeUnset& unset);
  // context() gives the text that leads the log lines; it is built only for a line.
  template <class Context>
  void applyParentTimesWith(const Context& context);
  iterator* standardPosition(int k);
  const iterator* standardPosition(int k) const;
  // Links node before position.
  iterator link(Node* node, iterator position);
  // Which of this list's seven standard nodes node is, -1 for any other.
  int standardSlot(const Node* node) const;
  // Unlinks and frees every extra entry; the standard ones stay, unlinked.
  void clearLinks();

  Node _sentinel;
  Node _standard[kStandardSyncPointCount];
  size_t _size = 0;
  // The entries of names other than the seven standard ones, which the positions above find.
  std::map<XmlString, iterator> _names;
  std::map<XmlString, XmlString> _references;
};

// The XML text of standard sync-point name k, as attribute names use it.
AVATERA_API const XMLCh* standardSyncPointName(int k);

// "<id>:<name>"; the name alone when it holds a colon; empty when either is empty.
AVATERA_API XmlString composeSyncPointName(const XmlString& behaviorId, const XmlString& syncName);
// A letter or "_" first, then letters and digits only, as the XML library classifies them.
AVATERA_API bool isValidBmlId(const XmlString& name);
// A valid id that is none of the seven standard names.
AVATERA_API bool isValidSyncPointName(const XmlString& name);

}  // namespace BML
