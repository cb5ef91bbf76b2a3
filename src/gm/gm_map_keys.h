#pragma once

#include <vector>

// The keys of a map, in the map's order.
template <class Map>
std::vector<typename Map::key_type> gm_map_keys(const Map& map) {
  std::vector<typename Map::key_type> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}
