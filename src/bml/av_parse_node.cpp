#include "bml/av_parse_node.h"

AvParseNode::~AvParseNode() {
  // Iteratively, so that a tree as deep as a long sentence cannot exhaust the stack.
  std::vector<AvParseNode*> pending;
  pending.swap(_children);
  while (!pending.empty()) {
    AvParseNode* node = pending.back();
    pending.pop_back();
    pending.insert(pending.end(), node->_children.begin(), node->_children.end());
    node->_children.clear();
    delete node;
  }
}

void AvParseNode::addChild(AvParseNode* node) {
  if (node) _children.push_back(node);
}

AvParseNode* AvParseNode::getChild(int index) const {
  return index >= 0 && index < int(_children.size()) ? _children[size_t(index)] : nullptr;
}
