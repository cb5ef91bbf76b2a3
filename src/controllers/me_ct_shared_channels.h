#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "avatera_export.h"
#include "skeleton/sk_channel_array.h"

// Controllers made alike (one for each character of a skeleton or face definition) declare the
// same channels: they may hold one list between them instead of a copy each. A shared list is
// read-only; nothing changes a controller's channels through controller_channels().
//
// The list equal to channels (names, types and joint links, in order) that a holder has now,
// else a copy of channels, which later calls find while anyone holds it.
AVATERA_API std::shared_ptr<SkChannelArray> me_ct_shared_channels(const SkChannelArray& channels);

// Whether the two list the same channels in the same order, joint links included.
AVATERA_API bool me_ct_same_channels(const SkChannelArray& a, const SkChannelArray& b);

// Held while a pool is searched or grown: characters may be built on several threads at once.
AVATERA_API std::mutex& me_ct_pool_mutex();

// The value in pool that same(held, like) finds, else make()'s, which pool then keeps while anyone
// holds it; a search drops the entries nobody holds any more. make() must not use a pool.
template <class T, class Same, class Make>
std::shared_ptr<T> me_ct_pooled(std::vector<std::weak_ptr<T>>& pool,
                                const std::remove_const_t<T>& like, Same same, Make make) {
  std::lock_guard<std::mutex> lock(me_ct_pool_mutex());
  std::shared_ptr<T> found;
  size_t kept = 0;
  for (size_t i = 0; i < pool.size(); i++) {
    std::shared_ptr<T> held = pool[i].lock();
    if (!held) continue;
    if (!found && same(*held, like)) found = held;
    pool[kept++] = pool[i];
  }
  pool.resize(kept);
  if (found) return found;
  found = make();
  pool.push_back(found);
  return found;
}
