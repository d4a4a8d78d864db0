// Turns the paths named on the command line into the entries of a new archive.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Selection.h"
#include "tools/lib/archive/ArchiveWriter.h"

struct ScanItem {
  std::filesystem::path source;  // where the data is read from
  EntryInfo entry;
};

struct ScanResult {
  std::vector<ScanItem> items;
  uint64_t totalBytes = 0;
  std::vector<std::string> warnings;  // things left out (links, devices), names changed
  std::string error;                  // set when a path cannot be read: nothing is written then
  // Pairs of sources that would be stored under one name, or under names that differ only in
  // case, each as one line; the scan goes on to find all of them, and nothing is written.
  std::vector<std::string> clashes;
  bool renamed = false;               // a name was stored in a form other than its own (warned)
  int skipped = 0;                    // inputs left out with a warning (links, devices, loops)
};

struct ScanOptions {
  // Files left out by identity: the archive being written.
  std::vector<std::filesystem::path> skipFiles;
  // Stored names left out (--exclude); a folder left out takes everything in it along.
  const ExcludeList* exclude = nullptr;
  // Symbolic links are followed and what they point to is stored under the link's name;
  // otherwise each is skipped with a warning.
  bool dereference = false;
};

// Walks each path below `base` (names are stored relative to it, as given). A folder's entry
// comes after everything inside it, so that extraction sets its time and attributes last, when
// no file created inside can change the time or be refused by a read-only folder.
ScanResult ScanPaths(const std::filesystem::path& base, const std::vector<std::string>& paths,
                     const ScanOptions& options);

// The stored form of a relative path: lexically normalised, without a root or leading "..",
// folders separated by '\'. Empty for the base folder itself. A POSIX name that is not UTF-8 is
// read as HostNameToWide reads it (`reread` tells).
std::u16string StoredName(const std::filesystem::path& relative, bool* reread = nullptr);

// A file's modification time as the archive keeps it (local time of this system).
LocalTime ModificationTimeOf(std::filesystem::file_time_type t);
