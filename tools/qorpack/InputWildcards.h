// Input names with wildcards. A POSIX shell expands them before qorpack starts; the Windows
// console hands them over as typed, so qorpack.exe expands them itself, as archivers on
// Windows do.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Replaces each path whose last part holds '*' or '?' by the names in its folder (relative to
// `base` when the path is relative) that the mask matches, without case, in name order; a path
// without wildcards stays as it is. The file `archive` (being written) is not taken by a mask.
// False with `error` when a mask matches nothing, as a missing input is an error too.
bool ExpandInputWildcards(const std::filesystem::path& base, const std::filesystem::path& archive,
                          std::vector<std::string>& paths, std::string& error);
