// How many threads a run gets: the cores this process may run on.
#pragma once

namespace common {

// The number of cores this process may run on (its CPU affinity, which
// taskset, cgroup cpusets and SLURM set), at least 1.
[[nodiscard]] int AvailableCores();

// The thread count of an option value: 0 means every core the process may
// run on; any count is at least 1 and at most 256.
[[nodiscard]] int ResolveThreads(int requested);

// Of a run's `threads` threads, how many decompress a BGZF, BAM or CRAM
// input (htslib's pool) while the others work on what it gives: three in
// five, which matches inflating against walking and counting reads; none
// for one thread.
[[nodiscard]] int DecompressionThreads(int threads);

// The same for a BAM whose workers decode its records from their bytes as
// well, so that the reading thread only cuts them out: three in four, with
// two workers left from five threads on.
[[nodiscard]] int DecompressionThreadsBesideDecoding(int threads);

}  // namespace common
