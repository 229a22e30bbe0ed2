// Large zeroed arrays straight from the system, for the count stores.
#pragma once
#include <cstddef>

namespace common {

// Zeroed memory of `bytes`, or nullptr when the system has none. On Linux
// it is an anonymous mapping aligned to 2 MB and marked for transparent huge
// pages (where the kernel has them): a store that every read writes at a
// random place then takes one TLB entry per 2 MB instead of 512. Pages no
// one writes take no memory.
void* AllocateStore(size_t bytes);
// Frees what AllocateStore gave for the same `bytes`.
void FreeStore(void* memory, size_t bytes);
// Writes every page of a store once, before several threads share it: their
// first writes would otherwise be copy-on-write faults from the shared zero
// page, each of which stops every core to flush its TLB.
void TouchStore(void* memory, size_t bytes);

}  // namespace common
