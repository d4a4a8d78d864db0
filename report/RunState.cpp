/*
 * Holds the process's one gRun, zeroed by static storage.
 */
#include "report/RunState.h"

RunState gRun;
