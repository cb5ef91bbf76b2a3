#pragma once

#include <string>

#include "avatera_export.h"

// An immutable text shared by every holder of an equal one: attribute names and descriptions.
// A character carries a hundred attributes whose names and descriptions are the same as every
// other character's, so each holds one pointer instead of its own string. The texts are
// counted: the last holder of a text frees it. Making, copying and dropping one is safe from
// any thread (they take a lock; reading does not).
class AVATERA_API AvAttributeText {
 public:
  AvAttributeText() = default;
  explicit AvAttributeText(const std::string& text);
  AvAttributeText(const AvAttributeText& other);
  AvAttributeText& operator=(const AvAttributeText& other);
  ~AvAttributeText();

  // A shared empty string when empty; valid while this holds the text.
  const std::string& str() const { return _node ? _node->text : emptyText(); }
  bool empty() const { return _node == nullptr; }

  struct Node {
    std::string text;
    unsigned long long holders = 0;
  };

 private:
  static const std::string& emptyText();

  Node* _node = nullptr;
};
