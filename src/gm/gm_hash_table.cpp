/*
 * Implements a case-insensitive table from C strings to untyped pointers, with buckets and
 * overflow entries in one array linked by index. Inserts and lookups hash the key to a bucket slot
 * and follow next from there. A bucket slot is empty only when its whole chain is empty, and
 * remove() works to keep that true. Slots freed outside the buckets wait in _free for later
 * inserts. Each entry's owned flag says whether the table frees its key, so copied and borrowed
 * keys can share a chain.
 */
#include "gm/gm_hash_table.h"

#include <cstdint>
#include <cstdlib>

#include "gm/gm.h"

namespace {

constexpr int kDefaultBuckets = 256;

}  // namespace

// "Ab" and "aB" both give 97 * 31 + 98 = 3105, which is slot 33 for size 256. A hash of 0xFFFFFFFF
// reads as -1, so its magnitude 1 is used.
int gm_hash_string(const char* key, int size) {
  if (size <= 0) return 0;
  std::uint32_t h = 0;
  for (const char* s = key; *s; ++s) {
    int c = static_cast<signed char>(*s);
    if (c >= 'A' && c <= 'Z') c += 32;
    h = h * 31u + static_cast<std::uint32_t>(c);
  }
  // The magnitude of h read as a signed 32-bit value; its unsigned form keeps 2^31 exact.
  const std::int32_t signed_h = static_cast<std::int32_t>(h);
  const std::uint32_t magnitude =
      signed_h < 0 ? 0u - static_cast<std::uint32_t>(signed_h) : static_cast<std::uint32_t>(signed_h);
  return static_cast<int>(magnitude % static_cast<std::uint32_t>(size));
}

GmHashTableBase::GmHashTableBase(int hsize) { init(hsize); }

GmHashTableBase::~GmHashTableBase() { free_keys(); }

// Keys are set to null after freeing, so a second pass over the same slots frees nothing.
void GmHashTableBase::free_keys() {
  for (int i = 0; i < _table.size(); ++i) {
    if (_table[i].key && _table[i].owned) std::free(_table[i].key);
    _table[i].key = nullptr;
  }
}

void GmHashTableBase::clear_slot(int id) {
  Entry& e = _table[id];
  e.key = nullptr;
  e.data = nullptr;
  e.next = -1;
  e.owned = 0;
}

void GmHashTableBase::fill(int id, const char* key, void* data, bool owned) {
  Entry& e = _table[id];
  e.key = const_cast<char*>(key);
  e.data = data;
  e.next = -1;
  e.owned = owned ? 1 : 0;
}

void GmHashTableBase::init(int hsize) {
  if (hsize < 0) hsize = 0;
  if (hsize == 0 && _hash_size == 0) return;
  free_keys();
  _free.size(0);
  _table.size(hsize);
  for (int i = 0; i < hsize; ++i) clear_slot(i);
  _hash_size = hsize;
  _elements = 0;
}

// Entry indexes taken before the call no longer apply. With hsize 0 and entries to keep, the first
// reinsertion creates the default 256 buckets.
void GmHashTableBase::rehash(int hsize) {
  GmArray<Entry> kept(0, _elements);
  for (int i = 0; i < _table.size(); ++i) {
    if (_table[i].key) kept.push(_table[i]);
    // The keys now belong to `kept`; init() must not free them.
    _table[i].key = nullptr;
  }
  init(hsize);
  for (int i = 0; i < kept.size(); ++i) {
    // Keys were unique before, so none is refused; the owned copies move over as they are.
    insert_entry(kept[i].key, kept[i].data, kept[i].owned != 0, false);
  }
}

bool GmHashTableBase::insert(const char* key, void* data) {
  return insert_entry(key, data, true, true);
}

bool GmHashTableBase::insertstat(const char* key, void* data) {
  return insert_entry(key, data, false, false);
}

bool GmHashTableBase::insert_entry(const char* key, void* data, bool owned, bool copy) {
  if (!key) {
    _last_id = -1;
    return false;
  }
  if (_hash_size == 0) init(kDefaultBuckets);
  int id = gm_hash_string(key, _hash_size);
  if (!_table[id].key) {
    fill(id, copy ? gm_string_new(key) : key, data, owned);
    _elements++;
    _last_id = id;
    return true;
  }
  // Runs to the end of the chain looking for a duplicate, so on leaving the loop id is the tail to
  // which the new slot is linked.
  for (;;) {
    if (gm_compare(_table[id].key, key) == 0) {
      _last_id = id;
      return false;
    }
    if (_table[id].next < 0) break;
    id = _table[id].next;
  }
  int slot;
  if (!_free.empty()) {
    slot = _free.pop();
  } else {
    slot = _table.size();
    // Slots are addressed by index from here on, since growing the array may move its block.
    _table.push();
  }
  _table[id].next = slot;
  fill(slot, copy ? gm_string_new(key) : key, data, owned);
  _elements++;
  _last_id = slot;
  return true;
}

int GmHashTableBase::lookup_index(const char* key) const {
  if (!key || _hash_size == 0) return -1;
  int id = gm_hash_string(key, _hash_size);
  // Testing the head is enough, as an empty bucket slot means there is no chain behind it.
  if (!_table[id].key) return -1;
  for (; id >= 0; id = _table[id].next)
    if (gm_compare(_table[id].key, key) == 0) return id;
  return -1;
}

void* GmHashTableBase::lookup(const char* key) const {
  const int id = lookup_index(key);
  return id < 0 ? nullptr : _table[id].data;
}

void* GmHashTableBase::remove(const char* key) {
  if (!key) {
    _last_id = -1;
    return nullptr;
  }
  if (_hash_size == 0) return nullptr;
  const int bucket = gm_hash_string(key, _hash_size);
  if (!_table[bucket].key) return nullptr;
  int prev = -1;
  int id = bucket;
  while (id >= 0 && gm_compare(_table[id].key, key) != 0) {
    prev = id;
    id = _table[id].next;
  }
  if (id < 0) return nullptr;

  Entry& e = _table[id];
  void* data = e.data;
  if (e.owned) std::free(e.key);
  _elements--;
  if (prev >= 0) {
    _table[prev].next = e.next;
    clear_slot(id);
    _free.push(id);
  } else if (e.next >= 0) {
    // The bucket slot must stay the chain head, so the follower moves into it.
    const int follower = e.next;
    // If bucket 5 chains to 260 and then 261, removing the key in 5 copies entry 260 into slot 5,
    // whose next is then 261, and frees slot 260. The moved key thus changes its index.
    // clear_slot() only forgets the key pointer, so the ownership moves along with the entry.
    e = _table[follower];
    clear_slot(follower);
    _free.push(follower);
  } else {
    clear_slot(id);
  }
  return data;
}

// Chain lengths count the bucket slot itself, so a table without collisions gives 1 and an empty
// one 0.
int GmHashTableBase::longest_entry() const {
  int longest = 0;
  for (int b = 0; b < _hash_size; ++b) {
    if (!_table[b].key) continue;
    int length = 0;
    for (int id = b; id >= 0; id = _table[id].next) length++;
    if (length > longest) longest = length;
  }
  return longest;
}
