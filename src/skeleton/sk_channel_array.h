#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_attribute_text.h"
#include "gm/gm_shared_class.h"
#include "skeleton/sk_channel.h"

class GmInput;
class GmOutput;
class SkJoint;
class SkSkeleton;

// An ordered list of channels: the layout of every flat float buffer (postures, motion frames,
// controller buffers). Shared by reference count between skeletons, postures and motions.
// Copies of a list share its channels until one of them changes (a skeleton's and its tree
// root's, a scheduler's and its blend's are one block); a list whose channels were handed out
// mutable (get(i)) keeps its own, so what a holder of such a channel sees is never shared.
class AVATERA_API SkChannelArray : public GmSharedClass {
 public:
  SkChannelArray();
  SkChannelArray(const SkChannelArray& a);
  // Copies (shares) the list and the float count; the lookup map is rebuilt lazily.
  SkChannelArray& operator=(const SkChannelArray& a);
  ~SkChannelArray() override;

  void init();
  int size() const { return int(_channels.size()); }
  bool empty() const { return _channels.empty(); }

  // The mutable channel counts as a change: its holder may relink it or change its type.
  SkChannel& get(int i) {
    ++_edits;
    if (!_handed_out) hand_out();
    return _channels.item(size_t(i));
  }
  const SkChannel& get(int i) const { return _channels[i]; }
  const std::string& name(int i) const { return _channels[i].name.str(); }
  void name(int i, const std::string& n);
  SkChannel::Type type(int i) const { return _channels[i].type; }
  SkJoint* joint(int i) const { return _channels[i].joint; }

  // Appends a channel unless the (name, type) pair is present. An empty name with a joint takes
  // the joint's name.
  void add(SkJoint* joint, std::string name, SkChannel::Type type);
  void add(const std::string& name, SkChannel::Type type) { add(nullptr, name, type); }
  // Appends channel i of source, with its joint, unless its (name, type) pair is present.
  void add_channel_of(const SkChannelArray& source, int i);

  // Index of the (name, type) channel or -1, through the lookup map.
  int search(const std::string& name, SkChannel::Type type);
  int linear_search(const std::string& name, SkChannel::Type type) const;

  // Index of channel i's first float in a buffer; i is clamped to the last channel and any
  // index below 1 answers 0.
  int float_position(int i) const;
  // float_position of every channel, in one pass.
  std::vector<int> float_positions() const;
  int floats() const { return _floats; }
  int count_floats();
  void rebuild_search_map();

  void get_active_channels(SkSkeleton* skeleton, bool unused = false);
  void add_active_channels(SkSkeleton* skeleton);
  // Whether the array is exactly what init() then add_active_channels(skeleton) would make of
  // it, joint links included (a skeleton whose joints share a name never is); allocates nothing.
  bool lists_active_channels(SkSkeleton* skeleton) const;
  // Appends every channel of other not yet present, without joint links.
  void merge(const SkChannelArray& other);
  // Links channels to the skeleton's joints by name where the type fits the joint; a null
  // skeleton clears every link. Returns the number of links set.
  int connect(SkSkeleton* skeleton);

  // Renaming for joint maps: marks make a batch of renames touch each channel at most once.
  void begin_renaming();
  void rename_joint_channels(const std::string& old_name, const std::string& new_name);

  // Changes whenever the list, a channel's joint or a channel's type may have changed, and
  // differs between arrays, so that a caller may keep what it worked out from the channels while
  // the array at that address gives the same value.
  unsigned long long links_version() const { return (static_cast<unsigned long long>(_identity) << 32) | _edits; }

  bool map_stale() const { return _map_stale; }
  void reserve(int n);
  // Gives back the room the list and the table hold beyond what they use.
  void release_spare();

 private:
  // The name is the shared text of every list naming that channel: characters built alike list
  // the same names, and 24 bytes a channel where its own string took 48.
  struct NamedChannel : SkChannel {
    NamedChannel(SkJoint* j, SkChannel::Type t, AvAttributeText n) : SkChannel(j, t), name(std::move(n)) {}
    AvAttributeText name;
  };
  // Appends a channel whose (name, type) pair is not present.
  void append(SkJoint* joint, AvAttributeText name, SkChannel::Type type);

  // The channels in one counted block (a head, then the channels), shared by copies until one
  // of them changes; a change of a shared block first makes a block of one's own. Reading goes
  // straight to the channels, as a vector's would.
  class Channels {
   public:
    Channels() = default;
    Channels(const Channels& other);  // shares the block
    Channels& operator=(const Channels& other) = delete;
    ~Channels() { drop(); }
    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    size_t capacity() const;
    bool shared() const;
    const NamedChannel& operator[](size_t i) const { return _items[i]; }
    const NamedChannel* begin() const { return _items; }
    const NamedChannel* end() const { return _items + _size; }
    // A channel of a block of one's own (own() first).
    NamedChannel& item(size_t i) { return _items[i]; }
    // Makes the block one's own, with room for at least room channels.
    void own(size_t room);
    // Shares other's block; a block of one's own is given up.
    void share(const Channels& other);
    // Copies other's channels into a block of one's own, kept where it has room, as a vector's
    // assignment does.
    void copy_from(const Channels& other);
    // Empties the list; a block of one's own keeps its room.
    void clear();
    void push(SkJoint* joint, SkChannel::Type type, AvAttributeText name);
    void shrink_to_fit();

   private:
    struct Head {
      std::atomic<unsigned> holders;
      size_t capacity;
    };
    static constexpr size_t kHeadBytes = (sizeof(Head) + alignof(NamedChannel) - 1) / alignof(NamedChannel) * alignof(NamedChannel);
    Head* head() const { return reinterpret_cast<Head*>(reinterpret_cast<char*>(_items) - kHeadBytes); }
    // A new block holding room channels, the first of them moved or copied from this one's.
    void reallocate(size_t room);
    void drop();

    NamedChannel* _items = nullptr;
    size_t _size = 0;
  };
  // Makes the channels this list's own for good, before one is handed out mutable.
  void hand_out();
  void ensure_map();
  // The channel of the (name, type) pair through the lookup table, or -1; the table is current.
  int find(const std::string& name, SkChannel::Type type) const;
  // Enters channel index into the lookup table, which holds no pair of its own yet.
  void enter(int index);
  // Sizes the table for count channels and enters every channel, the first of a pair winning;
  // returns the number of channels entered (fewer than listed when pairs repeat).
  size_t rebuild_table(size_t count);

  // The table's slots: 16 bits each while every channel number fits, else 32; the table is
  // one or the other, so it is narrow while there are no wide slots.
  static constexpr int kNarrowMax = 0xffff;
  bool narrow() const { return _slots.empty(); }
  size_t slot_count() const { return narrow() ? _narrow_slots.size() : _slots.size(); }
  int slot_at(size_t i) const { return narrow() ? int(_narrow_slots[i]) : _slots[i]; }
  void set_slot(size_t i, int entry) {
    if (narrow())
      _narrow_slots[i] = static_cast<unsigned short>(entry);
    else
      _slots[i] = entry;
  }

  int _floats = 0;
  bool _map_stale = false;
  // A channel was handed out mutable: the block stays this list's own (copies copy it).
  bool _handed_out = false;
  unsigned _identity;  // unique to this array's lifetime
  unsigned _edits = 0;
  // The lookup table: open addressing over (name, type), each slot a channel index + 1 or 0
  // for none; at most half full. A few bytes a channel where a tree of names took a hundred.
  std::vector<int> _slots;
  std::vector<unsigned short> _narrow_slots;
  Channels _channels;
  std::vector<bool> _renamed;
};

// "channels <count>" then one "<joint> <type>" line per channel.
AVATERA_API GmOutput& operator<<(GmOutput& out, const SkChannelArray& a);
// Leaves the array unchanged when the count is not a number.
AVATERA_API GmInput& operator>>(GmInput& in, SkChannelArray& a);
