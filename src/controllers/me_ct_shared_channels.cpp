#include "controllers/me_ct_shared_channels.h"

#include <vector>

bool me_ct_same_channels(const SkChannelArray& a, const SkChannelArray& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); i++)
    if (a.type(i) != b.type(i) || a.joint(i) != b.joint(i) || a.name(i) != b.name(i)) return false;
  return true;
}

std::shared_ptr<SkChannelArray> me_ct_shared_channels(const SkChannelArray& channels) {
  static std::vector<std::weak_ptr<SkChannelArray>> lists;
  size_t kept = 0;
  std::shared_ptr<SkChannelArray> found;
  for (size_t i = 0; i < lists.size(); i++) {
    std::shared_ptr<SkChannelArray> list = lists[i].lock();
    if (!list) continue;
    if (!found && me_ct_same_channels(*list, channels)) found = list;
    lists[kept++] = lists[i];
  }
  lists.resize(kept);
  if (found) return found;
  found = std::make_shared<SkChannelArray>(channels);
  lists.push_back(found);
  return found;
}
