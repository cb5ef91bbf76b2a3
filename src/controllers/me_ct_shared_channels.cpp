#include "controllers/me_ct_shared_channels.h"

bool me_ct_same_channels(const SkChannelArray& a, const SkChannelArray& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); i++)
    // Equal names are one shared text, so the texts compare by address.
    if (a.type(i) != b.type(i) || a.joint(i) != b.joint(i) || &a.name(i) != &b.name(i)) return false;
  return true;
}

std::mutex& me_ct_pool_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<SkChannelArray> me_ct_shared_channels(const SkChannelArray& channels) {
  static std::vector<std::weak_ptr<SkChannelArray>> lists;
  return me_ct_pooled(lists, channels, me_ct_same_channels,
                      [&channels] {
                        // Its look-up table made here, under the pool's lock: holders only read it.
                        auto made = std::make_shared<SkChannelArray>(channels);
                        made->rebuild_search_map();
                        return made;
                      });
}
