/*
 * Implements a hash table from strings to untyped pointers, with one built-in iteration cursor. A
 * key is hashed to a bucket, whose doubly linked chain is searched with an exact, case-sensitive
 * comparison; new entries go to the front. The cursor is state shared by next(), pull() and the
 * removals: remove_entry() steps it back before its entry goes, so a walk can delete the entry it
 * stands on. The shallow_ flag decides whether the destructor releases the array and entries.
 */
#include "gm/gm_hash_map.h"

#include <cstring>

#include "gm/kcom_log.h"

// The empty parentheses after the array new zero the pointers; a null pointer is how an empty
// bucket is recognised.
gmHashMapBase::gmHashMapBase()
    : shallow_(false),
      cursor_bucket_(-1),
      cursor_entry_(nullptr),
      bucket_count_(kBucketCount),
      buckets_(new entry_t*[kBucketCount]()),
      entry_count_(0) {}

// The view is usable only while the source's array exists. Its count is a snapshot taken here, and
// its cursor is its own.
gmHashMapBase::gmHashMapBase(const gmHashMapBase& source, shallow_t)
    : shallow_(true),
      cursor_bucket_(-1),
      cursor_entry_(nullptr),
      bucket_count_(source.bucket_count_),
      buckets_(source.buckets_),
      entry_count_(source.entry_count_) {}

gmHashMapBase::gmHashMapBase(gmHashMapBase&& other) noexcept
    : shallow_(other.shallow_),
      cursor_bucket_(-1),
      cursor_entry_(nullptr),
      bucket_count_(other.bucket_count_),
      buckets_(other.buckets_),
      entry_count_(other.entry_count_) {
  // A shallow source makes both its base destructor and the typed table's destructor leave alone
  // what now belongs here.
  other.shallow_ = true;
  other.buckets_ = nullptr;
  other.entry_count_ = 0;
  other.cursor_bucket_ = -1;
  other.cursor_entry_ = nullptr;
}

gmHashMapBase::~gmHashMapBase() {
  if (shallow_) return;
  if (entry_count_ > 0) {
    // The data pointers are the owner's to free; the table still frees its own entries.
    LOG("gmHashMapBase::~gmHashMapBase ERR: leaking %d entries\n", entry_count_);
    for (unsigned int b = 0; buckets_ && b < bucket_count_; b++) {
      entry_t* e = buckets_[b];
      while (e) {
        entry_t* next = e->next;
        delete[] e->key;
        delete e;
        e = next;
      }
    }
  }
  delete[] buckets_;
}

// Each step rotates h left by 9 bits and mixes in one byte. For "ab", h is 97, then 97 * 512 ^ 98
// = 49762, which is bucket 98 of 128.
unsigned int gmHashMapBase::hash(const char* key) {
  unsigned int h = 0;
  for (const char* c = key; *c; c++) {
    // Bytes are taken as signed and sign-extended: stored tables depend on this bucket order.
    h = (h >> 23) ^ (h << 9) ^ static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(*c)));
  }
  return h;
}

gmHashMapBase::entry_t* gmHashMapBase::head(const char* key) const {
  return buckets_[hash(key) % bucket_count_];
}

int gmHashMapBase::insert(const char* key, void* data, int tag) {
  if (!buckets_) {
    LOG("gmHashMapBase::insert ERR: bucket_pp is NULL \n");
    return -1;
  }
  if (!key) {
    LOG("gmHashMapBase::insert ERR: NULL key \n");
    return -1;
  }
  // An entry holding null data reads as absent here, so a second entry for its key goes in front
  // and is found first.
  if (lookup(key)) return -1;

  const size_t len = std::strlen(key);
  entry_t* e = new entry_t;
  e->key = new char[len + 1];
  std::memcpy(e->key, key, len + 1);
  e->data = data;
  e->tag = tag;
  entry_t*& chain = buckets_[hash(key) % bucket_count_];
  e->prev = nullptr;
  e->next = chain;
  if (chain) chain->prev = e;
  chain = e;
  entry_count_++;
  return 0;
}

void* gmHashMapBase::lookup(const char* key) const {
  if (!buckets_) {
    LOG("gmHashMapBase::lookup ERR: bucket_pp is NULL \n");
    return nullptr;
  }
  if (!key) {
    LOG("gmHashMapBase::lookup ERR: key is NULL \n");
    return nullptr;
  }
  // An empty bucket is an ordinary miss; find_table_data() would log a null chain as an error.
  const entry_t* chain = head(key);
  return chain ? find_table_data(chain, key) : nullptr;
}

void* gmHashMapBase::find_table_data(const entry_t* chain, const char* key) const {
  if (!key) {
    LOG("gmHashMapBase::find_table_data ERR: key is NULL \n");
    return nullptr;
  }
  if (!chain) {
    LOG("gmHashMapBase::find_table_data ERR: bucket_p is NULL \n");
    return nullptr;
  }
  for (const entry_t* e = chain; e; e = e->next) {
    if (std::strcmp(e->key, key) == 0) return e->data;
  }
  return nullptr;
}

void* gmHashMapBase::remove(const char* key, int* tag_p) {
  if (!buckets_) {
    LOG("gmHashMapBase::remove ERR: bucket_pp is NULL \n");
    return nullptr;
  }
  if (!key) {
    LOG("gmHashMapBase::remove ERR: key is NULL \n");
    return nullptr;
  }
  for (entry_t* e = head(key); e; e = e->next) {
    if (std::strcmp(e->key, key) == 0) return remove_entry(e, tag_p);
  }
  return nullptr;
}

void* gmHashMapBase::remove_entry(entry_t* e, int* tag_p) {
  // This must come before the unlinking, because it follows e->prev. With a chain A, B, C and the
  // cursor on B, removing B leaves the cursor on A, and the next advance gives C.
  if (e == cursor_entry_) decrement_iterator();
  if (e->prev) {
    e->prev->next = e->next;
  } else {
    // With no predecessor, e is the chain head, so its bucket is found again from the key, which
    // must still be allocated.
    buckets_[hash(e->key) % bucket_count_] = e->next;
  }
  if (e->next) e->next->prev = e->prev;
  void* data = e->data;
  if (tag_p) *tag_p = e->tag;
  delete[] e->key;
  delete e;
  entry_count_--;
  return data;
}

void gmHashMapBase::reset() {
  cursor_bucket_ = -1;
  cursor_entry_ = nullptr;
}

gmHashMapBase::entry_t* gmHashMapBase::advance_cursor() {
  if (cursor_entry_ && cursor_entry_->next) {
    cursor_entry_ = cursor_entry_->next;
    return cursor_entry_;
  }
  for (int b = cursor_bucket_ + 1; b < static_cast<int>(bucket_count_); b++) {
    if (buckets_[b]) {
      cursor_bucket_ = b;
      cursor_entry_ = buckets_[b];
      return cursor_entry_;
    }
  }
  // Past the end: stay there until reset.
  cursor_bucket_ = static_cast<int>(bucket_count_);
  cursor_entry_ = nullptr;
  return nullptr;
}

// Null data and the end of the table both return null; only the key, null at the end, tells them
// apart.
void* gmHashMapBase::next(const char** key_pp) {
  if (!buckets_) {
    LOG("gmHashMapBase::next ERR: bucket_pp is NULL \n");
    return nullptr;
  }
  entry_t* e = advance_cursor();
  if (key_pp) *key_pp = e ? e->key : nullptr;
  return e ? e->data : nullptr;
}

gmHashMapBase::entry_t* gmHashMapBase::pull() {
  if (!buckets_) {
    LOG("gmHashMapBase::pull ERR: bucket_pp is NULL \n");
    return nullptr;
  }
  return advance_cursor();
}

void gmHashMapBase::decrement_iterator() {
  if (!buckets_) {
    LOG("gmHashMapBase::decrement_iterator ERR: bucket_pp is NULL \n");
    return;
  }
  if (cursor_entry_ && cursor_entry_->prev) {
    cursor_entry_ = cursor_entry_->prev;
    return;
  }
  // Past the end the cursor bucket is 128, so the search starts at 127. From the reset state it
  // starts at -2, the loop is skipped and the cursor is reset again.
  int b = cursor_bucket_ - 1;
  if (b >= static_cast<int>(bucket_count_)) b = static_cast<int>(bucket_count_) - 1;
  for (; b >= 0; b--) {
    entry_t* e = buckets_[b];
    if (e) {
      while (e->next) e = e->next;
      cursor_bucket_ = b;
      cursor_entry_ = e;
      return;
    }
  }
  reset();
}

void gmHashMapBase::remove_all_entries() {
  if (!buckets_) {
    LOG("gmHashMapBase::pull ERR: bucket_pp is NULL \n");
    return;
  }
  reset();
  while (entry_t* e = pull()) remove_entry(e, nullptr);
  reset();
}
