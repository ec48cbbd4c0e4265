#pragma once

// The processors this process may run on: those of its CPU affinity (what taskset, a Slurm
// allocation, a container's cpuset or `docker --cpuset-cpus` leave it), not every processor
// of the machine. A worker pool sized by the machine's count on a node where only two of its
// cores are ours runs many threads on two cores and spends its time switching between them.
// Always at least 1; when the affinity cannot be read, the machine's count.
unsigned UsableCores();
