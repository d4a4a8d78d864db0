// qorpack's side of NTFS security descriptors and named streams: reading them for create (on
// Windows only), showing them in list, telling what extract left out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Options.h"
#include "tools/lib/archive/ArchiveWriter.h"

// False with a message when the options ask for what this system cannot read.
bool NtfsOptionsUsable(const Options& options, std::string& error);

// Adds the service entries of `source` (the entry just added): its named streams, then its
// security descriptor, which comes last so that a descriptor that takes away write access is
// set after the streams are written. What cannot be read is skipped with a line in `warnings`.
// False when the writer failed.
bool AddNtfsData(ArchiveWriter& writer, const std::filesystem::path& source, const Options& options,
                 std::vector<std::string>& warnings);

// The service entries of one listed entry.
struct NtfsMarks {
  bool security = false;
  uint32_t securitySize = 0;
  std::vector<std::pair<std::string, uint64_t>> streams;  // name (UTF-8, printable), size

  bool any() const { return security || !streams.empty(); }
  // "  [security, 2 streams]", or the lines of --verbose.
  std::string text(bool verbose) const;
};
// Takes a service entry met after a listed entry into its marks. `headerData` holds a stream's
// name as UTF-16LE.
void NoteServiceEntry(NtfsMarks& marks, const char* name, const uint8_t* headerData,
                      size_t headerSize, uint64_t size);

// Extract's line about what this system could not restore ("" when nothing was skipped).
std::string SkippedNtfsNote(int skipped);
