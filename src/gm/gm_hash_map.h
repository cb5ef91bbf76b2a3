#pragma once

#include "avatera_export.h"

// String-keyed chained hash table with a fixed number of buckets. Entries own a copy of their
// key; the data pointer is not owned by the base table. gmHashMap<T> adds typed access and
// deletes the data of entries marked as claimed when it is emptied or destroyed.

class AVATERA_API gmHashMapBase {
 public:
  static constexpr unsigned int kBucketCount = 128;

  struct entry_t {
    char* key;     // owned copy, exact length plus the terminating zero
    void* data;    // not owned by the base table
    int tag;       // typed tables set 1 for data they own (claimed)
    entry_t* prev;
    entry_t* next;
  };

  // Selects the constructor that shares another table's buckets; such a view never frees them.
  struct shallow_t {};

  gmHashMapBase();
  gmHashMapBase(const gmHashMapBase& source, shallow_t);
  // The moved-from table is left shallow and without a bucket array: its destructor does nothing
  // and every other operation on it logs and fails.
  gmHashMapBase(gmHashMapBase&& other) noexcept;
  gmHashMapBase(const gmHashMapBase&) = delete;
  gmHashMapBase& operator=(const gmHashMapBase&) = delete;
  gmHashMapBase& operator=(gmHashMapBase&&) = delete;
  virtual ~gmHashMapBase();

  static unsigned int hash(const char* key);

  // 0 when added; -1 when the table has no buckets, the key is null, or an entry with that key
  // and non-null data already exists.
  int insert(const char* key, void* data, int tag = 0);
  void* lookup(const char* key) const;
  // Walks one chain from the given entry; the data of the first entry with an equal key, or null.
  void* find_table_data(const entry_t* chain, const char* key) const;
  // Unlinks and frees the entry; returns its data and stores its tag in *tag_p (when not null).
  void* remove(const char* key, int* tag_p = nullptr);

  int entry_count() const { return entry_count_; }
  unsigned int bucket_count() const { return buckets_ ? bucket_count_ : 0; }
  bool shallow() const { return shallow_; }
  bool has_buckets() const { return buckets_ != nullptr; }

  // Iteration cursor, in bucket order and chain order within a bucket.
  void reset();
  // Advances the cursor; the data of the new current entry (its key in *key_pp), null at the end.
  void* next(const char** key_pp = nullptr);
  // Advances the cursor and returns the new current entry, null at the end.
  entry_t* pull();
  // Moves the cursor one entry back, so that removing the current entry keeps iteration going.
  void decrement_iterator();

  // Removes every entry without touching the data (the tables of plain functions use this).
  void remove_all_entries();

 protected:
  // Unlinks and frees one entry (stepping the cursor back first when it is the current one).
  void* remove_entry(entry_t* e, int* tag_p);
  entry_t* advance_cursor();
  entry_t* head(const char* key) const;

  bool shallow_;
  int cursor_bucket_;
  entry_t* cursor_entry_;
  unsigned int bucket_count_;
  entry_t** buckets_;
  int entry_count_;
};

template <class T>
class gmHashMap : public gmHashMapBase {
 public:
  gmHashMap() = default;
  gmHashMap(const gmHashMap& source, shallow_t tag) : gmHashMapBase(source, tag) {}
  gmHashMap(gmHashMap&& other) noexcept = default;
  ~gmHashMap() override {
    if (!shallow_) remove_all();
  }

  // With claim set the table owns the data and deletes it on removal of all entries.
  int insert(const char* key, T* data, bool claim = false) {
    return gmHashMapBase::insert(key, data, claim ? 1 : 0);
  }
  T* lookup(const char* key) const { return static_cast<T*>(gmHashMapBase::lookup(key)); }
  T* remove(const char* key, int* tag_p = nullptr) {
    return static_cast<T*>(gmHashMapBase::remove(key, tag_p));
  }
  T* next(const char** key_pp = nullptr) { return static_cast<T*>(gmHashMapBase::next(key_pp)); }

  // Removes every entry, deleting the data of the claimed ones.
  void remove_all() {
    if (!buckets_) {
      pull();  // logs the missing bucket array
      return;
    }
    reset();
    while (entry_t* e = pull()) {
      int tag = 0;
      T* data = static_cast<T*>(remove_entry(e, &tag));
      if (tag) delete data;
    }
    reset();
  }
};
