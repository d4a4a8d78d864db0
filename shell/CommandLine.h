// The command line of the module: the switches it reads for itself and the tail handed to setup
// programs.
//
// One scan over the tail (from the first space or slash after the program name) finds them all.
// Inside double quotes nothing is a switch. A switch starts a word: its "-" or "/" begins the
// tail or follows a space; the silent switch alone may also start at any "/" ("a/s" is silent):
//
//   -s /s           silent; the switch stays in the tail
//   -d<PATH>        the destination folder      } consumed: they never reach a setup program
//   /D=<PATH>                                   }
//   -p<PASSWORD>    the archive password        }
//   -log<FILE>      the log file                }
//   /LOG=<FILE>                                 }
//   -? /? -h        the list of switches
//
// Letters ignore case. A value runs to the next space outside double quotes; the quotes are
// dropped, so -d"C:\My App" and /D="C:\My App" both name C:\My App.
#pragma once

#include "platform/Types.h"
#include "report/RunState.h"

struct CommandLineInfo {
  // The tail from the first space or slash, without the consumed switches (each with the space
  // before it); empty when nothing but spaces is left.
  char setupSwitches[kNameBufferSize];
  // The tail as given, each password shown as "***": what the log may show of the command line.
  char shownSwitches[kNameBufferSize];
  char destination[kNameBufferSize];    // empty when not given
  char password[kPasswordBufferSize];  // empty when not given; the caller wipes it after use
  char logFile[kNameBufferSize];        // empty when not given
  bool silent;                          // "-s" or "/s"
  bool help;                            // "-?", "/?" or "-h"
  // A value did not fit its buffer: it is left empty rather than cut (a cut path names another
  // folder, a cut password is a wrong one).
  bool overlong;
};

// Pure. The tails are cut to 1023 characters; the switches are searched in the whole tail.
void ParseCommandLine(const char* line, CommandLineInfo* out);

class ExitStatus;
// The last step of the run: a cancellation with nothing recorded becomes a user break. Returns
// the process exit code.
int FinalExitCode(ExitStatus& status, int cancelState);
