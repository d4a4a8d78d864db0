// An installer script read at build time as the module will read it at run time, so that a
// mistake the module would pass over in silence (a misspelt command, "Path =", a block without
// its end, a value it does not know) is said with its line before the installer is shipped.
#pragma once

#include <string>
#include <vector>

struct ScriptProblem {
  int line;  // from 1
  std::string message;
};

// The problems of `text` (the script as stored, in UTF-8), in line order.
std::vector<ScriptProblem> CheckScript(const std::string& text);
