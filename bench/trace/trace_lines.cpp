// Reads a lackey memory trace on stdin and writes, for each frame (cut at stores to the marker
// address given as the first argument, hexadecimal), every 64-byte line the frame read or wrote:
// "<frame> <line address, hexadecimal> <1 read, 2 written, 3 both>".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <marker address> <output file>\n", argv[0]);
    return 2;
  }
  const std::uint64_t marker = std::strtoull(argv[1], nullptr, 16);
  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::unordered_map<std::uint64_t, int> lines;
  int frame = -1;
  auto flush = [&] {
    if (frame >= 0)
      for (const auto& entry : lines)
        std::fprintf(out, "%d %llx %d\n", frame, (unsigned long long)entry.first, entry.second);
    lines.clear();
  };
  char text[256];
  while (std::fgets(text, sizeof text, stdin)) {
    // Data accesses are " L addr,size", " S addr,size" and " M addr,size"; instructions start
    // with 'I'.
    if (text[0] != ' ' || std::strlen(text) < 4) continue;
    const char kind = text[1];
    const std::uint64_t address = std::strtoull(text + 3, nullptr, 16);
    const char* comma = std::strchr(text, ',');
    const int size = comma ? std::atoi(comma + 1) : 1;
    if (kind == 'S' && address == marker) {
      flush();
      frame++;
      continue;
    }
    if (frame < 0 || size <= 0) continue;
    const int flags = kind == 'L' ? 1 : kind == 'S' ? 2 : 3;
    for (std::uint64_t line = address >> 6; line <= (address + size - 1) >> 6; line++)
      lines[line] |= flags;
  }
  flush();
  std::fclose(out);
  return 0;
}
