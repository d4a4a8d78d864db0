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
// the process. With `besideTemporary` the file is created under a temporary name in the same
// folder (TemporaryNameBeside) and an existing file is left in place, to be replaced by
// CommitTemporary once the new one is complete.
bool createOutputFile(DiskFile* file, char* name, WideChar* wideName, bool* userRejected,
                      uint64_t unpackedSize, uint32_t dosTime, bool besideTemporary = false);

// `name` (and `wideName`, may be null) with ".qorpack-P-N.part" appended, P the process's id and
// N `attempt`, so that two runs into one folder never pick the same name; when
// that does not fit, the same suffix alone in the name's folder. False when even that does not
// fit. `out`/`wideOut` hold kNameBufferSize characters.
bool TemporaryNameBeside(const char* name, const WideChar* wideName, uint32_t attempt, char* out,
                         WideChar* wideOut);

// Closes `file` (created by createOutputFile with besideTemporary) and gives it `name`,
// replacing what is there (a link is replaced, never followed). On failure the temporary file
// is deleted and the system's error is kept for the report.
bool CommitTemporary(DiskFile& file, const char* name, const WideChar* wideName);

// An output name that exists only as the 8.3 alias of a longer-named file would overwrite that
// unrelated file. Gives the other file a new alias; true when it did.
bool freeShortNameClash(const char* name, const WideChar* wideName);
