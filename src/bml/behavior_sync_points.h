#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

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

struct AVATERA_API NamedSyncPoint {
  XmlString name;
  SyncPointPtr sync;  // may be empty
};

// The seven standard sync points in their order: start, ready, stroke_start, stroke,
// stroke_end, relax, end.
constexpr int kStandardSyncPointCount = 7;

// The named sync points of one behaviour: the seven standard ones in standard order, with
// extra points (speech word marks) among them where their inserter put them. Copies share the
// SyncPoint objects.
class AVATERA_API BehaviorSyncPoints {
 public:
  using List = std::list<NamedSyncPoint>;
  using iterator = List::iterator;
  using const_iterator = List::const_iterator;

  // The seven standard names, each with an empty sync.
  BehaviorSyncPoints();
  BehaviorSyncPoints(const BehaviorSyncPoints& other);
  BehaviorSyncPoints& operator=(const BehaviorSyncPoints& other);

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

  iterator begin() { return _points.begin(); }
  iterator end() { return _points.end(); }
  const_iterator begin() const { return _points.begin(); }
  const_iterator end() const { return _points.end(); }
  size_t size() const { return _points.size(); }
  bool empty() const { return _points.empty(); }
  const std::map<XmlString, XmlString>& references() const { return _references; }

  iterator sp_start, sp_ready, sp_stroke_start, sp_stroke, sp_stroke_end, sp_relax, sp_end;

 private:
  void copyFrom(const BehaviorSyncPoints& other);
  iterator* standardPosition(int k);
  const iterator* standardPosition(int k) const;

  List _points;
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
