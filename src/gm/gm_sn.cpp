/*
 * Keeps scene-graph nodes alive by counting references: a pointer stored in a group or editor
 * holds one, taken when it is stored and given back when it leaves. Removal and replacement hand
 * the old node back just when other references keep it alive.
 */
#include "gm/gm_sn.h"

GmSn* GmSnGroup::get(int i) const {
  if (_children.empty()) return nullptr;
  if (i < 0 || size_t(i) >= _children.size()) return _children.back();
  return _children[size_t(i)];
}

int GmSnGroup::search(GmSn* n) const {
  for (size_t i = 0; i < _children.size(); i++) {
    if (_children[i] == n) return int(i);
  }
  return -1;
}

void GmSnGroup::add(GmSn* n, int pos) {
  if (!n) return;
  n->ref();
  if (pos < 0 || size_t(pos) >= _children.size()) {
    _children.push_back(n);
  } else {
    _children.insert(_children.begin() + pos, n);
  }
}

GmSn* GmSnGroup::remove(int pos) {
  if (_children.empty()) return nullptr;
  // An out-of-range position, the default -1 included, selects the last child.
  const size_t i = pos < 0 || size_t(pos) >= _children.size() ? _children.size() - 1 : size_t(pos);
  GmSn* n = _children[i];
  _children.erase(_children.begin() + long(i));
  // Read before unref, which may delete n; a count of 2 leaves one reference after this one goes.
  const bool survives = n->getref() >= 2;
  n->unref();
  return survives ? n : nullptr;
}

GmSn* GmSnGroup::remove(GmSn* n) {
  const int i = search(n);
  return i < 0 ? nullptr : remove(i);
}

GmSn* GmSnGroup::replace(int pos, GmSn* n) {
  if (!n || pos < 0 || size_t(pos) >= _children.size()) return nullptr;
  // Taken before the old child is released, so replacing a node with itself cannot delete it.
  n->ref();
  GmSn* old = _children[size_t(pos)];
  _children[size_t(pos)] = n;
  const bool survives = old->getref() >= 2;
  old->unref();
  return survives ? old : nullptr;
}

void GmSnGroup::remove_all() {
  // Taken out first, so that a child's destructor never sees a half-emptied list.
  std::vector<GmSn*> children;
  children.swap(_children);
  for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->unref();
}

GmSnEditor::GmSnEditor() : GmSn(TypeEditor, class_name()) { _mat.identity(); }

GmSnEditor::~GmSnEditor() {
  if (_child) _child->unref();
  if (_helpers) _helpers->unref();
}

void GmSnEditor::child(GmSn* n) {
  if (n == _child) return;
  // The new child is referenced first, as releasing the old one may drop a reference it holds to
  // n.
  if (n) n->ref();
  if (_child) _child->unref();
  _child = n;
}

GmSnGroup* GmSnEditor::make_helpers() {
  if (!_helpers) {
    _helpers = new GmSnGroup;
    _helpers->ref();
  }
  return _helpers;
}
