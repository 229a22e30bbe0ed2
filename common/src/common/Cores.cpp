// Counting the cores this process may run on.
#include "common/Cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace common {

int AvailableCores() {
  // The affinity mask, not the machine's core count: under taskset or a
  // batch system's cpuset the process gets only some of the cores, and
  // more threads than those only wait for each other.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

int DecompressionThreads(int threads) {
  // At eight threads, five inflate and three work: with two in five, the
  // three inflating threads were busy 86% of the run and the five workers
  // 30%. Phage 4x sorted BAM 0.21 s -> 0.17 s, its bgzip SAM 0.27 s ->
  // 0.19 s, deep bacterial sorted BAM 1.14 s -> 0.97 s.
  return threads <= 1 ? 0 : std::max(1, (3 * threads + 2) / 5);
}

int DecompressionThreadsBesideDecoding(int threads) {
  // Phage 4x sorted BAM, median of nine: at eight threads 0.101 s with five
  // inflating threads and 0.086 s with six; 0.106 s at seven with five, and
  // 0.065 s at twelve with nine. Fewer than two workers do worse, which
  // leaves four threads and fewer as they are.
  if (threads <= 4) return DecompressionThreads(threads);
  return threads - std::max(2, threads / 4);
}

int ResolveThreads(int requested) {
  if (requested > 0) return requested < 256 ? requested : 256;
  if (requested == 0) return AvailableCores() < 256 ? AvailableCores() : 256;
  return 1;
}

}  // namespace common
