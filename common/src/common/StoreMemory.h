// Large zeroed arrays straight from the system, for the count stores.
#pragma once
#include <cstddef>
#include <memory>
#include <utility>

namespace common {

// Zeroed memory of `bytes`, or nullptr when the system has none. On Linux
// a large store is an anonymous mapping of its own: pages no one writes
// take no memory, and freeing it gives the memory back at once.
void* AllocateStore(size_t bytes);
// Frees what AllocateStore gave for the same `bytes`.
void FreeStore(void* memory, size_t bytes);
// Writes every page of a store once, on `threads` threads, before several
// threads share it: their first writes would otherwise be copy-on-write
// faults from the shared zero page, each of which stops every core to flush
// its TLB.
void TouchStore(void* memory, size_t bytes, int threads);
// Hands the pages that lie wholly inside bytes [from, to) of a store of
// `bytes` back to the system, once nothing reads them again: they read as
// zero after. A store small enough to come from the heap keeps its pages.
void ReleaseStoreRange(void* memory, size_t bytes, size_t from, size_t to);

// Memory a program is done with, handed back to the system when the
// process ends rather than now. The workers' mappings, freed while the
// process runs after their threads have run, cost far more than the same
// pages cost at the end of the process (phage 4x at eight threads: the
// workers' stores, sums and blocks freed after the merge took 5 ms of a
// 60 ms run, and next to nothing at the end). Only a program keeps
// anything, from KeepMemoryUntilExit on; before (in tests, say) the object
// is freed at once, as it would be without this.
void KeepMemoryUntilExit();

struct KeptObject {
  virtual ~KeptObject() = default;
};
// Keeps `kept` until the process ends, or frees it now (see above).
void KeepObjectUntilExit(std::unique_ptr<KeptObject> kept);

// Moves `object` out (leaving it empty) and keeps it until the process
// ends, or frees it now.
template <typename T>
void KeepUntilExit(T& object) {
  struct Holder : KeptObject {
    explicit Holder(T& held) : Held(std::move(held)) {}
    T Held;
  };
  KeepObjectUntilExit(std::make_unique<Holder>(object));
}

}  // namespace common
