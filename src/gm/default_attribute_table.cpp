#include "gm/default_attribute_table.h"

#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "gm/int_attribute.h"
#include "gm/matrix_attribute.h"
#include "gm/string_attribute.h"
#include "gm/vec3_attribute.h"

namespace {

// Copies the value of a source of attribute type A into a variable of type V; a source of
// another type leaves the variable alone.
template <typename A, typename V>
void copyValue(AvAttribute* source, void* variable) {
  if (auto* typed = dynamic_cast<A*>(source)) {
    *static_cast<V*>(variable) = static_cast<V>(typed->getValue());
  }
}

// New table attributes start at their default; setValue clamps doubles into the full range.
template <typename A, typename V>
A* newDefaultedAttribute(const std::string& name, const V& defaultValue) {
  A* attribute = new A();
  attribute->setName(name);
  attribute->setDefaultValue(defaultValue);
  attribute->setValue(defaultValue);
  return attribute;
}

}  // namespace

DefaultAttributeTable::~DefaultAttributeTable() {
  for (Entry& entry : _entries) delete entry.attribute;
  _entries.clear();
}

void DefaultAttributeTable::addEntry(AvAttribute* attribute, int valueType, void* variable) {
  _entries.push_back(Entry{attribute, valueType, variable});
}

void DefaultAttributeTable::addBoolAttribute(const std::string& name, bool defaultValue,
                                             bool* variable) {
  addEntry(newDefaultedAttribute<BoolAttribute>(name, defaultValue), kBool, variable);
}

void DefaultAttributeTable::addFloatAttribute(const std::string& name, float defaultValue,
                                              float* variable) {
  addEntry(newDefaultedAttribute<DoubleAttribute>(name, static_cast<double>(defaultValue)),
           kFloat, variable);
}

void DefaultAttributeTable::addDoubleAttribute(const std::string& name, double defaultValue) {
  addEntry(newDefaultedAttribute<DoubleAttribute>(name, defaultValue), kDouble, nullptr);
}

void DefaultAttributeTable::addStringAttribute(const std::string& name,
                                               const std::string& defaultValue) {
  addEntry(newDefaultedAttribute<StringAttribute>(name, defaultValue), kString, nullptr);
}

void DefaultAttributeTable::updateVariable(AvAttribute* source, const Entry& entry) {
  if (entry.variable == nullptr || source == nullptr) return;
  switch (entry.valueType) {
    case kBool: copyValue<BoolAttribute, bool>(source, entry.variable); break;
    case kInt: copyValue<IntAttribute, int>(source, entry.variable); break;
    case kFloat: copyValue<DoubleAttribute, float>(source, entry.variable); break;
    case kDouble: copyValue<DoubleAttribute, double>(source, entry.variable); break;
    case kString: copyValue<StringAttribute, std::string>(source, entry.variable); break;
    case kVector: copyValue<Vec3Attribute, GmVec>(source, entry.variable); break;
    case kMatrix: copyValue<MatrixAttribute, GmMat>(source, entry.variable); break;
    default: break;
  }
}
