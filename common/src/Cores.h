// How many threads a run gets: the cores this process may run on.
#pragma once

// The number of cores this process may run on (its CPU affinity, which
// taskset, cgroup cpusets and SLURM set), at least 1.
int AvailableCores();

// The thread count of an option value: 0 means every core the process may
// run on; any count is at least 1 and at most 256.
int ResolveThreads(int requested);
