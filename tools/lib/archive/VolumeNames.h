// File names of the volumes of a set, counted up the way a reader looks for them.
#pragma once

#include <string>

// The next volume's name after `name` (a path; only its last component changes). The extension
// scheme counts the extension (a.qor, a.q00, a.q01 …), the numbered scheme a number inside the
// name part (a.part1.qor, a.part2.qor …); "exe" and "sfx" extensions become "qor" first, as the
// first volume of an installer is an executable. The reader's rule (ArchiveReader::nextVolumeName)
// makes the name; empty when the name is too long for the reader to follow.
std::string NextVolumeName(const std::string& name, bool extensionScheme);

// The numbered scheme needs a number to count: a first name without one gets ".part1" before
// its extension. Other names are returned as they are.
std::string FirstNumberedVolumeName(const std::string& name);
