// Which memory a frame of the headline scene touches, by allocation site: run under valgrind's
// lackey (see run.sh). Records every heap block made while the scene and its characters are
// built (address, size, which character's creation made it, a short backtrace), writes them with
// the process's mappings to the file named by the first argument, then runs the profiled frames,
// each begun by a store to g_frameMarker so that the trace filter can cut the trace into frames.
#include <execinfo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "bench_character_crowd.h"

namespace {

struct Block {
  void* address;
  std::size_t size;
  int owner;  // 0 the scene and its assets, c + 1 character c, -1 the warm-up frames
  int depth;
  void* frames[6];
};

Block* g_blocks = nullptr;
std::size_t g_count = 0, g_capacity = 0;
int g_owner = 0;
bool g_recording = false, g_inside = false;

void record(void* address, std::size_t size) {
  if (!g_recording || g_inside || !address) return;
  g_inside = true;  // backtrace may allocate
  if (g_count == g_capacity) {
    g_capacity = g_capacity ? g_capacity * 2 : 1 << 16;
    g_blocks = static_cast<Block*>(std::realloc(g_blocks, g_capacity * sizeof(Block)));
    if (!g_blocks) std::abort();
  }
  Block& block = g_blocks[g_count++];
  block.address = address;
  block.size = size;
  block.owner = g_owner;
  void* frames[10];
  const int depth = backtrace(frames, 10);
  block.depth = 0;
  for (int i = 2; i < depth && block.depth < 6; i++) block.frames[block.depth++] = frames[i];
  g_inside = false;
}

void* allocate(std::size_t size) {
  void* address = std::malloc(size ? size : 1);
  if (!address) throw std::bad_alloc();
  record(address, size);
  return address;
}

// Joints and other over-aligned types come through the aligned forms; unrecorded they would
// show as "other" instead of under their character.
void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  const std::size_t align = static_cast<std::size_t>(alignment);
  void* address = std::aligned_alloc(align, (size + align - 1) / align * align);
  if (!address) throw std::bad_alloc();
  record(address, size);
  return address;
}

void writeBlocks(const char* path) {
  FILE* out = std::fopen(path, "w");
  if (!out) std::abort();
  for (std::size_t i = 0; i < g_count; i++) {
    const Block& block = g_blocks[i];
    std::fprintf(out, "block %p %zu %d", block.address, block.size, block.owner);
    for (int k = 0; k < block.depth; k++) std::fprintf(out, " %p", block.frames[k]);
    std::fprintf(out, "\n");
  }
  if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, maps)) std::fprintf(out, "map %s", line);
    std::fclose(maps);
  }
  std::fclose(out);
}

}  // namespace

// Its address is the trace filter's frame mark (the program is linked without PIE).
volatile std::uint64_t g_frameMarker = 0;

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

__attribute__((noinline)) void profiledFrames(CharacterCrowd& crowd, int frames) {
  for (int i = 0; i < frames; i++) {
    g_frameMarker = 1;
    crowd.frame();
  }
  g_frameMarker = 2;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <blocks file> [characters] [frames]\n", argv[0]);
    return 2;
  }
  const int characters = argc > 2 ? std::atoi(argv[2]) : 2;
  const int frames = argc > 3 ? std::atoi(argv[3]) : 3;
  {
    void* warm[2];
    backtrace(warm, 2);  // loads the unwinder before recording starts
  }
  g_recording = true;
  CharacterCrowd crowd;
  for (int c = 0; c < characters; c++) {
    g_owner = c + 1;
    crowd.addCharacters(c, 1);
  }
  g_owner = -1;
  for (int i = 0; i < 60; i++) crowd.frame();
  g_recording = false;
  writeBlocks(argv[1]);
  profiledFrames(crowd, frames);
  return 0;
}
