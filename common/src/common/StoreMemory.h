// Large zeroed arrays straight from the system, for the count stores.
#pragma once
#include <cstddef>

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

}  // namespace common
