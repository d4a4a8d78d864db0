// One extraction pass over the archives of the settings: every file entry is selected or not,
// named, created, decoded through the packed stream and checked against its CRC. Output names
// are joined to the settings' destination root (the process's current folder when it is empty).
#pragma once

#include <cstddef>
#include <cstdint>

#include "extract/EntryData.h"
#include "extract/ExtractSettings.h"
#include "extract/PackedStream.h"
#include "platform/Types.h"
#include "report/RunState.h"
#include "unpack/LzDecoder.h"

class ArchiveReader;
class DiskFile;
struct EntryHeader;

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
  // The steps of extractEntry, in order.
  bool continueSplitEntry(ArchiveReader& reader);
  bool passOtherBlock(const ExtractSettings& settings, ArchiveReader& reader);
  bool extractFileEntry(ExtractSettings& settings, ArchiveReader& reader);
  bool selectEntry(ExtractSettings& settings, EntryHeader& entry, bool* equal);
  bool startsInUnwalkedVolume(const EntryHeader& entry) const;
  void nameForMessages();
  bool askedAgainForPassword(ArchiveReader& reader, DiskFile& out, bool writing, int64_t dataStart);
  void positionAtData(ArchiveReader& reader);
  bool havePasswordFor(const EntryHeader& entry);
  bool hasOutputName(const EntryHeader& entry);
  bool composeOutputName(const ExtractSettings& settings);
  // With the settings' replaceControlChars: the entry's part of the output name without them.
  void replaceControlChars(const ExtractSettings& settings);
  // A folder of destName below the destination is a link (reported): nothing is written there.
  bool crossesLinkedFolder(const ExtractSettings& settings);
  bool methodSupported(const EntryHeader& entry);
  void extractFolder(ArchiveReader& reader, EntryAction action);
  // Decides what is done with the entry's data (`wanted`: its own output is to be made) and does
  // it; returns what was done.
  EntryAction extractFileData(const ExtractSettings& settings, ArchiveReader& reader, bool wanted);
  // The one decision for a file entry; for Write the output is open in `out`.
  EntryAction chooseAction(const ExtractSettings& settings, ArchiveReader& reader, bool wanted,
                           DiskFile& out);
  bool openOutputFile(DiskFile& out, const EntryHeader& entry, bool* kept);
  bool preallocationFits(ArchiveReader& reader);
  bool decodeToOutput(ArchiveReader& reader, DiskFile& out, EntryAction action);
  // Reports data that are not sound; true when they are.
  bool acceptData(const ArchiveReader& reader, const EntryDataResult& result);
  void finishOutputFile(ArchiveReader& reader, DiskFile& out);

  bool besideTemporary = false;  // the settings' writeBesideTemporary, for this run

  WideChar* destWide() { return destWideName[0] ? destWideName : nullptr; }
  // The output name without the destination root (where a rename left the root in place).
  char* relativeDestName();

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
  size_t destRootLength = 0;  // characters of destName taken by the root and its separator
  size_t destWideRootLength = 0;  // the same in destWideName
  // The current entry's name made safe for output, in the code page of narrow file names.
  char entryName[kNameBufferSize] = {};
  WideChar entryWideName[kNameBufferSize] = {};
  bool entryHasWideName = false;
  // The same name as messages show it (UTF-8, as every log line): entryName itself when that is
  // plain ASCII, else shownNameBuffer.
  const char* shownName = entryName;
  int dataPasswordTries = 0;  // prompts for a wrong entry password so far
  bool passwordGivenUp = false;
  char shownNameBuffer[3 * kNameBufferSize] = {};
};
