#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_attribute_text.h"
#include "gm/av_referable.h"

class AvAttribute;
class AvAttributeGroup;

// Metadata of one attribute. The flag and priority setters notify the attribute's observers;
// group and description changes are silent.
class AVATERA_API AvAttributeInfo : public AvReferable {
 public:
  AvAttributeInfo() = default;
  AvAttributeInfo(const AvAttributeInfo&) = delete;
  AvAttributeInfo& operator=(const AvAttributeInfo&) = delete;

  void setPriority(int priority);
  void setReadOnly(bool readOnly);
  void setLocked(bool locked);
  void setHidden(bool hidden);
  void setGroup(AvAttributeGroup* group) { _group = group; }
  // Groups belong to the owner's manager; a bare name cannot be resolved here, so this does
  // nothing.
  void setGroup(const std::string& groupName);
  void setDescription(const std::string& description) {
    _description = AvAttributeText(description);
  }
  void setAttribute(AvAttribute* attribute) { _attribute = attribute; }

  int getPriority() const { return _priority; }
  bool getReadOnly() const { return _readOnly; }
  bool getLocked() const { return _locked; }
  bool getHidden() const { return _hidden; }
  AvAttributeGroup* getGroup() const { return _group; }
  AvAttribute* getAttribute() const { return _attribute; }
  std::string getDescription() const { return _description.str(); }

  // The metadata as a flat list: "attrinfo", the name, then the items that differ from the
  // defaults.
  std::string write() const;

 private:
  void notifyAttribute();

  // The flags beside the base's own, then the priority: the four share one word.
  bool _readOnly = false;
  bool _locked = false;
  bool _hidden = false;
  int _priority = 0;
  AvAttribute* _attribute = nullptr;
  AvAttributeGroup* _group = nullptr;
  // Shared with every equal description (each character's attributes carry the same ones).
  AvAttributeText _description;
};
