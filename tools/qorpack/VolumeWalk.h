// Walks over block headers only, for what the extraction itself does not tell: which volume of
// a set a file is, and whether the archive ends with its end block.
#pragma once

#include <cstdint>
#include <string>

#include "ArchivePath.h"
#include "Options.h"
#include "Selection.h"

// The volume of a set that `archive` names. When it is a later one and the first volume's name
// can be derived and that file is there, `archive` becomes the first volume and `note` says so;
// when it cannot be found, false with `error` naming the first volume it looked for.
bool StartAtFirstVolume(ArchivePath& archive, const Options& o, std::string& note, std::string& error);

// Whether the last volume of the archive ends with an end block (false when the archive was cut
// at an entry boundary, which a reader cannot tell from a complete archive otherwise).
// `entries` counts the file entries met (parts of one split file count once).
bool EndsWithEndBlock(const ArchivePath& archive, const Options& o, uint64_t* entries = nullptr);

// Marks the members of `selection` that some entry of the archive matches, the entry's name
// converted as extraction converts it. `password` (may be empty) opens encrypted headers.
void MatchMembers(const ArchivePath& archive, const char* password, MemberSelection& selection);

// What `list` and `test` print when it does not.
inline constexpr const char kNoEndBlockWarning[] = "no end-of-archive block: the archive may be truncated";
