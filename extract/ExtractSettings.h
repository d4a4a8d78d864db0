// What one extraction run works from: the archives, the masks that select entries, the password,
// the destination folder.
// The archive reader shares the password buffer: it decrypts with it and stores a password
// entered for encrypted headers back into it.
#pragma once

#include <cstddef>

#include "extract/NameList.h"
#include "platform/Types.h"
#include "report/RunState.h"

struct EntryHeader;

struct ExtractSettings {
  char password[kPasswordBufferSize] = {};
  NameList fileMasks;
  NameList archiveNames;
  bool restoreSecurity = false;
  // Decode and verify every selected entry without writing anything (qorpack's "test").
  bool testOnly = false;
  // Each file is written under a temporary name in its folder and gets its own name only once it
  // is complete and sound, replacing what the replace question let go only then: a run that is
  // killed (an installer ended from the task manager, a closed terminal, a power cut) never
  // leaves a file that looks whole, and the old file stays until the new one is. Off only for
  // tests of the in-place path.
  bool writeBesideTemporary = true;
  // Control characters (below 32, and 127) in output names become '_', with a warning: a system
  // that accepts them in names would otherwise create names that no terminal shows as they are.
  // The module leaves them to the file system, which refuses them.
  bool replaceControlChars = false;
  // The folder output names are joined to, as a narrow and an optional wide name; empty means
  // the current folder. Set through setDestinationRoot.
  char destinationRoot[kNameBufferSize] = {};
  WideChar destinationRootWide[kNameBufferSize] = {};

  ExtractSettings() = default;
  ExtractSettings(const ExtractSettings&) = delete;
  ExtractSettings& operator=(const ExtractSettings&) = delete;
  ~ExtractSettings();

  void addArchiveName(const char* narrow, const WideChar* wide = nullptr) {
    archiveNames.add(narrow, wide);
  }
  // False (and the root left empty) when a name does not fit its buffer.
  bool setDestinationRoot(const char* narrow, const WideChar* wide = nullptr);
  bool nextArchiveName(char* narrow, WideChar* wide, size_t capacity) {
    return archiveNames.next(narrow, wide, capacity);
  }
  // Number (from 1) of the first mask that selects the entry, 0 when none. `equal` tells whether
  // the name equals that mask outright, which lets the run stop once every exact name was found.
  int matchEntry(const EntryHeader& entry, bool* equal);
};
