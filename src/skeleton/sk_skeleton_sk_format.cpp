// The .sk text format of skeletons: SkSkeleton::loadSk, SkSkeleton::save and
// SkSkeleton::export_joints.

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "gm/gm.h"
#include "gm/gm_input.h"
#include "gm/gm_mat.h"
#include "gm/gm_model.h"
#include "gm/gm_number_text.h"
#include "gm/gm_output.h"
#include "gm/gm_path_array.h"
#include "gm/gm_quat.h"
#include "gm/gm_string.h"
#include "gm/kcom_log.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_posture.h"
#include "skeleton/sk_skeleton.h"
#include "skeleton/sk_text.h"

// Reads one skeleton text into a skeleton, looking one token ahead. A read method starts after its
// keyword, and a token it cannot use is given back for the next step. Trouble has two grades: fail
// logs, sets _failed and ends the whole read, whereas a bare false from read_channel or
// read_channels becomes a warning and reading goes on. An object serves a single read, since
// _failed and _pair_names are not reset.
class SkSkeletonReader {
 public:
  SkSkeletonReader(SkSkeleton& sk, GmInput& in) : _sk(sk), _in(in) {}
  bool read(double scale, const char* basedir);

 private:
  // CreateMode fills a new joint and creates children from nested blocks. MergeMode changes an
  // existing joint and stops at a nested block. ListMode skips the word of a nested block and
  // hands the offset to the caller as a position.
  enum BodyMode { CreateMode, MergeMode, ListMode };
  // How a joint body ended: at its "}", stopped early in a merge, or with a fatal error.
  enum BodyResult { BodyEnd, BodyStop, BodyFailed };

  // The indices 2 and 3 count the implicit this as argument 1.
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  GmInput::TokenType next() { return _in.get_token(); }
  const char* text() const { return _in.last_token(); }
  // Looks at the token read last, so the answer changes with the next call of next(). A quoted
  // word is a TokString and does not match, which is how a joint can bear a keyword as its name.
  bool is(const char* keyword) const {
    return _in.last_token_type() == GmInput::TokName && gm_compare(text(), keyword) == 0;
  }
  // The end of input is not given back, as there is no text to return; the next read meets it
  // again.
  void push_back(GmInput::TokenType t) {
    if (t != GmInput::TokEof) _in.unget_token(text(), t);
  }
  bool read_vec(GmVec& v);
  bool read_quat(GmQuat& q);
  bool read_mat(GmMat& m);

  bool read_name(std::string& name);
  SkJoint* read_block(SkJoint* parent);
  bool read_merge_block();
  BodyResult read_body(SkJoint* j, BodyMode mode, GmVec* list_position);
  bool read_limits(bool& free, float& lower, float& upper);
  bool read_channel(SkJoint* j);
  bool read_channels(SkJoint* j);
  SkJoint* read_joint_list();
  void load_geometry(SkJoint* j, bool visual, const char* filename, const GmMat* model);
  bool is_body_keyword() const;
  // The tokenizer reads at most this many characters as one token (a full buffer is an error).
  int longestToken() const { return _in.max_token_size() - 2; }

  SkSkeleton& _sk;
  GmInput& _in;
  GmPathArray _paths;
  // Names, not joints: they are looked up after the whole text is read, so a pair may come before
  // the joints it names.
  std::vector<std::string> _pair_names;
  bool _failed = false;
};

bool SkSkeletonReader::fail(const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  gm_vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  const char* file = _in.filename();
  LOG("ERROR: SkSkeleton::loadSk: %s (%s, line %d)", message, file ? file : "text", _in.curline());
  _failed = true;
  // The constant false lets callers write "return fail(...)".
  return false;
}

bool SkSkeletonReader::read_vec(GmVec& v) {
  return sk_read_number(_in, v.x) && sk_read_number(_in, v.y) && sk_read_number(_in, v.z);
}

// The toolkit's text form: a word, the axis, a word, the angle in degrees.
bool SkSkeletonReader::read_quat(GmQuat& q) {
  GmVec axis;
  float degrees;
  // The two words are read but not compared. "axis 0 1 0 ang 90" gives a turn of 1.5708 radians
  // about y.
  if (next() == GmInput::TokEof || !read_vec(axis)) return false;
  if (next() == GmInput::TokEof || !sk_read_number(_in, degrees)) return false;
  q.set(axis, gm_torad(degrees));
  return true;
}

bool SkSkeletonReader::read_mat(GmMat& m) {
  for (int i = 0; i < 16; i++)
    if (!sk_read_number(_in, m[i])) return false;
  return true;
}

bool SkSkeletonReader::is_body_keyword() const {
  static const char* const kBody[] = {"offset", "center",   "channel",  "channels", "visgeo",
                                      "colgeo", "modelmat", "modelrot", "prerot",   "framerot",
                                      "postrot", "align",   "euler"};
  for (const char* k : kBody)
    if (is(k)) return true;
  return false;
}

// The words before "{", joined by "_"; the word "joint" among them starts the name again.
bool SkSkeletonReader::read_name(std::string& name) {
  // An example: "joint l hip {" yields "l_hip", and "left joint l_hip {" yields "l_hip" as well. A
  // "{" straight away yields an empty name.
  name.clear();
  for (;;) {
    const GmInput::TokenType t = next();
    switch (t) {
      case GmInput::TokEof:
        return fail("end of input before the '{' of a joint block");
      case GmInput::TokError:
        return fail("unreadable token '%s' in a joint name", text());
      case GmInput::TokDelimiter:
        // Joined words can outgrow the one token the writer makes of the name, which would
        // then not read back.
        if (text()[0] == '{' && int(name.size()) > longestToken())
          return fail("joint name of %zu characters; at most %d fit", name.size(),
                      longestToken());
        if (text()[0] == '{') return true;
        if (text()[0] == '}') return fail("joint block '%s' has no '{'", name.c_str());
        // Other delimiters are dropped and do not become part of the name.
        break;
      default:
        if (is("joint")) {
          name.clear();
        } else {
          if (!name.empty()) name += '_';
          name += text();
        }
        break;
    }
  }
}

SkJoint* SkSkeletonReader::read_block(SkJoint* parent) {
  // Every level of nesting is a level of recursion here and in the code that walks the tree.
  const int kMaxDepth = 1000;
  int depth = 0;
  // Counts the ancestors: a root has depth 0, and a block whose parent chain is 1000 joints long
  // is refused.
  for (SkJoint* p = parent; p; p = p->parent()) depth++;
  if (depth >= kMaxDepth) {
    fail("joint blocks nested deeper than %d levels", kMaxDepth);
    return nullptr;
  }
  std::string name;
  if (!read_name(name)) return nullptr;
  SkJoint* j = _sk.create_joint(parent, SkJoint::TypeQuat, int(_sk._joints.size()));
  // Listed before the body is read, so the skeleton owns the joint and frees it even if the body
  // fails. It also puts a parent ahead of its children in the list.
  _sk._joints.push_back(j);
  j->name(name);
  j->alt_name(0, name);
  // Drops maps built without this joint, so that the next search_joint includes it.
  _sk.resetSearchJoint();
  return read_body(j, CreateMode, nullptr) == BodyEnd ? j : nullptr;
}

bool SkSkeletonReader::read_merge_block() {
  std::string name;
  if (!read_name(name)) return false;
  SkJoint* j = _sk.search_joint(name.c_str());
  if (!j) {
    for (;;) {
      const GmInput::TokenType t = next();
      if (t == GmInput::TokEof) return fail("end of input inside the block of unknown joint '%s'", name.c_str());
      // The first "}" ends the skip. This fits the flat blocks that export_joints writes, where no
      // joint block contains another.
      if (t == GmInput::TokDelimiter && text()[0] == '}') return true;
    }
  }
  j->set_lmat_changed();
  // An early stop counts as success. What remains of the block is then passed over by the main
  // loop, which ignores body keywords and tokens that are not names.
  return read_body(j, MergeMode, nullptr) != BodyFailed;
}

bool SkSkeletonReader::read_limits(bool& free, float& lower, float& upper) {
  const GmInput::TokenType t = next();
  // "free" leaves lower and upper as the caller set them. The word "lim" is optional: "0.5 lim -1
  // 1" and "0.5 -1 1" read alike.
  free = is("free");
  if (free) return true;
  if (!is("lim")) push_back(t);
  return sk_read_number(_in, lower) && sk_read_number(_in, upper);
}

bool SkSkeletonReader::read_channel(SkJoint* j) {
  if (next() == GmInput::TokEof) return false;
  const SkChannel::Type type = SkChannel::get_type(text());
  float value, lower = 0, upper = 0;
  bool free = false;
  switch (type) {
    case SkChannel::XPos:
    case SkChannel::YPos:
    case SkChannel::ZPos: {
      if (!sk_read_number(_in, value) || !read_limits(free, lower, upper)) return false;
      // The position kinds are consecutive, so the difference is the axis: YPos gives 1.
      const int axis = type - SkChannel::XPos;
      SkJointPos* p = j->pos();
      p->limits(axis, !free);
      if (!free) p->setLimits(axis, lower, upper);
      p->value(axis, value);
      return true;
    }
    case SkChannel::XRot:
    case SkChannel::YRot:
    case SkChannel::ZRot: {
      if (!sk_read_number(_in, value) || !read_limits(free, lower, upper)) return false;
      const int axis = type - SkChannel::XRot;
      // Must precede euler(), since the joint has Euler angles to return only once it is of that
      // type.
      j->rot_type(SkJoint::TypeEuler);
      SkJointEuler* e = j->euler();
      e->active(true);
      e->limits(axis, !free);
      // Rotations are in degrees in the text and in radians in the joint; positions are taken as
      // they are. "YRot 90 lim -180 180" stores 1.5708 with limits of -3.1416 and 3.1416.
      if (!free) e->setLimits(axis, gm_torad(lower), gm_torad(upper));
      e->value(axis, gm_torad(value));
      return true;
    }
    case SkChannel::Quat: {
      j->rot_type(SkJoint::TypeQuat);
      j->quat()->active(true);
      GmInput::TokenType t = next();
      if (!is("axis")) {
        push_back(t);
        return true;
      }
      // read_quat consumes the leading word itself, so "axis" goes back first.
      push_back(t);
      // Read to get past it: the joint's rotation is not set from these numbers.
      GmQuat ignored;
      if (!read_quat(ignored)) return false;
      // "frozen" is looked for only here, after a rotation. Another token belongs to the next line
      // and is given back.
      t = next();
      if (is("frozen"))
        j->quat()->active(false);
      else
        push_back(t);
      return true;
    }
    case SkChannel::Swing: {
      j->rot_type(SkJoint::TypeSwingTwist);
      SkJointSwingTwist* st = j->st();
      st->active(true);
      GmInput::TokenType t = next();
      if (is("axis")) {
        float x, y, degrees;
        if (!sk_read_number(_in, x) || !sk_read_number(_in, y)) return false;
        if (next() == GmInput::TokEof || !sk_read_number(_in, degrees)) return false;
        GmVec2 dir(x, y);
        dir.normalize();
        // A swing is a plane vector whose length is the angle. "axis 0.6 0.8 ang 50" turns 50
        // degrees into 0.8727 radians and stores (0.5236, 0.6981). Normalizing first keeps the
        // length of the written axis out of the angle.
        dir *= gm_torad(degrees);
        st->swing(dir.x, dir.y);
        t = next();
      }
      if (is("lim")) {
        float ex, ey;
        if (!sk_read_number(_in, ex) || !sk_read_number(_in, ey)) return false;
        st->swing_limits(gm_torad(ex), gm_torad(ey));
      } else {
        push_back(t);
      }
      return true;
    }
    case SkChannel::Twist: {
      if (!sk_read_number(_in, value) || !read_limits(free, lower, upper)) return false;
      // Unlike Swing, Twist does not activate the rotation, so a twist line alone can stand for an
      // inactive swing-twist joint.
      j->rot_type(SkJoint::TypeSwingTwist);
      SkJointSwingTwist* st = j->st();
      st->twist_limited(!free);
      if (!free) st->twist_limits(gm_torad(lower), gm_torad(upper));
      st->twist(gm_torad(value));
      return true;
    }
    default:
      return false;
  }
}

bool SkSkeletonReader::read_channels(SkJoint* j) {
  // Read as a double so that the range can be tested before the cast to int; 3000000000 is
  // rejected, not wrapped. The negated comparison turns away a NaN too, and a count of 2.7 is cut
  // to 2.
  double count;
  // Each counted channel needs a word of its own, so a count beyond the int range is no count.
  if (!sk_read_number(_in, count) || !(count >= 0 && count <= 2147483647.0)) return false;
  if (j->rot_type() == SkJoint::TypeEuler)
    j->euler()->type(SkJointEuler::TypeYXZ);
  else
    j->rot_type(SkJoint::TypeEuler);
  SkJointEuler* e = j->euler();
  for (int i = 0; i < int(count); i++) {
    // A token that is not a name ends the line with a warning in read_body. Axes freed before it
    // stay free.
    if (next() != GmInput::TokName) return false;
    const SkChannel::Type type = SkChannel::get_type(text());
    if (type <= SkChannel::ZPos) j->pos()->limits(type - SkChannel::XPos, false);
    if (type >= SkChannel::XRot && type <= SkChannel::ZRot) e->limits(type - SkChannel::XRot, false);
    if (type >= SkChannel::XRot) e->active(true);
  }
  return true;
}

// Reads the lines of one joint up to its closing brace. mode decides what nested blocks and
// malformed channels do, and list_position, when given, receives the offset in place of the joint.
// BodyStop comes back in MergeMode alone, so the other callers need to tell only the end from a
// failure.
SkSkeletonReader::BodyResult SkSkeletonReader::read_body(SkJoint* j, BodyMode mode, GmVec* list_position) {
  // Geometry loaded within one run of body lines is transformed by the run's model matrix.
  GmMat model;
  bool has_model = false;
  for (;;) {
    const GmInput::TokenType t = next();
    if (t == GmInput::TokEof) {
      fail("end of input inside the block of joint '%s'", j->name().c_str());
      return BodyFailed;
    }
    if (t == GmInput::TokError) {
      fail("unreadable token '%s' in the block of joint '%s'", text(), j->name().c_str());
      return BodyFailed;
    }
    if (t == GmInput::TokDelimiter && text()[0] == '}') return BodyEnd;
    if (t != GmInput::TokName) continue;

    if (is("offset") || is("center")) {
      GmVec v;
      if (!read_vec(v)) {
        fail("offset of joint '%s' is not three numbers", j->name().c_str());
        return BodyFailed;
      }
      // In a joint list the numbers are a position in the common frame. read_joint_list turns it
      // into an offset once the parents are known.
      if (list_position)
        *list_position = v;
      else
        j->offset(v);
    } else if (is("channel") || is("channels")) {
      const bool single = is("channel");
      if (!(single ? read_channel(j) : read_channels(j))) {
        LOG("WARNING: SkSkeleton::loadSk: malformed channel line in joint '%s' (line %d)", j->name().c_str(),
            _in.curline());
        // A merge gives up the rest of the block here; the other modes carry on with the next
        // token.
        if (mode == MergeMode) return BodyStop;
      }
    } else if (is("joint") || is("end")) {
      if (mode == MergeMode) {
        push_back(t);
        return BodyStop;
      }
      // "end" opens a block as "joint" does, so the BVH form "End Site {" adds a joint named
      // "Site".
      if (mode == CreateMode) {
        if (!read_block(j)) return BodyFailed;
        // A child block ends the run: geometry named after it is not moved by a matrix given
        // before it.
        has_model = false;
        model.identity();
      }
    } else if (is("visgeo") || is("colgeo")) {
      const bool visual = is("visgeo");
      const GmInput::TokenType f = next();
      if (f == GmInput::TokString)
        load_geometry(j, visual, text(), has_model ? &model : nullptr);
      else
        push_back(f);
    } else if (is("modelmat") || is("modelrot")) {
      GmMat m;
      bool ok;
      if (is("modelmat")) {
        ok = read_mat(m);
      } else {
        GmQuat q;
        ok = read_quat(q);
        if (ok) q.get_mat(m);
      }
      if (!ok) {
        fail("model matrix of joint '%s' is malformed", j->name().c_str());
        return BodyFailed;
      }
      // Geometry already loaded is moved now, and what follows is moved on loading through model.
      // In "visgeo a, modelmat M, visgeo b", both a and b are thus transformed by M once.
      if (j->visgeo()) j->visgeo()->apply_transformation(m);
      if (j->colgeo()) j->colgeo()->apply_transformation(m);
      // A later matrix replaces this one for geometry still to come; the two are not multiplied.
      model = m;
      has_model = true;
    } else if (is("prerot") || is("framerot") || is("postrot")) {
      // "prerot" and "framerot" mean the same. Lines of one kind accumulate by multiplication, so
      // prerot A followed by prerot B gives A * B.
      const bool pre = !is("postrot");
      GmQuat q;
      if (!read_quat(q)) {
        fail("rotation of joint '%s' is malformed", j->name().c_str());
        return BodyFailed;
      }
      SkJointQuat* part = j->quat();
      if (pre)
        part->prerot(part->prerot() * q);
      else
        part->postrot(part->postrot() * q);
    } else if (is("align")) {
      next();
      // 4 remains for a word that is none of the four below.
      int mode_code = 4;
      if (is("pre"))
        mode_code = 0;
      else if (is("post"))
        mode_code = 1;
      else if (is("prepost"))
        mode_code = 2;
      else if (is("preinv"))
        mode_code = 3;
      GmVec v;
      if (!read_vec(v)) {
        fail("align of joint '%s' is malformed", j->name().c_str());
        return BodyFailed;
      }
      j->quat()->align(mode_code, v);
    } else if (is("euler")) {
      next();
      // An unknown order leaves -1, and the joint then keeps both its rotation type and its order.
      int type = -1;
      if (is("XYZ"))
        type = SkJointEuler::TypeXYZ;
      else if (is("YXZ"))
        type = SkJointEuler::TypeYXZ;
      else if (is("ZY"))
        type = SkJointEuler::TypeZY;
      if (type >= 0) {
        j->rot_type(SkJoint::TypeEuler);
        j->euler()->type((unsigned char)type);
      }
    }
    // Anything else in a body is skipped.
  }
}

void SkSkeletonReader::load_geometry(SkJoint* j, bool visual, const char* filename, const GmMat* model) {
  GmInput file;
  if (!_paths.open(file, filename)) {
    LOG("WARNING: SkSkeleton::loadSk: cannot open geometry file '%s' of joint '%s'", filename, j->name().c_str());
    return;
  }
  GmString name(filename);
  GmString extension;
  name.get_file_extension(extension);
  // The extension picks the loader, and lower case lets "HEAD.OBJ" count as an obj file.
  extension.lower();
  GmModel* m = new GmModel;
  bool ok = false;
  if (gm_compare(extension, "gmm") == 0) {
    ok = m->load(file);
  } else if (gm_compare(extension, "obj") == 0) {
    // The importer opens the file by name. The path that the search settled on is copied before
    // close, because filename alone may not lead to it.
    GmString found(file.filename());
    file.close();
    ok = m->import_obj(found);
  }
  if (!ok) {
    delete m;
    return;
  }
  // Applied before the merge below, so parts the joint already has are not transformed a second
  // time.
  if (model) m->apply_transformation(*model);
  GmModel* existing = visual ? j->visgeo() : j->colgeo();
  if (existing) {
    // The joint keeps one model for each role: the first one loaded is handed over to it, later
    // ones are added to that model and then deleted.
    existing->add_model(*m);
    delete m;
  } else if (visual) {
    j->visgeo(m);
  } else {
    j->colgeo(m);
  }
}

// Works in two passes. The first creates the joints and notes parent names and positions; the
// second links them, so a joint may name a parent that is listed after it. Geometry is then moved
// into the joints' frames. The first entry becomes the root whatever parent it names.
SkJoint* SkSkeletonReader::read_joint_list() {
  gm_console << "joint_list should not exist!!\n";
  next();
  struct Entry {
    SkJoint* joint;
    std::string parent;
    GmVec position;
  };
  std::vector<Entry> entries;
  for (;;) {
    GmInput::TokenType t = next();
    if (t != GmInput::TokName && t != GmInput::TokString) break;
    Entry e;
    e.joint = _sk.create_joint(nullptr, SkJoint::TypeQuat, int(_sk._joints.size()));
    _sk._joints.push_back(e.joint);
    e.joint->name(text());
    e.joint->alt_name(0, text());
    // Stands when no ":" follows the name. It leads to a parent only if some joint is called "0".
    e.parent = "0";
    t = next();
    if (t == GmInput::TokDelimiter && text()[0] == ':') {
      // Three tokens belong to this form: the ":", the parent's name and the one that opens the
      // body, which the last next() takes.
      next();
      e.parent = text();
      next();
    }
    const BodyResult r = read_body(e.joint, ListMode, &e.position);
    entries.push_back(e);
    if (r == BodyFailed) return nullptr;
  }
  _sk.resetSearchJoint();
  if (entries.empty()) return nullptr;

  SkJoint* first = entries[0].joint;
  first->offset(entries[0].position);
  for (size_t i = 1; i < entries.size(); i++) {
    Entry& e = entries[i];
    const Entry* parent = nullptr;
    for (const Entry& p : entries)
      if (gm_compare(p.joint->name().c_str(), e.parent.c_str()) == 0) {
        // The first joint with the name wins, as in search_joint.
        parent = &p;
        break;
      }
    // A parent that lies below the joint (or is the joint) would close a loop.
    for (SkJoint* up = parent ? parent->joint : nullptr; up; up = up->parent())
      if (up == e.joint) {
        LOG("WARNING: SkSkeleton::loadSk: joint '%s' cannot have '%s' as parent", e.joint->name().c_str(),
            e.parent.c_str());
        parent = nullptr;
        break;
      }
    if (parent) {
      e.joint->set_parent(parent->joint);
      parent->joint->add_child(e.joint);
      // Positions share one frame, offsets are relative: a joint at (0, 1.5, 0) under a parent at
      // (0, 1, 0) gets (0, 0.5, 0). Both positions come from the entries, so the order of linking
      // does not matter.
      e.joint->offset(e.position - parent->position);
    } else {
      e.joint->offset(e.position);
    }
  }

  // Geometry in the list is given in the common frame: move it into each joint's frame.
  _sk.root(first);
  // The saved posture needs the channel layout of the joints just read; without it there would be
  // nothing to size its row by.
  _sk.make_active_channels();
  SkPosture saved;
  // Keeps the channel values over the reset below, which is needed so that the inverse matrices
  // describe the reset posture.
  saved.init(_sk.channels_pointer());
  saved.get();
  for (SkJoint* j : _sk.joints()) {
    j->reset_position();
    j->reset_rotation();
  }
  first->update_gmat();
  for (SkJoint* j : _sk.joints()) {
    const GmMat inverse = j->gmat().inverse();
    if (j->visgeo()) j->visgeo()->apply_transformation(inverse);
    if (j->colgeo()) j->colgeo()->apply_transformation(inverse);
  }
  saved.apply();
  // The matrices still describe the reset posture, while the values have just been restored.
  _sk.invalidate_global_matrices();
  _sk.update_global_matrices();
  return first;
}

bool SkSkeletonReader::read(double scale, const char* basedir) {
  _in.comment_style('#');
  // Keeps the case of joint names. Keywords match all the same, as gm_compare disregards case.
  _in.lowercase_tokens(false);

  GmInput::TokenType t = next();
  if (t == GmInput::TokName && gm_compare(text(), "joint_data") == 0) {
    // A merge into the joints already there.
  } else {
    push_back(t);
    // Without "joint_data" the text replaces the skeleton, so the old content goes before the
    // first keyword is handled. A read that fails later does not bring it back.
    _sk.init();
  }
  if (basedir)
    _paths.basedir(basedir);
  else if (_in.filename())
    _paths.basedir_from_filename(_in.filename());

  bool file_scale = false;
  while (!_failed) {
    t = next();
    if (t == GmInput::TokEof) break;
    if (t == GmInput::TokError) {
      fail("unreadable token '%s'", text());
      break;
    }
    // Passes over stray tokens, such as the "}" left by a merge block that stopped early.
    if (t != GmInput::TokName) continue;
    // A hierarchy in BVH form is followed by its motion data, which is no skeleton text.
    if (is("end") || is("MOTION")) break;

    if (is("add_path") || is("path")) {
      if (next() != GmInput::TokString) {
        fail("'add_path' needs a quoted directory");
        break;
      }
      GmString dir(text());
      dir.replace_all("\\", "/");
      if (dir.len() > 0) _paths.push(dir);
    } else if (is("set_name") || is("name")) {
      t = next();
      // A token too long to read whole (an error) would be written back as one that reads
      // otherwise.
      if (t == GmInput::TokEof || t == GmInput::TokDelimiter || t == GmInput::TokError) {
        fail("'set_name' needs a name");
        break;
      }
      _sk.setName(text());
    } else if (is("set_scale")) {
      double s;
      if (!sk_read_number(_in, s)) {
        fail("'set_scale' needs a number");
        break;
      }
      // Replaces the caller's scale and does not multiply it: an argument of 2 with "set_scale
      // 0.5" gives 0.5. The last such line counts, wherever it stands, because scaling happens
      // after the loop.
      scale = s;
      file_scale = true;
    } else if (is("set_collision_free_pairs")) {
      // Quoted names are names too: the writer quotes those that are keywords or not plain.
      for (GmInput::TokenType p = next(); p == GmInput::TokName || p == GmInput::TokString; p = next())
        _pair_names.push_back(text());
    } else if (is("add_posture")) {
      // The posture's values follow the layout of the joints read so far.
      _sk.make_active_channels();
      SkPosture* p = new SkPosture;
      p->init(_sk.channels_pointer());
      // The keyword is already consumed, which the posture's reader allows. A "channels" list in
      // the text replaces the array shared just above.
      _in >> *p;
      // From here the skeleton owns the posture, and init deletes it.
      _sk.postures().push(p);
    } else if ((is("skeleton") || is("HIERARCHY") || is("joint_list")) && _sk.root()) {
      // A second tree would leave the first one's joints in the list, outside the tree.
      fail("a second joint hierarchy ('%s'): the skeleton has its root already", text());
      break;
    } else if (is("skeleton") || is("HIERARCHY")) {
      // The word "root" must follow, and read_block continues with the name after it.
      next();
      if (!is("root")) {
        fail("'skeleton' must be followed by 'root'");
        break;
      }
      SkJoint* root = read_block(nullptr);
      if (!root) {
        if (!_failed) fail("the root joint block is malformed");
        break;
      }
      _sk.root(root);
    } else if (is("joint_list")) {
      if (SkJoint* root = read_joint_list()) _sk.root(root);
    } else if (is("joint") || is("root")) {
      // False comes back only after fail has logged the reason, so leaving the loop is enough.
      // "root" is accepted because export_joints writes it for the joint without a parent.
      if (!read_merge_block()) break;
    } else if (is_body_keyword()) {
      // Left over from a merge block that stopped early.
    } else {
      fail("unknown keyword '%s'", text());
      break;
    }
  }
  if (_failed) return false;

  // Offsets follow the scale from either source. Position values and limits follow it only when
  // the text set the scale itself.
  for (SkJoint* j : _sk.joints()) j->offset(j->offset() * float(scale));
  if (file_scale) {
    for (SkJoint* j : _sk.joints()) {
      SkJointPos* p = j->pos();
      for (int axis = 0; axis < 3; axis++) {
        if (p->frozen(axis)) continue;
        // Read before the limits change and written after them, so the old value is what gets
        // scaled. At 0.5, limits of 0 to 10 with value 8 become 0 to 5 with value 4.
        const float v = p->value(axis);
        p->setLimits(axis, float(p->lower_limit(axis) * scale), float(p->upper_limit(axis) * scale));
        p->value(axis, float(v * scale));
      }
    }
  }
  // Names are taken in twos and an odd last one is dropped: five names give two pairs. Adding to
  // i, not subtracting from size(), avoids the wrap below zero for an empty list.
  for (size_t i = 0; i + 1 < _pair_names.size(); i += 2) {
    SkJoint* a = _sk.search_joint(_pair_names[i].c_str());
    SkJoint* b = _sk.search_joint(_pair_names[i + 1].c_str());
    // A pair enters whole or not at all, which keeps joints 2k and 2k + 1 of the list together.
    if (a && b) {
      _sk.coldet_free_pairs().push_back(a);
      _sk.coldet_free_pairs().push_back(b);
    }
  }
  // Channel lines, merges and scaling may have changed which axes are free, so the list is rebuilt
  // before the posture just read is stored as the zero pose.
  _sk.make_active_channels();
  _sk.updateGlobalMatricesZero();
  // Reached without a root by a text that holds no hierarchy, such as one with nothing but
  // "set_name", or by a merge into an empty skeleton.
  if (!_sk.root()) {
    const char* file = _in.filename();
    LOG("ERROR: SkSkeleton::loadSk: no root joint (%s)", file ? file : "text");
    return false;
  }
  return true;
}

bool SkSkeleton::loadSk(GmInput& in, double scale, const char* basedir) {
  SkSkeletonReader reader(*this, in);
  return reader.read(scale, basedir);
}

namespace {

// Geometry files are named after the skeleton and the joint; those names come from outside, so
// separators, drive colons and ".." are replaced to keep the file inside the geometry directory.
std::string geometry_file_name(const std::string& skeleton, const std::string& joint, const char* role) {
  // Skeleton "a:b", joint "Hip" and role "vis" give "a_b_hip_vis.gmm".
  std::string name = skeleton + "_" + joint + "_" + role + ".gmm";
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == ':') c = '_';
    // The cast is needed because tolower is undefined for the negative values a plain char can
    // have.
    c = char(std::tolower((unsigned char)c));
  }
  // Repeats until no ".." is left. Two characters replace two, so "..." becomes "__." and the loop
  // must end.
  for (size_t p; (p = name.find("..")) != std::string::npos;) name.replace(p, 2, "__");
  return name;
}

// Words the reader gives a meaning of its own (in any case): a name spelled like one would read
// back as the keyword ("joint joint {" starts the name again and leaves it empty).
bool is_keyword(const std::string& text) {
  static const char* const kKeywords[] = {
      "joint", "root", "end", "skeleton", "HIERARCHY", "MOTION", "joint_data", "joint_list",
      "add_path", "path", "set_name", "name", "set_scale", "set_collision_free_pairs",
      "add_posture", "offset", "center", "channel", "channels", "visgeo", "colgeo", "modelmat",
      "modelrot", "prerot", "framerot", "postrot", "align", "euler", "free", "lim", "axis", "ang",
      "frozen"};
  for (const char* k : kKeywords)
    if (gm_compare(text.c_str(), k) == 0) return true;
  return false;
}

// Names as one token: plain names as they are, keywords and anything else quoted.
void write_token(GmOutput& out, const std::string& text) {
  GmString token;
  // Text that make_valid_string had to quote cannot pass for a keyword. A plain one can, so a
  // joint called offset is written with quotes and read back as a string.
  if (!token.make_valid_string(text.c_str()) && is_keyword(text)) {
    token.set("\"");
    token << text.c_str() << '"';
  }
  out << token;
}

// "channel <kind> <value>" then " lim <lower> <upper>" or " free"; skipped for a frozen 0.
void write_channel_line(GmOutput& out, const char* kind, float value, bool frozen, bool limited, float lower,
                        float upper) {
  // Leaving the line out is enough for an axis that rests at 0. One frozen elsewhere is still
  // written, as in "channel XPos 2 lim 2 2".
  if (value == 0 && frozen) return;
  out.outm();
  out << "channel " << kind << ' ' << value;
  if (limited)
    out << " lim " << lower << ' ' << upper << '\n';
  else
    out << " free\n";
}

// Writes joint blocks in the form SkSkeletonReader reads, nested for save and flat for
// export_joints. It keeps references to the skeleton and the output and a pointer to the
// directory, so all three must outlive it.
class SkSkeletonWriter {
 public:
  SkSkeletonWriter(SkSkeleton& sk, GmOutput& out, const GmString* geometry_dir)
      : _sk(sk), _out(out), _geometry_dir(geometry_dir) {}
  void write_joint(SkJoint* j, int margin, bool recursive);

 private:
  void write_geometry(SkJoint* j, GmModel* model, const char* keyword, const char* role);
  void write_rotation(SkJoint* j);

  SkSkeleton& _sk;
  GmOutput& _out;
  const GmString* _geometry_dir;
};

void SkSkeletonWriter::write_geometry(SkJoint* j, GmModel* model, const char* keyword, const char* role) {
  if (!model) return;
  const std::string name = geometry_file_name(_sk.getName(), j->name(), role);
  _out.outm();
  // The reference is written even when no directory is known; only the model file is then left
  // out.
  _out << keyword << " \"" << name.c_str() << "\"\n";
  if (!_geometry_dir) return;
  // Joined without a separator, so the directory text has to end in one.
  const std::string path = std::string((const char*)*_geometry_dir) + name;
  GmOutput file(path.c_str(), "wt");
  if (!file.valid()) {
    LOG("WARNING: SkSkeleton::save: cannot write geometry file '%s'", path.c_str());
    return;
  }
  model->save(file);
}

void SkSkeletonWriter::write_rotation(SkJoint* j) {
  SkJointQuat* q = j->quat();
  switch (j->rot_type()) {
    case SkJoint::TypeSwingTwist: {
      SkJointSwingTwist* st = j->st();
      // A swing line activates the rotation on reading: an inactive part writes only its twist
      // line, always, since that alone keeps the joint a swing-twist joint.
      if (st->active()) {
        const float sx = st->swingx(), sy = st->swingy();
        _out.outm();
        _out << "channel Swing";
        if (sx != 0 || sy != 0) {
          GmVec2 dir(sx, sy);
          // Reverses the reader's step: (0.5236, 0.6981) has length 0.8727, written as "axis 0.6
          // 0.8 ang 50". The length must be taken before normalize sets it to 1.
          const float length = dir.norm();
          dir.normalize();
          _out << " axis " << dir.x << ' ' << dir.y << " ang " << gm_todeg(length);
        }
        const float ex = gm_todeg(st->ellipsex()), ey = gm_todeg(st->ellipsey());
        // Limits are left out when both are 180 degrees or more, with a margin for rounding in the
        // conversion from radians. If either is smaller both are written, as in "lim 170 180".
        if (ex < 179.999f || ey < 179.999f) _out << " lim " << ex << ' ' << ey;
        _out << '\n';
      }
      const float twist = st->twist_limited() ? st->clamp_twist(st->twist()) : st->twist();
      write_channel_line(_out, "Twist", gm_todeg(twist), st->twist_frozen() && st->active(), st->twist_limited(),
                         gm_todeg(st->twist_lower()), gm_todeg(st->twist_upper()));
      break;
    }
    case SkJoint::TypeEuler: {
      SkJointEuler* e = j->euler();
      // Written for every Euler type, so that a joint whose angles are all frozen keeps its kind.
      static const char* const kTypes[] = {"XYZ", "YXZ", "ZY"};
      _out.outm();
      // The type's code indexes the table, so its order must follow the enumeration. A code past
      // ZY is written as YXZ.
      _out << "euler " << kTypes[e->type() <= SkJointEuler::TypeZY ? e->type() : 1] << '\n';
      static const char* const kKinds[] = {"XRot", "YRot", "ZRot"};
      for (int axis = 0; axis < 3; axis++)
        write_channel_line(_out, kKinds[axis], gm_todeg(e->angle(axis)), e->frozen(axis), e->limits(axis),
                           gm_todeg(e->lower_limit(axis)), gm_todeg(e->upper_limit(axis)));
      break;
    }
    default: {
      const GmQuat& raw = q->rawValue();
      // For a unit quaternion w = 1 is the identity. New joints start as TypeQuat, so an inactive,
      // unturned one needs no line.
      if (!q->active() && raw.w == 1.0f) break;
      _out.outm();
      _out << "channel Quat";
      if (raw.w != 1.0f) _out << ' ' << raw;
      // An inactive joint gets here only with w other than 1, so a rotation always precedes the
      // word, which is where read_channel looks for it.
      if (!q->active()) _out << " frozen";
      _out << '\n';
      break;
    }
  }
}

// Writes one block, and with recursive set also its geometry and, two columns further in, its
// children. The flat form for merging leaves both out. Recursion goes as deep as the tree.
void SkSkeletonWriter::write_joint(SkJoint* j, int margin, bool recursive) {
  _out.margin(margin);
  _out << '\n';
  _out.outm();
  _out << (j->parent() ? "joint " : "root ");
  write_token(_out, j->name());
  _out << '\n';
  _out.outm();
  const GmVec& o = j->offset();
  _out << "{ offset " << o.x << ' ' << o.y << ' ' << o.z << '\n';

  _out.margin(margin + 2);
  if (recursive) {
    write_geometry(j, j->visgeo(), "visgeo", "vis");
    write_geometry(j, j->colgeo(), "colgeo", "col");
  }
  static const char* const kPosKinds[] = {"XPos", "YPos", "ZPos"};
  const SkJointPos* p = j->pos();
  for (int axis = 0; axis < 3; axis++)
    write_channel_line(_out, kPosKinds[axis], p->value(axis), p->frozen(axis), p->limits(axis), p->lower_limit(axis),
                       p->upper_limit(axis));
  write_rotation(j);
  SkJointQuat* q = j->quat();
  if (q->has_prepost()) {
    _out.outm();
    _out << "prerot " << q->prerot() << '\n';
    _out.outm();
    _out << "postrot " << q->postrot() << '\n';
  }
  if (recursive)
    for (SkJoint* c : j->children()) write_joint(c, margin + 2, true);
  // The children have moved the margin, so it is set back before the closing brace.
  _out.margin(margin);
  _out.outm();
  _out << "}\n";
}

// Number formats and margin of an output, restored when a writer is done with it.
class OutputSettings {
 public:
  explicit OutputSettings(GmOutput& out)
      : _out(out), _float_format(out.fmt_float()), _margin(out.margin()), _margin_char(out.margin_char()) {
    _out.fmt_float("i");
    _out.margin_char(' ');
  }
  // As a destructor it also covers the early return of save when there is no root.
  ~OutputSettings() {
    _out.fmt_float(_float_format.c_str());
    _out.margin(_margin);
    _out.margin_char(_margin_char);
  }

 private:
  GmOutput& _out;
  // A copy of the text, since setting a new format could change what the returned pointer refers
  // to.
  std::string _float_format;
  int _margin;
  char _margin_char;
};

}  // namespace

bool SkSkeleton::save(GmOutput& out, const char* geometry_directory) {
  OutputSettings settings(out);
  // A comment to the reader, which takes "#" as its comment sign; it is written even when there is
  // no root.
  out << "# skeleton\n";
  if (!_root) return false;
  if (!getName().empty()) {
    out << "set_name ";
    write_token(out, getName());
    out << "\n\n";
  }
  GmString dir;
  bool has_dir = false;
  // The caller's directory comes first, then the folder of the output file. An output without a
  // file name, such as one in memory, gives neither, and no model files are written.
  if (geometry_directory) {
    has_dir = dir.make_valid_path(geometry_directory);
  } else if (out.filename()) {
    dir = out.filename();
    has_dir = dir.remove_file_name() >= 0;
  }
  out << "skeleton";
  SkSkeletonWriter writer(*this, out, has_dir ? &dir : nullptr);
  writer.write_joint(_root, 0, true);
  out.margin(0);
  out << '\n';
  for (int i = 0; i < _postures.size(); i++) {
    out << "add_posture ";
    // A posture on the skeleton's own array leaves its channel list out, because the reader gives
    // it that array beforehand. One with another array must bring its list along.
    _postures[i]->output(out, _postures[i]->channels() != _channels);
    out << '\n';
  }
  if (!_coldet_free_pairs.empty()) {
    out << "set_collision_free_pairs\n";
    const size_t n = _coldet_free_pairs.size();
    for (size_t i = 0; i < n; i++) {
      write_token(out, _coldet_free_pairs[i]->name());
      // Two names to a line and ";" after the last: a, b, c, d come out as "a b", a new line, then
      // "c d;". The ";" is no name, so it ends the reader's loop over the pairs.
      out << (i + 1 == n ? ";\n\n" : (i % 2 == 0 ? " " : "\n"));
    }
  }
  // Ends the reader's main loop, so text that follows in the same stream is left unread.
  out << "end\n";
  return true;
}

bool SkSkeleton::export_joints(GmOutput& out) {
  OutputSettings settings(out);
  // As the first word it makes the reader merge into the joints present and not empty the
  // skeleton.
  out << "joint_data\n";
  SkSkeletonWriter writer(*this, out, nullptr);
  // Goes by the list, not the tree: each joint gets a block of its own, which read_merge_block
  // matches by name.
  for (SkJoint* j : _joints) writer.write_joint(j, 0, false);
  out.margin(0);
  out << "\nend\n";
  return true;
}
