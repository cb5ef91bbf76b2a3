#include "gm/av_attribute_text.h"

#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

// Never destroyed: attributes held by static objects are dropped after every static table has
// gone.
struct TextTable {
  std::mutex lock;
  // Keys view their node's text, which stays where it is for the node's life.
  std::unordered_map<std::string_view, AvAttributeText::Node*> nodes;
};

TextTable& table() {
  static TextTable* const shared = new TextTable;
  return *shared;
}

AvAttributeText::Node* hold(const std::string& text) {
  if (text.empty()) return nullptr;
  TextTable& texts = table();
  std::lock_guard<std::mutex> guard(texts.lock);
  auto found = texts.nodes.find(std::string_view(text));
  AvAttributeText::Node* node = nullptr;
  if (found != texts.nodes.end()) {
    node = found->second;
  } else {
    node = new AvAttributeText::Node{text};
    texts.nodes.emplace(std::string_view(node->text), node);
  }
  ++node->holders;
  return node;
}

void hold(AvAttributeText::Node* node) {
  if (!node) return;
  std::lock_guard<std::mutex> guard(table().lock);
  ++node->holders;
}

void release(AvAttributeText::Node* node) {
  if (!node) return;
  TextTable& texts = table();
  std::lock_guard<std::mutex> guard(texts.lock);
  if (--node->holders != 0) return;
  texts.nodes.erase(std::string_view(node->text));
  delete node;
}

}  // namespace

AvAttributeText::AvAttributeText(const std::string& text) : _node(hold(text)) {}

AvAttributeText::AvAttributeText(const AvAttributeText& other) : _node(other._node) {
  hold(_node);
}

AvAttributeText& AvAttributeText::operator=(const AvAttributeText& other) {
  // The new text is held before the old one goes: they may be the same.
  hold(other._node);
  release(_node);
  _node = other._node;
  return *this;
}

AvAttributeText& AvAttributeText::operator=(AvAttributeText&& other) noexcept {
  if (this == &other) return *this;
  Node* const old = _node;
  _node = other._node;
  other._node = nullptr;
  release(old);
  return *this;
}

AvAttributeText::~AvAttributeText() { release(_node); }

const std::string& AvAttributeText::emptyText() {
  static const std::string* const none = new std::string;
  return *none;
}
