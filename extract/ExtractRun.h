// One extraction pass over the archives of the settings: every file entry is selected or not,
// named, created, decoded through the packed stream and checked against its CRC. Output names
// are relative to the process's current folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extract/ExtractSettings.h"
#include "extract/PackedStream.h"
#include "platform/Types.h"
#include "report/RunState.h"
#include "unpack/LzDecoder.h"

class ArchiveReader;

class ExtractRun {
public:
  // Builds the stream and the decoder (its window is allocated once for the whole run, so that
  // solid entries continue the previous entry's state).
  ExtractRun();
  ~ExtractRun();  // wipes the password
  ExtractRun(const ExtractRun&) = delete;
  ExtractRun& operator=(const ExtractRun&) = delete;

  // Every archive of the settings. Exit status 1 when nothing at all was extracted.
  void run(ExtractSettings& settings);
  void extractArchive(ExtractSettings& settings, const char* name, const WideChar* wideName);
  // Handles the block just read; false ends the archive.
  bool extractEntry(ExtractSettings& settings, ArchiveReader& reader, size_t headerSize);

  int extractedCount = 0;  // folders and files created
  int entryCount = 0;      // entries whose data was processed, solid skipping included
  int matchedCount = 0;
  bool passwordCancelled = false;

private:
  bool extractFolder(ArchiveReader& reader, bool extract, bool skipSolid, bool testOnly);

  PackedStream stream;
  LzDecoder decoder;
  bool allMatchesExact = true;
  bool previousExtracted = false;
  bool signatureSeen = false;
  char archiveName[kNameBufferSize] = {};
  WideChar archiveWideName[kNameBufferSize] = {};
  char password[kPasswordBufferSize] = {};
  char destName[kNameBufferSize] = {};
  WideChar destWideName[kNameBufferSize] = {};
};
