// The installer module that --sfx puts in front of an archive: found for "--sfx default", and
// checked, so that an archive behind anything else (a text file, a 64-bit program, a DLL, some
// other program) is refused before it is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The --sfx value that names the module installed with qorpack.
inline constexpr const char kDefaultModuleName[] = "default";

// Where "--sfx default" finds the module: SHARE/qorsfx/qorsfx.exe under the prefix qorpack runs
// from (its folder's parent), or, for a qorpack run from its build folder, the module that build
// tree makes. Empty with `error` set when neither is there.
std::string DefaultModulePath(std::string& error);

// False with the reason when `image` is not a 32-bit x86 Windows program holding the module's
// message texts.
bool CheckSfxModule(const std::vector<uint8_t>& image, std::string& error);
