// How many processors qorpack may keep busy: the default number of jobs.
#pragma once

// The processors this process may run on (its affinity mask: taskset, a container's CPU set, a
// job object on Windows), not the machine's count; at least 1.
int UsableProcessors();
