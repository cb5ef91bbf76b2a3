#include "gm/default_attribute_table.h"

#include <cstring>
#include <map>
#include <typeinfo>
#include <unordered_set>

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
void copyValue(const AvAttribute* source, void* variable) {
  if (auto* typed = dynamic_cast<const A*>(source)) {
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

bool sameDefault(bool a, bool b) { return a == b; }
// Bit for bit, so that -0 and 0 stay apart and a NaN default finds its own attribute.
bool sameDefault(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameDefault(const std::string& a, const std::string& b) { return a == b; }

// The attributes the add operations make: every controller of a kind declares the same
// settings with the same defaults, and nobody changes a table's attributes (they are read and
// copied onto characters), so one attribute per kind, name and default serves every table.
// Never freed, so that a table destroyed during exit still finds it; it holds as many
// attributes as there are distinct settings declared. Tables are made on one thread, as
// controllers are.
struct SharedDefaults {
  std::multimap<std::string, AvAttribute*> byName;
  std::unordered_set<const AvAttribute*> all;
};

SharedDefaults& sharedDefaults() {
  static SharedDefaults* const pool = new SharedDefaults;
  return *pool;
}

bool isShared(const AvAttribute* attribute) { return sharedDefaults().all.count(attribute) != 0; }

template <typename A, typename V>
AvAttribute* sharedDefaultedAttribute(const std::string& name, const V& defaultValue) {
  SharedDefaults& pool = sharedDefaults();
  const auto range = pool.byName.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) {
    AvAttribute* candidate = it->second;
    if (typeid(*candidate) != typeid(A)) continue;
    if (sameDefault(static_cast<A*>(candidate)->getDefaultValue(), defaultValue)) return candidate;
  }
  A* made = newDefaultedAttribute<A>(name, defaultValue);
  pool.byName.emplace(name, made);
  pool.all.insert(made);
  return made;
}

}  // namespace

DefaultAttributeTable::~DefaultAttributeTable() {
  for (Entry& entry : _entries)
    if (!isShared(entry.attribute)) delete entry.attribute;
  _entries.clear();
}

void DefaultAttributeTable::addEntry(AvAttribute* attribute, int valueType, void* variable) {
  // Controllers declare from three to a few dozen settings in a row: start at eight rather than
  // growing through one, two and four, then by half (every controller keeps its table, most
  // of them full: a gaze's 18 settings take 18 entries, not 32).
  if (_entries.size() == _entries.capacity())
    _entries.reserve(_entries.empty() ? 8 : _entries.size() + _entries.size() / 2);
  _entries.push_back(Entry{attribute, valueType, variable});
}

void DefaultAttributeTable::addBoolAttribute(const std::string& name, bool defaultValue,
                                             bool* variable) {
  addEntry(sharedDefaultedAttribute<BoolAttribute>(name, defaultValue), kBool, variable);
}

void DefaultAttributeTable::addFloatAttribute(const std::string& name, float defaultValue,
                                              float* variable) {
  addEntry(sharedDefaultedAttribute<DoubleAttribute>(name, static_cast<double>(defaultValue)),
           kFloat, variable);
}

void DefaultAttributeTable::addDoubleAttribute(const std::string& name, double defaultValue) {
  addEntry(sharedDefaultedAttribute<DoubleAttribute>(name, defaultValue), kDouble, nullptr);
}

void DefaultAttributeTable::addStringAttribute(const std::string& name,
                                               const std::string& defaultValue) {
  addEntry(sharedDefaultedAttribute<StringAttribute>(name, defaultValue), kString, nullptr);
}

bool DefaultAttributeTable::isSharedDefault(const AvAttribute* attribute) {
  return isShared(attribute);
}

void DefaultAttributeTable::updateVariable(const AvAttribute* source, const Entry& entry) {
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
