#pragma once

#include <string>

#include "avatera_export.h"

// An immutable text shared by every holder of an equal one: attribute names and descriptions,
// channel names. A character carries a hundred attributes and several channel lists whose names
// are the same as every other character's, so each holds one pointer instead of its own string.
// The texts are counted: the last holder of a text frees it. Making, copying and dropping one is
// safe from any thread (they take a lock; reading and moving do not).
class AVATERA_API AvAttributeText {
 public:
  AvAttributeText() = default;
  explicit AvAttributeText(const std::string& text);
  AvAttributeText(const AvAttributeText& other);
  AvAttributeText& operator=(const AvAttributeText& other);
  // A move hands the held text over without touching its count (lists of texts grow without
  // taking the lock).
  AvAttributeText(AvAttributeText&& other) noexcept : _node(other._node) { other._node = nullptr; }
  AvAttributeText& operator=(AvAttributeText&& other) noexcept;
  ~AvAttributeText();

  // A shared empty string when empty; valid while this holds the text.
  const std::string& str() const { return _node ? _node->text : emptyText(); }
  bool empty() const { return _node == nullptr; }
  // Equal texts held at once are one node, so texts compare by identity.
  bool same(const AvAttributeText& other) const { return _node == other._node; }

  struct Node {
    std::string text;
    unsigned long long holders = 0;
  };

 private:
  static const std::string& emptyText();

  Node* _node = nullptr;
};
