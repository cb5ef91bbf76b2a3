#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_attribute_info.h"
#include "gm/av_attribute_text.h"
#include "gm/av_subject.h"

class AvObject;

// A named, typed setting of an AvObject. Observers (normally the owner) are notified when its
// value or metadata change.
class AVATERA_API AvAttribute : public AvSubject {
 public:
  AvAttribute();
  explicit AvAttribute(const std::string& name);
  ~AvAttribute() override;

  const std::string& getName() const { return _name.str(); }
  // Renames the attribute only; the owner's map keeps its old key.
  void setName(const std::string& name) { _name = AvAttributeText(name); }
  AvAttributeInfo* getAttributeInfo() const { return &_info; }
  AvObject* getObject() const { return _owner; }
  void setObject(AvObject* owner) { _owner = owner; }

  // Script text that recreates the attribute on the scripting variable obj (its owner).
  virtual std::string write();
  virtual void read();
  // A new attribute of the same type with name, value, default and range; fresh metadata, no
  // owner, no observers. Null for the base.
  virtual AvAttribute* copy();

 private:
  // Shared with every attribute of that name (every character has the same ones).
  AvAttributeText _name;
  // Part of the attribute (one allocation less per attribute); it lives exactly as long.
  mutable AvAttributeInfo _info;
  AvObject* _owner = nullptr;
};
