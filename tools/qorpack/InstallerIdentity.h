// What the installer's module declares about it (execution level, icon, version strings), from
// the command line and, for the level, the script's destination.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Options.h"
#include "tools/lib/pe/ModuleIdentity.h"

// The level an installer needs when the command line names none: administrator rights when the
// script installs below the program files folder (a Path that is neither ".\"-relative nor
// absolute, or one that starts there), the user's own otherwise (TempMode, no Path, a folder
// elsewhere). `reason` says why, for the builder. `script` is the script file as given.
ExecutionLevel DefaultExecutionLevel(const std::vector<uint8_t>& script, std::string& reason);

// With --sfx: rewrites the resources of `module` (the module file's bytes) for the options and
// says on standard output which level it chose (unless quiet). A module that is no Windows
// executable is left as it is when no option asks for a change. Returns an exit code with
// `error` set, or kExitSuccess. Without --sfx the options are refused.
int PrepareInstallerModule(const Options& o, std::vector<uint8_t>& module, std::string& error);
