// Turns the paths named on the command line into the entries of a new archive.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/lib/archive/ArchiveWriter.h"

struct ScanItem {
  std::filesystem::path source;  // where the data is read from
  EntryInfo entry;
};

struct ScanResult {
  std::vector<ScanItem> items;
  uint64_t totalBytes = 0;
  std::vector<std::string> warnings;  // things left out (links, devices)
  std::string error;                  // set when a path cannot be read: nothing is written then
  bool collision = false;             // the error is two sources under one stored name
  bool renamed = false;               // a name was stored in a form other than its own (warned)
};

// Walks each path below `base` (names are stored relative to it, as given). A folder's entry
// comes after everything inside it, so that extraction sets its time and attributes last, when
// no file created inside can change the time or be refused by a read-only folder. Paths in
// `exclude` (the archive being written) are left out.
ScanResult ScanPaths(const std::filesystem::path& base, const std::vector<std::string>& paths,
                     const std::vector<std::filesystem::path>& exclude);

// The stored form of a relative path: lexically normalised, without a root or leading "..",
// folders separated by '\'. Empty for the base folder itself. A POSIX name that is not UTF-8 is
// read as HostNameToWide reads it (`reread` tells).
std::u16string StoredName(const std::filesystem::path& relative, bool* reread = nullptr);

// A file's modification time as the archive keeps it (local time of this system).
LocalTime ModificationTimeOf(std::filesystem::file_time_type t);
