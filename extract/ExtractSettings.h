// What one extraction run works from: the archives, the masks that select entries, the password.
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

  ExtractSettings() = default;
  ExtractSettings(const ExtractSettings&) = delete;
  ExtractSettings& operator=(const ExtractSettings&) = delete;
  ~ExtractSettings();

  void addArchiveName(const char* narrow, const WideChar* wide = nullptr) {
    archiveNames.add(narrow, wide);
  }
  bool nextArchiveName(char* narrow, WideChar* wide, size_t capacity) {
    return archiveNames.next(narrow, wide, capacity);
  }
  // Number (from 1) of the first mask that selects the entry, 0 when none. `equal` tells whether
  // the name equals that mask outright, which lets the run stop once every exact name was found.
  int matchEntry(const EntryHeader& entry, bool* equal);
};
