// Large zeroed arrays straight from the system, for the count stores.
#include "common/StoreMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "common/OnThreads.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace common {

namespace {
// Below this, the heap: a FASTA of many short records would otherwise take
// a mapping each, and the system allows only so many.
constexpr size_t kMappedStore = size_t{2} << 20;

#if defined(__linux__)
size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}
size_t RoundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }
#endif
}  // namespace

// Ordinary pages, not transparent huge pages: on a virtual machine that
// hands freed memory back to its host, a fresh huge page comes from memory
// the host must fault in again, 5.4 ms per 2 MB at first touch against
// 1.0 ms in ordinary pages. On the deep bacterial sample, run after a pause
// as a user runs it, huge pages made one thread 13% slower (4.58 s against
// 4.04 s), eight threads 41% slower (1.72 s against 1.22 s) and the sorted
// BAM 28% slower (6.29 s against 4.93 s); back to back, they gained 10% at
// eight threads only.
void* AllocateStore(size_t bytes) {
  if (bytes == 0) return nullptr;
#if defined(__linux__)
  if (bytes < kMappedStore) return std::calloc(bytes, 1);
  void* memory = mmap(nullptr, RoundUp(bytes, PageSize()), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
#else
  return std::calloc(bytes, 1);
#endif
}

void FreeStore(void* memory, size_t bytes) {
  if (memory == nullptr) return;
#if defined(__linux__)
  if (bytes < kMappedStore) {
    std::free(memory);
    return;
  }
  munmap(memory, RoundUp(bytes, PageSize()));
#else
  std::free(memory);
#endif
}

void TouchStore(void* memory, size_t bytes, int threads) {
  if (memory == nullptr) return;
#if defined(__linux__)
  const size_t step = PageSize();
#else
  const size_t step = 4096;
#endif
  // An atomic add of zero is a write that leaves the byte as it is (the
  // store may hold counts already): one fault a page, where reading the byte
  // and writing it back took two, the first mapping the zero page.
  auto* bytesOf = static_cast<unsigned char*>(memory);
  auto touch = [&](size_t from, size_t to) {
    for (size_t at = from; at < to; at += step)
      std::atomic_ref<unsigned char>(bytesOf[at]).fetch_add(0, std::memory_order_relaxed);
  };
  // The pages fault in parallel, 4 MB at least to a thread, so that many
  // small stores start no threads: 260 MB took 0.26 s on one thread, 0.03 s
  // on eight.
  const size_t pages = (bytes + step - 1) / step;
  const size_t parts =
      std::clamp<size_t>(static_cast<size_t>(threads), 1, std::max<size_t>(1, pages >> 10));
  const size_t perPart = (pages + parts - 1) / parts * step;
  RunOnThreads(static_cast<int>(parts), [&](int part) {
    const size_t from = static_cast<size_t>(part) * perPart;
    touch(from, std::min(bytes, from + perPart));
  });
}

void ReleaseStoreRange(void* memory, size_t bytes, size_t from, size_t to) {
#if defined(__linux__)
  if (memory == nullptr || bytes < kMappedStore) return;
  const size_t page = PageSize();
  const size_t begin = RoundUp(from, page);
  const size_t end = std::min(to, bytes) / page * page;
  // Pages the system refuses to take stay, to be freed with the store.
  if (end > begin)
    (void)madvise(static_cast<unsigned char*>(memory) + begin, end - begin, MADV_DONTNEED);
#else
  (void)memory, (void)bytes, (void)from, (void)to;
#endif
}

namespace {
std::atomic<bool> keepsUntilExit{false};
}  // namespace

void KeepMemoryUntilExit() { keepsUntilExit.store(true, std::memory_order_relaxed); }

void KeepObjectUntilExit(std::unique_ptr<KeptObject> kept) {
  if (!keepsUntilExit.load(std::memory_order_relaxed)) return;  // freed here
  // Never destroyed, and reachable to the end, so that no leak checker
  // counts what it holds as lost.
  static std::mutex lock;
  static auto* objects = new std::vector<std::unique_ptr<KeptObject>>;
  std::lock_guard<std::mutex> guard(lock);
  objects->push_back(std::move(kept));
}

}  // namespace common
