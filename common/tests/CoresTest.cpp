// Tests of the core count that "-t 0" uses.
#include <gtest/gtest.h>
#include <sched.h>

#include "common/Cores.h"

TEST(AvailableCores, FollowsTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(common::AvailableCores(), CPU_COUNT(&all));
  // One core allowed, as under "taskset -c N" or a one-core batch job.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(common::AvailableCores(), 1);
  EXPECT_EQ(common::ResolveThreads(0), 1);
  EXPECT_EQ(common::ResolveThreads(3), 3);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(common::ResolveThreads(5000), 256);
}

// However the threads are split, decompression and the workers together use
// the count given, with a worker left (two from five threads on, where the
// workers decode the records too), and one thread decompresses nothing.
TEST(Cores, DecompressionLeavesWorkers) {
  EXPECT_EQ(common::DecompressionThreads(1), 0);
  EXPECT_EQ(common::DecompressionThreadsBesideDecoding(1), 0);
  for (int threads = 2; threads <= 256; ++threads) {
    SCOPED_TRACE(threads);
    const int shared = common::DecompressionThreads(threads);
    const int beside = common::DecompressionThreadsBesideDecoding(threads);
    EXPECT_GE(shared, 1);
    EXPECT_LE(shared, threads - 1);
    EXPECT_GE(beside, shared);
    EXPECT_LE(beside, threads - (threads >= 5 ? 2 : 1));
  }
}
