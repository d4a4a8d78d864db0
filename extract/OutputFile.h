// Where an output name meets the file system: existing files, the replace question, missing
// folders.
#pragma once

#include <cstdint>

#include "platform/Types.h"

class DiskFile;

// Creates `file` under `name` (kNameBufferSize bytes, changed by a rename) and `wideName` (may be
// null; cleared by a rename). Without a file object only frees the name: an existing file of that
// name is deleted. Returns false when the file could not be created, and then `*userRejected`
// tells whether the user chose to keep the existing file. Cancel in the replace question ends
// the process.
bool createOutputFile(DiskFile* file, char* name, WideChar* wideName, bool* userRejected,
                      uint64_t unpackedSize, uint32_t dosTime);

// An output name that exists only as the 8.3 alias of a longer-named file would overwrite that
// unrelated file. Gives the other file a new alias; true when it did.
bool freeShortNameClash(const char* name, const WideChar* wideName);
