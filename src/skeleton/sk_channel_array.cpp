/*
 * Keeps an ordered list of (name, type) channels in a reference-counted block, with a hash table
 * beside it that leads from a pair to its position. An addition looks the pair up, then appends it
 * and enters it in the table, so list, table and float total grow together. Assignment and
 * renaming only mark the table stale, and the next lookup rebuilds it. Other lists may be reading
 * the same block, so a write to it must come after own() has made it this list's alone.
 */
#include "skeleton/sk_channel_array.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <new>
#include <string_view>

#include "gm/gm_frame_pool.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_skeleton.h"
#include "skeleton/sk_text.h"

namespace {

// Every array takes its own identity, so that one made where a freed one lay is told apart.
unsigned next_identity() {
  static std::atomic<unsigned> last{0};
  // Only uniqueness matters here, not order against other memory, so relaxed is enough.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// --- The shared block of channels ---

SkChannelArray::Channels::Channels(const Channels& other) : _items(other._items), _size(other._size) {
  // The block cannot vanish during this step, since other still holds it.
  if (_items) head()->holders.fetch_add(1, std::memory_order_relaxed);
}

size_t SkChannelArray::Channels::capacity() const { return _items ? head()->capacity : 0; }

bool SkChannelArray::Channels::shared() const {
  // The acquire pairs with the release in drop(): once the count reads 1, what former holders did
  // with the block is finished and it may be written.
  return _items && head()->holders.load(std::memory_order_acquire) != 1;
}

void SkChannelArray::Channels::drop() {
  if (!_items) return;
  Head* const h = head();
  // The last holder destroys the channels and frees the block. Its own _size is right for that,
  // because a block is not changed in length while shared.
  if (h->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    for (size_t i = 0; i < _size; i++) _items[i].~NamedChannel();
    // Must equal the size asked for in reallocate(), and must be worked out before the head that
    // holds the capacity is destroyed.
    const size_t bytes = kHeadBytes + h->capacity * sizeof(NamedChannel);
    h->~Head();
    GmFramePool::release(h, bytes);
  }
  _items = nullptr;
  _size = 0;
}

// Expects room to be at least _size, which own() ensures. Channels are moved out of a block held
// by this list alone, but copied from a shared one, whose other holders go on reading it.
void SkChannelArray::Channels::reallocate(size_t room) {
  // In the frame pool: every frame reads the channel arrays of a tree and of its controllers.
  void* const block = GmFramePool::allocate(kHeadBytes + room * sizeof(NamedChannel));
  Head* const h = new (block) Head;
  h->holders.store(1, std::memory_order_relaxed);
  h->capacity = room;
  auto* const items = reinterpret_cast<NamedChannel*>(static_cast<char*>(block) + kHeadBytes);
  const bool sole = _items && !shared();
  for (size_t i = 0; i < _size; i++) {
    if (sole)
      new (items + i) NamedChannel(std::move(_items[i]));
    else
      new (items + i) NamedChannel(_items[i]);
  }
  // Saved first because drop() sets _size to 0.
  const size_t size = _size;
  drop();
  _items = items;
  _size = size;
}

// Calling own(capacity()) is the way to separate from a shared block without changing the room.
// With no channels and no room asked for, there is still no block afterwards.
void SkChannelArray::Channels::own(size_t room) {
  if (room < _size) room = _size;
  if (room == 0) return;
  if (!_items || shared() || head()->capacity < room) reallocate(room);
}

void SkChannelArray::Channels::share(const Channels& other) {
  if (other._items == _items) return;
  if (other._items) other.head()->holders.fetch_add(1, std::memory_order_relaxed);
  drop();
  _items = other._items;
  _size = other._size;
}

void SkChannelArray::Channels::copy_from(const Channels& other) {
  // The same block is left as it is, still shared, so a caller that needs a separate copy must let
  // go of it first.
  if (other._items == _items) return;
  if (!_items || shared() || head()->capacity < other._size) {
    drop();
    if (other._size == 0) return;
    // The drop above left _size at 0, so this makes an empty block and the channels are copied
    // below.
    reallocate(other._size);
  }
  // Own block with room: the list is replaced in place.
  for (size_t i = 0; i < _size; i++) _items[i].~NamedChannel();
  _size = 0;
  for (size_t i = 0; i < other._size; i++) new (_items + i) NamedChannel(other._items[i]);
  _size = other._size;
}

void SkChannelArray::Channels::clear() {
  if (!_items) return;
  // The other holders still need these channels, so the block is given up rather than emptied.
  if (shared()) {
    drop();
    return;
  }
  for (size_t i = 0; i < _size; i++) _items[i].~NamedChannel();
  _size = 0;
}

void SkChannelArray::Channels::push(SkJoint* joint, SkChannel::Type type, AvAttributeText name) {
  const size_t room = capacity();
  // A full block doubles, so room goes 1, 2, 4, 8. A shared block with spare room is copied at the
  // same capacity. The name comes by value, so it outlives a reallocation even if taken from this
  // list.
  if (!_items || shared() || room == _size) own(room == _size ? std::max<size_t>(1, 2 * _size) : room);
  new (_items + _size) NamedChannel(joint, type, std::move(name));
  _size++;
}

void SkChannelArray::Channels::shrink_to_fit() {
  // Trimming a shared block would add a second copy instead of saving room.
  if (!_items || shared() || head()->capacity == _size) return;
  if (_size == 0) {
    drop();
    return;
  }
  reallocate(_size);
}

// --- The list ---

SkChannelArray::SkChannelArray() : _identity(next_identity()) {}

// The copy has its own identity, and its edit count and handed-out mark start afresh, so work
// cached against the source's links_version() does not pass for the copy's.
SkChannelArray::SkChannelArray(const SkChannelArray& a)
    : GmSharedClass(a),
      _floats(a._floats),
      _map_stale(a._map_stale),
      _identity(next_identity()),
      _slots(a._slots),
      _narrow_slots(a._narrow_slots),
      _channels(a._channels),
      _renamed(a._renamed) {
  // A list whose channels were handed out keeps them to itself.
  if (a._handed_out) {
    // The initialiser above has already shared the block, and copy_from() does nothing for an
    // equal block, so the share is dropped first.
    _channels.clear();
    _channels.copy_from(a._channels);
  }
}

// Keeps this array's identity and handed-out mark. The source's table is not copied, so the old
// one is marked stale.
SkChannelArray& SkChannelArray::operator=(const SkChannelArray& a) {
  if (this == &a) return *this;
  if (_handed_out || a._handed_out)
    _channels.copy_from(a._channels);
  else
    _channels.share(a._channels);
  _floats = a._floats;
  _map_stale = true;
  ++_edits;
  return *this;
}

SkChannelArray::~SkChannelArray() = default;

void SkChannelArray::hand_out() {
  _channels.own(_channels.capacity());
  // Stays set through init() and assignment, since a holder may keep its reference; later copies
  // then duplicate the channels.
  _handed_out = true;
}

void SkChannelArray::reserve(int n) {
  // Room asked for fewer channels than the list holds changes nothing, shared or not.
  if (n > 0 && size_t(n) > _channels.size()) _channels.own(std::max(size_t(n), _channels.capacity()));
}

void SkChannelArray::release_spare() {
  _channels.shrink_to_fit();
  _slots.shrink_to_fit();
  _narrow_slots.shrink_to_fit();
  // Swapping with a temporary frees the storage; marks still held are kept.
  if (_renamed.empty()) std::vector<bool>().swap(_renamed);
}

void SkChannelArray::init() {
  ++_edits;
  _channels.clear();
  _slots.clear();
  _narrow_slots.clear();
  // An empty table is a correct one for an empty list, so nothing needs rebuilding.
  _map_stale = false;
  _floats = 0;
}

void SkChannelArray::name(int i, const std::string& n) {
  // Built before the list is touched, so n may be a reference to a name in this very list.
  AvAttributeText text(n);
  _channels.own(_channels.capacity());
  _channels.item(size_t(i)).name = std::move(text);
  _map_stale = true;
}

namespace {

// The type is multiplied by an odd constant so that channels of one joint, which share a name,
// start apart. In the low four bits types 0 to 8 give 0, 5, 10, 15, 4, 9, 14, 3, 8, all different
// even in the smallest table of 16 slots.
size_t pairHash(const std::string& name, SkChannel::Type type) {
  return std::hash<std::string_view>()(std::string_view(name)) ^
         (size_t(type) * size_t(0x9e3779b97f4a7c15ull));
}

}  // namespace

void SkChannelArray::ensure_map() {
  if (_map_stale) rebuild_search_map();
}

int SkChannelArray::find(const std::string& name, SkChannel::Type type) const {
  const size_t count = slot_count();
  if (count == 0) return -1;
  const size_t mask = count - 1;
  // The mask wraps the probe and needs a power-of-two slot count. The walk ends because at least
  // half the slots are empty, and an empty slot means the pair is not there.
  for (size_t slot = pairHash(name, type) & mask;; slot = (slot + 1) & mask) {
    const int entry = slot_at(slot);
    if (entry == 0) return -1;
    const NamedChannel& c = _channels[size_t(entry - 1)];
    if (c.type == type && c.name.str() == name) return entry - 1;
  }
}

// Runs after the channel is in the list and counts it. With 16 slots the ninth channel makes 18 >
// 16, and the table is rebuilt with 32. A rebuild enters every channel, this one included.
void SkChannelArray::enter(int index) {
  // A channel number past what a narrow slot holds makes the table wide.
  if ((_channels.size() * 2) > slot_count() || (narrow() && index + 1 > kNarrowMax)) {
    rebuild_table(_channels.size());
    return;
  }
  const NamedChannel& c = _channels[size_t(index)];
  const size_t mask = slot_count() - 1;
  size_t slot = pairHash(c.name.str(), c.type) & mask;
  while (slot_at(slot) != 0) slot = (slot + 1) & mask;
  // Stored plus one, because 0 marks a free slot.
  set_slot(slot, index + 1);
}

// The count may exceed the present list, to leave room for channels about to come. Slots double
// from 16 until they are at least twice the count: 100 channels need 200, so 256.
size_t SkChannelArray::rebuild_table(size_t count) {
  size_t size = 16;
  while (size < count * 2) size *= 2;
  if (std::max(count, _channels.size()) <= size_t(kNarrowMax)) {
    // The wide slots must be emptied before slot_at() or set_slot() is used, since narrow() goes
    // by whether they are empty.
    std::vector<int>().swap(_slots);
    _narrow_slots.assign(size, 0);
  } else {
    std::vector<unsigned short>().swap(_narrow_slots);
    _slots.assign(size, 0);
  }
  const size_t mask = size - 1;
  size_t entered = 0;
  for (size_t i = 0; i < _channels.size(); i++) {
    const NamedChannel& c = _channels[i];
    size_t slot = pairHash(c.name.str(), c.type) & mask;
    bool present = false;
    for (; slot_at(slot) != 0; slot = (slot + 1) & mask) {
      const NamedChannel& other = _channels[size_t(slot_at(slot) - 1)];
      if (other.type == c.type && other.name.same(c.name)) {
        present = true;  // an earlier channel keeps the pair
        break;
      }
    }
    if (!present) {
      set_slot(slot, int(i) + 1);
      entered++;
    }
  }
  return entered;
}

// The table is brought up to date before the lookup, or a pair renamed or assigned since could be
// missed. An empty name without a joint stays empty.
void SkChannelArray::add(SkJoint* joint, std::string name, SkChannel::Type type) {
  if (name.empty() && joint) name = joint->name();
  ensure_map();
  if (find(name, type) >= 0) return;
  append(joint, AvAttributeText(name), type);
}

void SkChannelArray::add_channel_of(const SkChannelArray& source, int i) {
  const NamedChannel& c = source._channels[size_t(i)];
  ensure_map();
  if (find(c.name.str(), c.type) >= 0) return;
  // The arguments are taken by value, so source may be this same list even if the block is
  // reallocated.
  append(c.joint, c.name, c.type);
}

void SkChannelArray::append(SkJoint* joint, AvAttributeText name, SkChannel::Type type) {
  // Pushed before enter(), which reads the channel back from the list.
  _channels.push(joint, type, std::move(name));
  ++_edits;
  enter(int(_channels.size()) - 1);
  _floats += SkChannel::size(type);
}

int SkChannelArray::search(const std::string& name, SkChannel::Type type) {
  if (_channels.empty()) return -1;
  ensure_map();
  return find(name, type);
}

// Needs no table, so it also works on a const array whose table is stale.
int SkChannelArray::linear_search(const std::string& name, SkChannel::Type type) const {
  for (size_t i = 0; i < _channels.size(); i++)
    if (_channels[i].type == type && _channels[i].name.str() == name) return int(i);
  return -1;
}

// With XPos, Quat, Swing, channel 2 starts at 1 + 4 = 5, and an index of 9 is clamped to 2 and
// gives 5 too.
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

// A type changed through get(i) leaves the stored total as it was until this or
// rebuild_search_map() runs.
int SkChannelArray::count_floats() {
  int n = 0;
  for (const NamedChannel& c : _channels) n += SkChannel::size(c.type);
  _floats = n;
  return n;
}

void SkChannelArray::rebuild_search_map() {
  _map_stale = false;
  rebuild_table(_channels.size());
  _floats = 0;
  for (const NamedChannel& c : _channels) _floats += SkChannel::size(c.type);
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
    // A joint whose rotation is inactive contributes its free position axes only.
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
  // The list and the table sized once for what comes, instead of grown by doubling.
  size_t coming = 0;
  for_each_active_channel(skeleton, [&coming](SkJoint*, SkChannel::Type) { coming++; });
  // Done before the table is enlarged; otherwise the first add() would find it stale and rebuild
  // it for the current, smaller list.
  ensure_map();
  const size_t total = _channels.size() + coming;
  if (_channels.capacity() < total) _channels.own(total);
  if (slot_count() < total * 2) rebuild_table(total);
  // Equal pairs, as from two joints of one name, are dropped here, so the room counted above is an
  // upper bound.
  for_each_active_channel(skeleton, [this](SkJoint* j, SkChannel::Type type) { add(j, "", type); });
  count_floats();
}

bool SkChannelArray::lists_active_channels(SkSkeleton* skeleton) const {
  if (!skeleton) return _channels.empty();
  size_t k = 0;
  bool same = true;
  for_each_active_channel(skeleton, [&](SkJoint* j, SkChannel::Type type) {
    // The bounds test comes before the indexing. Counting goes on after a mismatch, and the final
    // size test catches a list with channels left over.
    same = same && k < _channels.size() && _channels[k].joint == j && _channels[k].type == type &&
           _channels[k].name.str() == j->name();
    k++;
  });
  return same && k == _channels.size();
}

void SkChannelArray::merge(const SkChannelArray& other) {
  // Sized once for the channels that will come, instead of grown by doubling.
  size_t coming = 0;
  // A pair repeated within other is counted each time, so this may exceed what is appended.
  // Merging a list into itself counts nothing and returns.
  for (const NamedChannel& c : other._channels)
    if (_channels.empty() || search(c.name.str(), c.type) < 0) coming++;
  if (coming == 0) return;
  // Into an empty list, a list without joints and without equal pairs comes out as itself: its
  // block is shared (a scheduler's channels are mostly those of its one track).
  if (_channels.empty() && !_handed_out && !other._handed_out &&
      std::all_of(other._channels.begin(), other._channels.end(),
                  [](const NamedChannel& c) { return c.joint == nullptr; })) {
    _channels.share(other._channels);
    ++_edits;
    // As many entered as listed means no pair repeats, so the shared block can stay.
    if (rebuild_table(_channels.size()) == _channels.size()) {
      _map_stale = false;
      count_floats();
      return;
    }
    // The block is still shared, so emptying this list lets go of it and leaves other's channels
    // intact.
    init();  // equal pairs: the later ones are left out, as below
  }
  const size_t total = _channels.size() + coming;
  if (_channels.capacity() < total) _channels.own(total);
  for (const NamedChannel& c : other._channels) {
    if (!_channels.empty() && search(c.name.str(), c.type) >= 0) continue;
    append(nullptr, c.name, c.type);
  }
}

// Each link is cleared before the search, so a channel whose joint is missing or of another
// rotation type ends up unlinked. An XRot channel on a swing-twist joint is one such case, while
// positions and Quat fit any joint.
int SkChannelArray::connect(SkSkeleton* skeleton) {
  ++_edits;
  int linked = 0;
  _channels.own(_channels.capacity());
  for (size_t i = 0; i < _channels.size(); i++) {
    NamedChannel& c = _channels.item(i);
    c.joint = nullptr;
    if (!skeleton) continue;
    SkJoint* j = skeleton->search_joint(c.name.str().c_str());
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

// The marks let names be swapped in one batch. After A becomes B, those channels are marked, so a
// following B to A changes only the channels that were B at the start.
void SkChannelArray::begin_renaming() { _renamed.assign(_channels.size(), false); }

void SkChannelArray::rename_joint_channels(const std::string& old_name, const std::string& new_name) {
  if (_renamed.size() != _channels.size()) _renamed.resize(_channels.size(), false);
  // Held here, the old name stays whole while channels named by it are renamed.
  const AvAttributeText old_text(old_name);
  AvAttributeText renamed;
  for (size_t i = 0; i < _channels.size(); i++) {
    if (_renamed[i] || !_channels[i].name.same(old_text)) continue;
    // The list separates from a shared block only at the first match, so one without the old name
    // goes on sharing.
    if (renamed.empty()) {
      renamed = AvAttributeText(new_name);
      _channels.own(_channels.capacity());
    }
    _channels.item(i).name = renamed;
    _renamed[i] = true;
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
  // Comes after the count has been read, so a failed read leaves the old list in place.
  a.init();
  // A fixed room, not the count from the text, which may be far above the channels that follow.
  a.reserve(256);
  // A count past the int range reads to the end of the input like any count above the channels
  // the text holds.
  const int channels = !(count > 0) ? 0 : (count < double(INT_MAX) ? int(count) : INT_MAX);
  // A token the tokenizer could not read whole ends the list: its cut text is no name.
  auto readable = [](GmInput::TokenType t) { return t != GmInput::TokEof && t != GmInput::TokError; };
  // A count of 3.7 reads three channels; zero, a negative number or NaN reads none.
  for (int i = 0; i < channels; i++) {
    if (!readable(in.get_token())) break;
    // Copied now, because reading the type replaces the last token.
    const std::string name = (const char*)in.last_token();
    if (!readable(in.get_token())) break;
    // A repeated pair is dropped, so the list can end up shorter than the count, and an unknown
    // type word becomes XPos.
    a.add(nullptr, name, SkChannel::get_type(in.last_token()));
  }
  return in;
}
