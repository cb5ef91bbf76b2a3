/*
 * Serves the parser from free lists, one per size class, and turns to malloc when the list is
 * empty or the size too large. A header before each block records its class, since deallocate is
 * not told a size. _keptBytes must change together with the lists. There is no locking, so one
 * thread at a time may use an instance.
 */
#include "bml/bml_parser_memory.h"

#include <cstdlib>

#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

namespace BML {

namespace {

// Every block starts with its size class, padded so that what follows keeps the heap's
// alignment.
union Header {
  int sizeClass;
  std::max_align_t align;
};

constexpr int kUnkept = -1;

}  // namespace

BmlParserMemory::~BmlParserMemory() {
  for (Free*& list : _free) {
    while (list) {
      Free* next = list->next;
      std::free(reinterpret_cast<Header*>(list) - 1);
      list = next;
    }
  }
}

XERCES_CPP_NAMESPACE::MemoryManager* BmlParserMemory::getExceptionMemoryManager() {
  return XERCES_CPP_NAMESPACE::XMLPlatformUtils::fgMemoryManager;
}

// Size 40 gives class 2, whose blocks hold 48 bytes; 600 gives class 32, whose blocks hold 1024.
int BmlParserMemory::classOf(std::size_t size) {
  if (size <= 16 * std::size_t(kSmallClasses)) return size == 0 ? 0 : int((size - 1) / 16);
  if (size > kLargestKept) return kUnkept;
  int sizeClass = kSmallClasses;
  std::size_t bound = 1024;
  while (bound < size) {
    bound *= 2;
    sizeClass++;
  }
  return sizeClass;
}

std::size_t BmlParserMemory::classSize(int sizeClass) {
  if (sizeClass < kSmallClasses) return 16 * std::size_t(sizeClass + 1);
  return std::size_t(1024) << (sizeClass - kSmallClasses);
}

void* BmlParserMemory::allocate(XMLSize_t size) {
  const int sizeClass = classOf(size);
  if (sizeClass != kUnkept && _free[sizeClass]) {
    Free* block = _free[sizeClass];
    _free[sizeClass] = block->next;
    _keptBytes -= classSize(sizeClass);
    return block;
  }
  const std::size_t payload = sizeClass == kUnkept ? size : classSize(sizeClass);
  // The comparison keeps the sum with the header from wrapping round to a small allocation.
  void* raw = payload <= SIZE_MAX - sizeof(Header) ? std::malloc(sizeof(Header) + payload)
                                                   : nullptr;
  if (!raw) throw XERCES_CPP_NAMESPACE::OutOfMemoryException();
  auto* header = static_cast<Header*>(raw);
  header->sizeClass = sizeClass;
  return header + 1;
}

void BmlParserMemory::deallocate(void* p) {
  if (!p) return;
  Header* header = static_cast<Header*>(p) - 1;
  const int sizeClass = header->sizeClass;
  if (sizeClass == kUnkept || _keptBytes + classSize(sizeClass) > kKeptBytes) {
    std::free(header);
    return;
  }
  // The list link overwrites the start of the freed payload, so even the smallest class must have
  // room for a pointer.
  auto* block = static_cast<Free*>(p);
  block->next = _free[sizeClass];
  _free[sizeClass] = block;
  _keptBytes += classSize(sizeClass);
}

}  // namespace BML
