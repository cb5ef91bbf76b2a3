#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_referable.h"

// One node of a sentence's parse tree. A leaf holds a word of the sentence and its
// part-of-speech label as its term; an inner node has no word, and its term is the parser's
// category label, a blank and its secondary label. A node owns its children: deleting it
// deletes its subtree.
class AVATERA_API AvParseNode : public AvReferable {
 public:
  AvParseNode() = default;
  AvParseNode(const std::string& word, const std::string& term) : _word(word), _term(term) {}
  AvParseNode(const AvParseNode&) = delete;
  AvParseNode& operator=(const AvParseNode&) = delete;
  ~AvParseNode();

  const std::string& getWord() const { return _word; }
  void setWord(const std::string& word) { _word = word; }
  const std::string& getTerm() const { return _term; }
  void setTerm(const std::string& term) { _term = term; }
  // True exactly when the node has no word: inner nodes answer true, word leaves false.
  bool isTerminal() const { return _word.empty(); }
  // The node owns the child from now on; null is ignored.
  void addChild(AvParseNode* node);
  int getNumChildren() const { return int(_children.size()); }
  // Null outside 0..getNumChildren()-1.
  AvParseNode* getChild(int index) const;

 private:
  std::string _word;
  std::string _term;
  std::vector<AvParseNode*> _children;
};
