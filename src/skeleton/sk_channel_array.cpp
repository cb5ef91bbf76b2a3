#include "skeleton/sk_channel_array.h"

#include <climits>

#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_skeleton.h"
#include "skeleton/sk_text.h"

SkChannelArray::SkChannelArray() = default;

SkChannelArray::SkChannelArray(const SkChannelArray& a)
    : GmSharedClass(a),
      _floats(a._floats),
      _map_stale(a._map_stale),
      _map(a._map),
      _channels(a._channels),
      _renamed(a._renamed) {}

SkChannelArray& SkChannelArray::operator=(const SkChannelArray& a) {
  if (this == &a) return *this;
  _channels = a._channels;
  _floats = a._floats;
  _map_stale = true;
  return *this;
}

SkChannelArray::~SkChannelArray() = default;

void SkChannelArray::init() {
  _channels.clear();
  _map.clear();
  _map_stale = false;
  _floats = 0;
}

void SkChannelArray::name(int i, const std::string& n) {
  _channels[i].name = n;
  _map_stale = true;
}

void SkChannelArray::ensure_map() {
  if (_map_stale) {
    rebuild_search_map();
    _map_stale = false;
  }
}

void SkChannelArray::add(SkJoint* joint, std::string name, SkChannel::Type type) {
  if (name.empty() && joint) name = joint->name();
  ensure_map();
  auto it = _map.find(name);
  if (it != _map.end() && it->second.count(int(type))) return;
  _channels.emplace_back(joint, type, name);
  const int index = int(_channels.size()) - 1;
  _map[name].emplace(int(type), index);
  _floats += SkChannel::size(type);
}

int SkChannelArray::search(const std::string& name, SkChannel::Type type) {
  if (_channels.empty()) return -1;
  ensure_map();
  auto it = _map.find(name);
  if (it == _map.end()) return -1;
  auto t = it->second.find(int(type));
  return t == it->second.end() ? -1 : t->second;
}

int SkChannelArray::linear_search(const std::string& name, SkChannel::Type type) const {
  for (size_t i = 0; i < _channels.size(); i++)
    if (_channels[i].type == type && _channels[i].name == name) return int(i);
  return -1;
}

int SkChannelArray::float_position(int i) const {
  const int last = int(_channels.size()) - 1;
  if (i > last) i = last;
  if (i < 1) return 0;
  int pos = 0;
  for (int k = 0; k < i; k++) pos += SkChannel::size(_channels[k].type);
  return pos;
}

std::vector<int> SkChannelArray::float_positions() const {
  std::vector<int> positions(_channels.size());
  int pos = 0;
  for (size_t k = 0; k < _channels.size(); k++) {
    positions[k] = pos;
    pos += SkChannel::size(_channels[k].type);
  }
  return positions;
}

int SkChannelArray::count_floats() {
  int n = 0;
  for (const NamedChannel& c : _channels) n += SkChannel::size(c.type);
  _floats = n;
  return n;
}

void SkChannelArray::rebuild_search_map() {
  _map.clear();
  _floats = 0;
  for (size_t i = 0; i < _channels.size(); i++) {
    const NamedChannel& c = _channels[i];
    _map[c.name].emplace(int(c.type), int(i));  // an earlier channel keeps the pair
    _floats += SkChannel::size(c.type);
  }
}

void SkChannelArray::get_active_channels(SkSkeleton* skeleton, bool /*unused*/) {
  init();
  add_active_channels(skeleton);
}

namespace {

// Visits the skeleton's active channels in the order a channel array lists them.
template <class Visit>
void for_each_active_channel(SkSkeleton* skeleton, Visit visit) {
  static const SkChannel::Type kPos[3] = {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos};
  static const SkChannel::Type kRot[3] = {SkChannel::XRot, SkChannel::YRot, SkChannel::ZRot};
  for (SkJoint* j : skeleton->joints()) {
    for (int axis = 0; axis < 3; axis++)
      if (!j->pos()->frozen(axis)) visit(j, kPos[axis]);
    if (!j->quat()->active()) continue;
    switch (j->rot_type()) {
      case SkJoint::TypeSwingTwist:
        visit(j, SkChannel::Swing);
        if (!j->st()->twist_frozen()) visit(j, SkChannel::Twist);
        break;
      case SkJoint::TypeEuler:
        for (int axis = 0; axis < 3; axis++)
          if (!j->euler()->frozen(axis)) visit(j, kRot[axis]);
        break;
      default:
        visit(j, SkChannel::Quat);
        break;
    }
  }
}

}  // namespace

void SkChannelArray::add_active_channels(SkSkeleton* skeleton) {
  if (!skeleton) return;
  for_each_active_channel(skeleton, [this](SkJoint* j, SkChannel::Type type) { add(j, "", type); });
  count_floats();
}

bool SkChannelArray::lists_active_channels(SkSkeleton* skeleton) const {
  if (!skeleton) return _channels.empty();
  size_t k = 0;
  bool same = true;
  for_each_active_channel(skeleton, [&](SkJoint* j, SkChannel::Type type) {
    same = same && k < _channels.size() && _channels[k].joint == j && _channels[k].type == type &&
           _channels[k].name == j->name();
    k++;
  });
  return same && k == _channels.size();
}

void SkChannelArray::merge(const SkChannelArray& other) {
  for (const NamedChannel& c : other._channels) {
    if (!_channels.empty() && search(c.name, c.type) >= 0) continue;
    add(nullptr, c.name, c.type);
  }
}

int SkChannelArray::connect(SkSkeleton* skeleton) {
  int linked = 0;
  for (NamedChannel& c : _channels) {
    c.joint = nullptr;
    if (!skeleton) continue;
    SkJoint* j = skeleton->search_joint(c.name.c_str());
    if (!j) continue;
    bool fits = false;
    switch (c.type) {
      case SkChannel::XPos:
      case SkChannel::YPos:
      case SkChannel::ZPos:
      case SkChannel::Quat:
        fits = true;
        break;
      case SkChannel::Swing:
      case SkChannel::Twist:
        fits = j->rot_type() == SkJoint::TypeSwingTwist;
        break;
      case SkChannel::XRot:
      case SkChannel::YRot:
      case SkChannel::ZRot:
        fits = j->rot_type() == SkJoint::TypeEuler;
        break;
      default:
        break;
    }
    if (fits) {
      c.joint = j;
      linked++;
    }
  }
  return linked;
}

void SkChannelArray::begin_renaming() { _renamed.assign(_channels.size(), false); }

void SkChannelArray::rename_joint_channels(const std::string& old_name, const std::string& new_name) {
  if (_renamed.size() != _channels.size()) _renamed.resize(_channels.size(), false);
  for (size_t i = 0; i < _channels.size(); i++) {
    if (_renamed[i] || _channels[i].name != old_name) continue;
    _channels[i].name = new_name;
    _renamed[i] = true;
  }
  auto it = _map.find(old_name);
  if (it != _map.end()) {
    TypeMap types = it->second;
    _map.erase(it);
    _map[new_name] = types;
  }
  _map_stale = true;
}

GmOutput& operator<<(GmOutput& out, const SkChannelArray& a) {
  out << "channels " << a.size();
  GmString name;
  for (int i = 0; i < a.size(); i++) {
    // A name that is not one plain token ("upper.gmm", "{", "1e8") goes quoted, or it would
    // read back as other tokens and shift every channel after it.
    name.make_valid_string(a.name(i).c_str());
    out << '\n' << name << ' ' << SkChannel::type_name(a.type(i));
  }
  out << '\n';
  return out;
}

GmInput& operator>>(GmInput& in, SkChannelArray& a) {
  in.get_token();  // the keyword, whatever it is
  double count;
  if (!sk_read_number(in, count)) return in;
  a.init();
  a.reserve(256);
  // A count past the int range reads to the end of the input like any count above the channels
  // the text holds.
  const int channels = !(count > 0) ? 0 : (count < double(INT_MAX) ? int(count) : INT_MAX);
  // A token the tokenizer could not read whole ends the list: its cut text is no name.
  auto readable = [](GmInput::TokenType t) { return t != GmInput::TokEof && t != GmInput::TokError; };
  for (int i = 0; i < channels; i++) {
    if (!readable(in.get_token())) break;
    const std::string name = (const char*)in.last_token();
    if (!readable(in.get_token())) break;
    a.add(nullptr, name, SkChannel::get_type(in.last_token()));
  }
  return in;
}
