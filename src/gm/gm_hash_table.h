#pragma once

#include "avatera_export.h"
#include "gm/gm_array.h"

// Hash of a C string for a table of `size` buckets, letters A..Z folded to lower case so that
// keys differing only in case share a bucket; 0 when size is 0.
AVATERA_API int gm_hash_string(const char* key, int size);

// Maps C-string keys, compared without regard to case, to untyped data pointers. All entries
// live in one array: the first size() entries are the buckets (chain heads), colliding keys are
// chained behind them, and overflow slots freed by remove() are reused by later inserts, so no
// operation allocates per key beyond the optional key copy. Data pointers are never freed here.
class AVATERA_API GmHashTableBase {
 public:
  struct Entry {
    char* key;  // null marks an empty slot
    void* data;
    int next;    // index of the next entry of the chain, -1 at its end
    char owned;  // the key is a heap copy the table frees
  };

  explicit GmHashTableBase(int hsize = 0);
  virtual ~GmHashTableBase();
  // Owned keys would be freed twice by a copy.
  GmHashTableBase(const GmHashTableBase&) = delete;
  GmHashTableBase& operator=(const GmHashTableBase&) = delete;

  // Empties the table and creates hsize empty buckets (a negative hsize counts as 0).
  void init(int hsize);
  // Rebuilds with hsize buckets, keeping every key, its data and its ownership.
  void rehash(int hsize);

  // Stores an owned copy of key. False for a null key and for a key already present (its data
  // is kept; lastid() then names its entry). The first insert into a table without buckets
  // creates 256.
  bool insert(const char* key, void* data);
  // As insert, but stores the key pointer itself: the caller keeps it alive.
  bool insertstat(const char* key, void* data);

  // Entry index of key, or -1.
  int lookup_index(const char* key) const;
  void* lookup(const char* key) const;
  // Removes key and returns its data; null when absent.
  void* remove(const char* key);

  int size() const { return _hash_size; }
  int elements() const { return _elements; }
  // Entry of the last insertion or of the duplicate it met; -1 after a null key.
  int lastid() const { return _last_id; }
  // Entries in use outside the buckets.
  int collisions() const { return _table.size() - _hash_size - _free.size(); }
  int longest_entry() const;

  // Fields of entry id, unchecked.
  const char* key(int id) const { return _table[id].key; }
  void* data(int id) const { return _table[id].data; }
  int collidingid(int id) const { return _table[id].next; }

 private:
  bool insert_entry(const char* key, void* data, bool owned, bool copy);
  void fill(int id, const char* key, void* data, bool owned);
  void clear_slot(int id);
  void free_keys();

  GmArray<Entry> _table;
  GmArray<int> _free;
  int _hash_size = 0;
  int _elements = 0;
  int _last_id = -1;
};

// GmHashTableBase with its data typed as T (a pointer type, e.g. SkMotion*).
template <class T>
class GmHashTable : public GmHashTableBase {
 public:
  explicit GmHashTable(int hsize = 0) : GmHashTableBase(hsize) {}
  bool insert(const char* key, T data) { return GmHashTableBase::insert(key, data); }
  bool insertstat(const char* key, T data) { return GmHashTableBase::insertstat(key, data); }
  T lookup(const char* key) const { return static_cast<T>(GmHashTableBase::lookup(key)); }
  T remove(const char* key) { return static_cast<T>(GmHashTableBase::remove(key)); }
  T data(int id) const { return static_cast<T>(GmHashTableBase::data(id)); }
};
