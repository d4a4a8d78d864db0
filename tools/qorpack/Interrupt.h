// Ctrl-C, SIGTERM and a closed terminal while create runs: the signal only sets a flag, which the
// readers and the write loop look at, so that the partial archive is removed on the way out.
#pragma once

// Installs the handlers for the rest of the process.
void StopOnSignals();
// True once one of those signals arrived.
bool Interrupted();
