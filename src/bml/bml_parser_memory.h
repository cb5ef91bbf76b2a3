#pragma once

#include <cstddef>

#include <xercesc/framework/MemoryManager.hpp>

#include "avatera_export.h"

namespace BML {

// The request parser's memory: the blocks a parse frees (its reader's buffers, the document's
// nodes) wait here for the next parse instead of going back to the heap, so a stream of blocks
// parses without allocating. What waits is bounded; beyond the bound, and for blocks larger
// than the largest kept size, the heap takes the memory back at once.
class AVATERA_API BmlParserMemory : public XERCES_CPP_NAMESPACE::MemoryManager {
 public:
  static constexpr std::size_t kLargestKept = std::size_t(1) << 20;
  static constexpr std::size_t kKeptBytes = std::size_t(2) << 20;

  BmlParserMemory() = default;
  BmlParserMemory(const BmlParserMemory&) = delete;
  BmlParserMemory& operator=(const BmlParserMemory&) = delete;
  ~BmlParserMemory() override;

  XERCES_CPP_NAMESPACE::MemoryManager* getExceptionMemoryManager() override;
  void* allocate(XMLSize_t size) override;
  void deallocate(void* p) override;

  // Bytes of blocks waiting for reuse.
  std::size_t keptBytes() const { return _keptBytes; }

 private:
  // Sizes up to 512 bytes in steps of 16, then powers of two up to kLargestKept.
  static constexpr int kSmallClasses = 32;
  static constexpr int kClasses = kSmallClasses + 11;
  static int classOf(std::size_t size);
  static std::size_t classSize(int sizeClass);

  struct Free {
    Free* next;
  };
  Free* _free[kClasses] = {};
  std::size_t _keptBytes = 0;
};

}  // namespace BML
