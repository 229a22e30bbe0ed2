// Large zeroed arrays straight from the system, for the count stores.
#include "common/StoreMemory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>

namespace common {

#endif

namespace {
constexpr size_t kHugePage = size_t{2} << 20;

#if defined(__linux__)
size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}
size_t RoundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }
#endif
}  // namespace

void* AllocateStore(size_t bytes) {
  if (bytes == 0) return nullptr;
#if defined(__linux__)
  // Below a huge page, the heap: a FASTA of many short records would
  // otherwise take a mapping each, and the system allows only so many.
  if (bytes < kHugePage) return std::calloc(bytes, 1);
  const size_t length = RoundUp(bytes, PageSize());
  // Mapped 2 MB larger, then trimmed to a 2 MB boundary at the start.
  const size_t mapped = length + kHugePage;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = RoundUp(start, kHugePage);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = aligned + length;
  if (start + mapped > end) munmap(reinterpret_cast<void*>(end), start + mapped - end);
  void* memory = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  madvise(memory, length, MADV_HUGEPAGE);  // advice only: without it, ordinary pages
#endif
  return memory;
#else
  return std::calloc(bytes, 1);
#endif
}

void FreeStore(void* memory, size_t bytes) {
  if (memory == nullptr) return;
#if defined(__linux__)
  if (bytes < kHugePage) {
    std::free(memory);
    return;
  }
  munmap(memory, RoundUp(bytes, PageSize()));
#else
  std::free(memory);
#endif
}

void TouchStore(void* memory, size_t bytes) {
  if (memory == nullptr) return;
#if defined(__linux__)
  const size_t step = PageSize();
#else
  const size_t step = 4096;
#endif
  // Each byte written back as it is: the store may hold counts already.
  volatile unsigned char* bytesOf = static_cast<unsigned char*>(memory);
  for (size_t at = 0; at < bytes; at += step) bytesOf[at] = bytesOf[at];
}

}  // namespace common
