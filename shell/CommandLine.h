// The command line of the module: the silent switch and the tail handed to setup programs.
#pragma once

#include "platform/Types.h"

struct CommandLineInfo {
  char setupSwitches[kNameBufferSize];  // the tail from the first space or slash, whole
  bool silent;                          // "-s" or "/s" outside quotes
};

// Pure. A tail longer than 1023 characters is cut for setupSwitches; the silent switch is
// searched in the whole tail.
void ParseCommandLine(const char* line, CommandLineInfo* out);

class ExitStatus;
// The last step of the run: a cancellation with nothing recorded becomes a user break. Returns
// the process exit code.
int FinalExitCode(ExitStatus& status, int cancelState);
