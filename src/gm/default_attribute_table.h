#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"

class AvAttribute;

// The settings a controller lets a character override: attributes with defaults, each
// optionally bound to a member variable that updateVariable refreshes from the character.
// Not polymorphic: controllers derive from it beside AvObject.
class AVATERA_API DefaultAttributeTable {
 public:
  // Value type codes of an entry; they fix the attribute type and the bound variable's type.
  enum ValueType {
    kBool = 0,     // BoolAttribute -> bool
    kInt = 1,      // IntAttribute -> int
    kFloat = 2,    // DoubleAttribute -> float, narrowed
    kDouble = 3,   // DoubleAttribute -> double
    kString = 4,   // StringAttribute -> std::string
    kVector = 5,   // Vec3Attribute -> GmVec
    kMatrix = 6,   // MatrixAttribute -> GmMat
  };

  struct Entry {
    // Not to be changed: the add operations' attributes are shared by every table that declared
    // the same setting (kind, name and default); addEntry's belong to the table. Stored in no
    // object and observed by nobody.
    AvAttribute* attribute;
    int valueType;
    // The bound member variable, or null when the setting is not bound.
    void* variable;
  };

  DefaultAttributeTable() = default;
  // Entries own their attributes.
  DefaultAttributeTable(const DefaultAttributeTable&) = delete;
  DefaultAttributeTable& operator=(const DefaultAttributeTable&) = delete;
  ~DefaultAttributeTable();

  void addBoolAttribute(const std::string& name, bool defaultValue, bool* variable);
  void addFloatAttribute(const std::string& name, float defaultValue, float* variable);
  void addDoubleAttribute(const std::string& name, double defaultValue);
  void addStringAttribute(const std::string& name, const std::string& defaultValue);

  // Copies the source's value into the entry's variable when the entry is bound and the source
  // is of the entry's attribute type; otherwise nothing happens.
  static void updateVariable(const AvAttribute* source, const Entry& entry);
  // True for an attribute made by the add operations: shared, never changed and never freed.
  static bool isSharedDefault(const AvAttribute* attribute);

  const std::vector<Entry>& getDefaultAttributes() const { return _entries; }

  // For int, vector and matrix entries, which have no add operation of their own; takes
  // ownership of the attribute.
  void addEntry(AvAttribute* attribute, int valueType, void* variable);

 private:
  std::vector<Entry> _entries;
};
