#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_mat.h"
#include "gm/gm_shared_class.h"

class GmEvent;

// A node of the scene graph. Nodes are reference counted: every group (or other holder) that
// keeps a node takes one reference, and the node goes with its last reference. A node may sit
// in several groups at once.
class AVATERA_API GmSn : public GmSharedClass {
 public:
  enum Type : unsigned char { TypeMatrix = 0, TypeGroup = 1, TypeEditor = 2, TypeShape = 3 };

  GmSn(Type type, const char* class_name) : _type(type), _class_name(class_name) {}
  GmSn(const GmSn&) = delete;
  GmSn& operator=(const GmSn&) = delete;

  Type type() const { return _type; }
  bool visible() const { return _visible; }
  void visible(bool b) { _visible = b; }
  // A null label clears it; an absent label reads as "".
  void label(const char* text) { _label = text ? text : ""; }
  const char* label() const { return _label.c_str(); }
  const char* inst_class_name() const { return _class_name; }

 private:
  Type _type;
  bool _visible = true;
  std::string _label;
  const char* _class_name;
};

// Ordered children, each holding one reference. A separator group keeps the matrices its
// children apply from reaching the nodes after it.
class AVATERA_API GmSnGroup : public GmSn {
 public:
  static const char* class_name() { return "Group"; }

  GmSnGroup() : GmSn(TypeGroup, class_name()) {}
  ~GmSnGroup() override { remove_all(); }

  void capacity(int n) {
    if (n > 0 && size_t(n) > _children.capacity()) _children.reserve(size_t(n));
  }
  void compress() { _children.shrink_to_fit(); }
  int size() const { return int(_children.size()); }
  // Null without children; the last child for an index out of range.
  GmSn* get(int i) const;
  int search(GmSn* n) const;
  // Appends when pos is negative or past the end, else inserts at pos.
  void add(GmSn* n, int pos = -1);
  // The removed node when another holder keeps it alive, else null (it was deleted).
  GmSn* remove(int pos = -1);
  GmSn* remove(GmSn* n);
  // Null, and n untouched, when pos is out of range; else the old child when still alive.
  GmSn* replace(int pos, GmSn* n);
  void remove_all();
  void separator(bool b) { _separator = b; }
  bool separator() const { return _separator; }

 private:
  std::vector<GmSn*> _children;
  bool _separator = false;
};

// Multiplies its matrix onto the current one of a traversal.
class AVATERA_API GmSnMatrix : public GmSn {
 public:
  static const char* class_name() { return "Matrix"; }

  GmSnMatrix() : GmSn(TypeMatrix, class_name()) { _mat.identity(); }
  explicit GmSnMatrix(const GmMat& m) : GmSn(TypeMatrix, class_name()), _mat(m) {}
  const GmMat& get() const { return _mat; }
  GmMat& get() { return _mat; }
  void set(const GmMat& m) { _mat = m; }

 private:
  GmMat _mat;
};

// A child wrapped with interactive helpers under one matrix. Hosts subclass it: handle()
// returns non-zero when it used the event.
class AVATERA_API GmSnEditor : public GmSn {
 public:
  static const char* class_name() { return "Editor"; }

  GmSnEditor();
  ~GmSnEditor() override;

  virtual int handle_event(const GmEvent& e) { return 0; }

  GmSn* child() const { return _child; }
  void child(GmSn* n);
  // Created on first use.
  GmSnGroup* helpers() const { return _helpers; }
  GmSnGroup* make_helpers();
  GmMat& mat() { return _mat; }
  const GmMat& mat() const { return _mat; }

 private:
  GmSn* _child = nullptr;
  GmSnGroup* _helpers = nullptr;
  GmMat _mat;
};
