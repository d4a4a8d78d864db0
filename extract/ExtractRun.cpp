#include "extract/ExtractRun.h"

#include <cstring>

#include "archive/ArchiveReader.h"
#include "crypt/Crc32.h"
#include "file/DiskFile.h"
#include "extract/EntryData.h"
#include "extract/Extraction.h"
#include "extract/OutputFile.h"
#include "extract/ServiceEntry.h"
#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/OsFile.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "report/ExitStatus.h"
#include "report/Hooks.h"
#include "report/Texts.h"
#include "report/Wipe.h"

namespace {

// Preallocation is skipped for entries whose claimed size is out of proportion with their packed
// data (a stored entry's is its packed size).
constexpr uint64_t kMaxExpansion = 2048;
constexpr uint64_t kLargeEntry = 100000000;

}  // namespace

ExtractRun::ExtractRun() : decoder(stream) {
  stream.init();
  decoder.PrepareWindow();
}

ExtractRun::~ExtractRun() { SecureWipe(password, sizeof password); }

void ExtractRun::run(ExtractSettings& settings) {
  passwordCancelled = false;
  besideTemporary = settings.writeBesideTemporary && !settings.testOnly;
  settings.archiveNames.rewind();
  char name[kNameBufferSize];
  WideChar wide[kNameBufferSize];
  while (settings.nextArchiveName(name, wide, kNameBufferSize))
    extractArchive(settings, name, wide[0] ? wide : nullptr);
  if (extractedCount == 0) gExitStatus.SetCode(kExitWarning);
}

void ExtractRun::extractArchive(ExtractSettings& settings, const char* name,
                                const WideChar* wideName) {
  CopyText(archiveName, name, sizeof archiveName);
  archiveWideName[0] = 0;
  if (wideName) {
    WideCopyN(archiveWideName, wideName, kNameBufferSize - 1);
    archiveWideName[kNameBufferSize - 1] = 0;
  }

  ArchiveReader reader(settings.password);
  if (!reader.openReported(name, wideName)) {
    gExitStatus.SetCode(kExitOpen);
    return;
  }
  if (!reader.checkArchive(true)) {
    if (ExtensionIs(name, "qor")) gExitStatus.SetCode(kExitWarning);
    return;
  }
  if (!reader.isOpen()) return;  // an encrypted header failed during the check

  stream.beginArchive(uint64_t(reader.fileLength()));
  entryCount = 0;
  matchedCount = 0;
  if (settings.password[0]) CopyText(password, settings.password, sizeof password);
  allMatchesExact = true;
  previousExtracted = false;
  signatureSeen = false;

  while (extractEntry(settings, reader, reader.readNextBlock())) {
  }
  stream.detachFiles();
}

bool ExtractRun::extractEntry(ExtractSettings& settings, ArchiveReader& reader, size_t headerSize) {
  if (headerSize == 0 && !continueSplitEntry(reader)) return false;
  if (reader.blockType != kBlockFile) return passOtherBlock(settings, reader);
  return extractFileEntry(settings, reader);
}

// The volume ended without an end block while an entry goes on in the next one.
bool ExtractRun::continueSplitEntry(ArchiveReader& reader) {
  if (!stream.continuesInNextVolume() || !reader.isOpen()) return false;
  if (!reader.switchToNextVolume()) {
    gExitStatus.SetCode(kExitWarning);
    return false;
  }
  signatureSeen = false;
  return true;
}

bool ExtractRun::passOtherBlock(const ExtractSettings& settings, ArchiveReader& reader) {
  switch (reader.blockType) {
    case kBlockOldAuthenticity:
    case kBlockAuthenticity:
      signatureSeen = true;
      break;
    case kBlockService:
      if (std::strcmp(reader.serviceEntry.name, kServiceAuthenticity) == 0) signatureSeen = true;
      // Security descriptors and streams of the file just extracted.
      if (previousExtracted) ApplyServiceEntry(settings, reader, password, destName, destWide());
      break;
    case kBlockEnd:
      if (!(reader.endHeader.flags & kEndFlagNextVolume)) return false;
      if (!reader.switchToNextVolume()) {
        gExitStatus.SetCode(kExitWarning);
        return false;
      }
      signatureSeen = false;
      // The loop reads the new volume's first block again.
      reader.seek(int64_t(reader.blockPos), SeekOrigin::Begin);
      return true;
    default:
      break;
  }
  reader.seekToNextBlock();
  return true;
}

bool ExtractRun::extractFileEntry(ExtractSettings& settings, ArchiveReader& reader) {
  EntryHeader& entry = reader.fileEntry;
  previousExtracted = false;
  if (signatureSeen) return false;
  if (matchedCount >= int(settings.fileMasks.count()) && allMatchesExact) return false;

  bool equal = false;
  bool matched = selectEntry(settings, entry, &equal);
  if (reader.isVolumeLabel()) {
    reader.seekToNextBlock();
    return true;
  }
  if (entry.hasFlag(kEntFlagVersionedName) && !equal) matched = false;
  // Asked before positionAtData, which forgets whether an entry went on from before.
  const bool lostStart = matched && startsInUnwalkedVolume(entry);
  positionAtData(reader);

  EntryAction action = EntryAction::Skip;
  // Entries of a solid archive that are not selected are still decoded, without output.
  const bool skipSolid = !matched && reader.isSolid;
  if (matched || skipSolid) {
    if (!NotifyEntry(shownName, skipSolid)) return false;
    if (lostStart) {
      ReportError(archiveName, LoadText(kTextStartInPreviousVolume), shownName);
      gExitStatus.SetCode(kExitWarning);
    }
    if (!havePasswordFor(entry)) return false;
    // Whether the entry's own output is made; a continued part was made with the part before.
    bool wanted = !skipSolid && !entry.hasFlag(kEntFlagContinuedFromPrev);
    if (wanted && !hasOutputName(entry)) wanted = false;
    if (!composeOutputName(settings) || crossesLinkedFolder(settings)) wanted = false;
    if (wanted) replaceControlChars(settings);
    if (!methodSupported(entry)) wanted = false;
    if (reader.isDirectory()) {
      extractFolder(reader, !wanted ? EntryAction::Skip
                            : settings.testOnly ? EntryAction::Test
                                                : EntryAction::Write);
      return true;
    }
    action = extractFileData(settings, reader, wanted);
  }

  if (matched) ++matchedCount;
  if (stream.nextVolumeMissing() || !reader.isOpen()) return false;
  // Decoded data leave the reader at the next block already.
  if (action == EntryAction::Skip) reader.seekToNextBlock();
  return true;
}

// Names the entry and tells whether the masks select it; `equal` as for matchEntry.
bool ExtractRun::selectEntry(ExtractSettings& settings, EntryHeader& entry, bool* equal) {
  // Names: the archive keeps them in the OEM code page; output uses the ANSI one.
  OemToAnsi(entry.name, entry.name, kNameBufferSize);
  CopyText(entryName, entry.name, sizeof entryName);
  entryWideName[0] = 0;

  const bool matched = settings.matchEntry(entry, equal) != 0;
  if (matched && !*equal) allMatchesExact = false;

  entryHasWideName = entry.hasFlag(kEntFlagWideName);
  if (entryHasWideName) {
    StripUnsafePathPrefix(entry.wideName, entryWideName);
    char converted[kNameBufferSize];
    if (WideToAnsi(entryWideName, converted, kNameBufferSize) && IsCreatableName(converted))
      CopyText(entryName, converted, sizeof entryName);
  }
  StripUnsafePathPrefix(entryName, entryName);
  nameForMessages();
  return matched;
}

// The narrow name holds only what the code page could: messages take the wide name when there is
// one (every character kept), else the narrow one converted.
void ExtractRun::nameForMessages() {
  shownName = entryName;
  const char* p = entryName;
  while (*p != 0 && uint8_t(*p) < 0x80) p++;
  bool plain = *p == 0;
  if (plain && entryHasWideName)
    for (const WideChar* w = entryWideName; *w != 0 && plain; w++) plain = *w < 0x80;
  if (plain) return;
  WideChar converted[kNameBufferSize];
  const WideChar* wide = entryWideName;
  if (!entryHasWideName || entryWideName[0] == 0) {
    if (!AnsiToWide(entryName, converted, kNameBufferSize)) return;
    wide = converted;
  }
  if (WideToUtf8(wide, shownNameBuffer, sizeof shownNameBuffer)) shownName = shownNameBuffer;
}

// A part continued from a volume this run did not walk (the run was started on a later one):
// the file's start is not here, and the file is lost unless the run says so.
bool ExtractRun::startsInUnwalkedVolume(const EntryHeader& entry) const {
  return entry.hasFlag(kEntFlagContinuedFromPrev) && !stream.continuesInNextVolume();
}

void ExtractRun::positionAtData(ArchiveReader& reader) {
  const EntryHeader& entry = reader.fileEntry;
  reader.convertAttributes();
  stream.atEntry(entry);
  reader.seek(int64_t(reader.nextBlockPos - entry.fullPackedSize), SeekOrigin::Begin);
}

// Asks once per run; a declined question ends the archive.
bool ExtractRun::havePasswordFor(const EntryHeader& entry) {
  if (!entry.hasFlag(kEntFlagEncrypted) || password[0] != 0 || AskPassword(shownName, password))
    return true;
  LogError(nullptr);
  LogError(LoadText(kTextWrongPassword), shownName);
  passwordCancelled = true;
  return false;
}

// An entry with no name left to create (none in the archive, or nothing but parts that climb
// out or name a drive or root) is damage: its name would be the destination folder itself.
bool ExtractRun::hasOutputName(const EntryHeader& entry) {
  if (entryName[0] != 0) return true;
  ReportError(archiveName, LoadText(kTextHeaderCorrupt), entry.name[0] ? entry.name : "???");
  gExitStatus.SetCode(kExitCrc);
  return false;
}

// destName = the destination root, a separator unless the root ends in one, and the entry's
// name; the wide name likewise when the entry or the root has one. False (reported) when the
// joined name does not fit.
bool ExtractRun::composeOutputName(const ExtractSettings& settings) {
  const char* root = settings.destinationRoot;
  const WideChar* rootWide = settings.destinationRootWide;
  destRootLength = 0;
  destWideRootLength = 0;
  destWideName[0] = 0;
  // An entry whose whole name was unsafe stays empty, as without a root, rather than naming the
  // root itself.
  if (root[0] == 0 || entryName[0] == 0) {
    CopyText(destName, entryName, sizeof destName);
    if (entryHasWideName) WideCopy(destWideName, entryWideName);
    return true;
  }

  bool fits = true;
  CopyText(destName, root, sizeof destName);
  if (!IsPathSeparatorChar(uint8_t(*LastCharOf(destName))))
    fits = AppendText(destName, "\\", sizeof destName) < sizeof destName - 1;
  destRootLength = std::strlen(destName);
  fits = fits && destRootLength + std::strlen(entryName) < sizeof destName;
  if (fits) AppendText(destName, entryName, sizeof destName);

  if (fits && (entryHasWideName || rootWide[0])) {
    WideChar relative[kNameBufferSize];
    if (entryHasWideName)
      WideCopy(relative, entryWideName);
    else
      fits = AnsiToWide(entryName, relative, kNameBufferSize);
    if (rootWide[0])
      WideCopy(destWideName, rootWide);
    else
      fits = fits && AnsiToWide(root, destWideName, kNameBufferSize);
    size_t length = WideLength(destWideName);
    if (fits && length > 0 && !IsPathSeparatorChar(destWideName[length - 1])) {
      if (length + 1 < size_t(kNameBufferSize)) {
        destWideName[length++] = u'\\';
        destWideName[length] = 0;
      } else {
        fits = false;
      }
    }
    fits = fits && length + WideLength(relative) < size_t(kNameBufferSize);
    if (fits) WideCopy(destWideName + length, relative);
    destWideRootLength = length;
  }
  if (fits) return true;

  destWideName[0] = 0;
  OsSetLastError(OsNameTooLongError());
  LogCreateError(archiveName, shownName);
  gExitStatus.SetCode(kExitCreate);
  return false;
}

void ExtractRun::replaceControlChars(const ExtractSettings& settings) {
  if (!settings.replaceControlChars || settings.testOnly) return;
  bool replaced = false;
  for (char* p = relativeDestName(); *p; p++) {
    if (uint8_t(*p) < 32 || *p == 127) {
      *p = '_';
      replaced = true;
    }
  }
  if (destWideName[0] && WideLength(destWideName) >= destWideRootLength) {
    for (WideChar* p = destWideName + destWideRootLength; *p; p++) {
      if (*p < 32 || *p == 127) {
        *p = '_';
        replaced = true;
      }
    }
  }
  if (!replaced) return;
  ReportError(archiveName, LoadText(kTextControlCharsReplaced), entryName, destName);
  gExitStatus.SetCode(kExitWarning);
}

bool ExtractRun::crossesLinkedFolder(const ExtractSettings& settings) {
  if (settings.testOnly || destName[0] == 0) return false;
  // The destination's own folders are the user's choice; below them, the archive's names.
  const int rootFolders = settings.destinationRoot[0] ? FolderCount(settings.destinationRoot) : 0;
  if (!PathHasLinkedFolder(destName, destWide(), rootFolders)) return false;
  LogCreateError(archiveName, destName);
  gExitStatus.SetCode(kExitCreate);
  return true;
}

char* ExtractRun::relativeDestName() {
  return std::strlen(destName) >= destRootLength ? destName + destRootLength : destName;
}

bool ExtractRun::methodSupported(const EntryHeader& entry) {
  if (entry.version == kVersionLz29 || entry.version == kVersionLz36 ||
      entry.method == kMethodStored)
    return true;
  ReportError(archiveName, LoadText(kTextUnknownMethod), shownName);
  gExitStatus.SetCode(kExitWarning);
  return false;
}

void ExtractRun::extractFolder(ArchiveReader& reader, EntryAction action) {
  const EntryHeader& entry = reader.fileEntry;
  // Folders carry no data, but a damaged header might claim some: never read it as headers.
  reader.seekToNextBlock();
  if (action == EntryAction::Skip) return;
  ++extractedCount;
  if (action == EntryAction::Test) return;

  WideChar* wide = destWide();
  bool created = CreateFolder(destName, wide, entry.attributes) == kFolderCreated;
  bool existsAsFolder = false;
  if (!created) {
    const uint32_t existing = GetAttributes(destName, wide);
    existsAsFolder = IsFolderAttribute(existing);
    if (existing != kInvalidAttributes && !existsAsFolder) {
      // A file is in the way: replacing it means deleting it.
      bool rejected;
      createOutputFile(nullptr, destName, wide, &rejected, entry.fullUnpackedSize, entry.dosTime);
      wide = destWide();
    }
    CreateFolderPath(destName, wide, true);
    created = CreateFolder(destName, wide, entry.attributes) == kFolderCreated;
    if (!created) existsAsFolder = IsFolderAttribute(GetAttributes(destName, wide));
  }

  if (created) {
    previousExtracted = true;
  } else if (existsAsFolder) {
    SetAttributes(destName, wide, entry.attributes);
    previousExtracted = true;
  } else {
    ReportFileError(archiveName, LoadText(kTextCannotCreateFolder), destName);
    gExitStatus.SetCode(kExitCreate);
  }
  if (previousExtracted) {
    SetFolderTimes(destName, &entry.modificationTime, nullptr, nullptr);
    NotifyEntryFinished(destName, wide, false);
  }
}

EntryAction ExtractRun::chooseAction(const ExtractSettings& settings, ArchiveReader& reader,
                                     bool wanted, DiskFile& out) {
  EntryAction action = EntryAction::Skip;
  if (wanted) {
    bool kept = false;
    if (settings.testOnly)
      action = EntryAction::Test;
    else if (openOutputFile(out, reader.fileEntry, &kept))
      action = EntryAction::Write;
    if (kept) NotifyEntryFinished(destName, destWide(), true);
  }
  // An entry of a solid archive that is not written is still decoded, to keep the stream's state
  // for the entries after it.
  if (action == EntryAction::Skip && reader.isSolid) action = EntryAction::DecodeForSolid;
  return action;
}

EntryAction ExtractRun::extractFileData(const ExtractSettings& settings, ArchiveReader& reader,
                                        bool wanted) {
  DiskFile out;
  const EntryAction action = chooseAction(settings, reader, wanted, out);
  if (action == EntryAction::Skip) return action;
  if (action != EntryAction::DecodeForSolid) {
    if (action == EntryAction::Write && out.isDevice()) ReportWriteError(archiveName, destName);
    ++extractedCount;
  }
  ++entryCount;
  if (decodeToOutput(reader, out, action) && action == EntryAction::Write)
    finishOutputFile(reader, out);
  // A broken output is still open here and is deleted with `out`.
  return action;
}

// False when the file could not be created; `kept` then tells whether the user kept an existing
// file of that name.
bool ExtractRun::openOutputFile(DiskFile& out, const EntryHeader& entry, bool* kept) {
  bool rejected = false;
  if (createOutputFile(&out, destName, destWide(), &rejected, entry.fullUnpackedSize,
                       entry.dosTime, besideTemporary))
    return true;
  *kept = rejected;
  if (rejected) return false;
  LogCreateError(archiveName, destName);
  gExitStatus.SetCode(kExitCreate);
  if (IsCreatableName(relativeDestName())) return false;

  // The archive's name has characters the file system refuses: try once with them replaced.
  ReplaceUncreatableChars(relativeDestName(), true);
  CreateFolderPath(destName, nullptr, true);
  destWideName[0] = 0;
  if (createOutputFile(&out, destName, nullptr, &rejected, entry.fullUnpackedSize,
                       entry.dosTime, besideTemporary))
    return true;
  LogCreateError(archiveName, destName);
  return false;
}

// Space is reserved only for what the archive can hold: a header that claims more than its data
// can give must not make us reserve gigabytes (a sparse file would even look whole).
bool ExtractRun::preallocationFits(ArchiveReader& reader) {
  const EntryHeader& entry = reader.fileEntry;
  if (reader.brokenHeader || !entry.sizeKnown()) return false;
  const uint64_t packed = entry.fullPackedSize;
  const uint64_t ratio = entry.method == kMethodStored ? 1 : kMaxExpansion;
  if (packed > UINT64_MAX / ratio || entry.fullUnpackedSize > packed * ratio) return false;
  // A part that goes on in the next volume has only part of the data here.
  if (entry.hasFlag(kEntFlagContinuesInNext)) return entry.fullUnpackedSize < kLargeEntry;
  // The packed data of an entry that ends in this volume must be in the file.
  return reader.nextBlockPos <= uint64_t(reader.fileLength());
}

// Decodes the entry's data into `out` and checks it. True when the data is sound.
bool ExtractRun::decodeToOutput(ArchiveReader& reader, DiskFile& out, EntryAction action) {
  const EntryHeader& entry = reader.fileEntry;
  if (action == EntryAction::Write && preallocationFits(reader))
    out.preallocate(int64_t(entry.fullUnpackedSize));

  // The data of a continued part was decoded with the part before.
  EntryDataResult result;
  if (!entry.hasFlag(kEntFlagContinuedFromPrev)) {
    EntryDataJob job;
    job.header = &reader.fileEntry;
    job.packedSize = entry.fullPackedSize;
    job.unpackedSize = entry.fullUnpackedSize;
    job.password = password;
    job.solid = entry.hasFlag(kEntFlagSolid);
    job.action = action;
    const int64_t dataStart = reader.tell();
    while (!(result = DecodeEntryData(stream, &decoder, reader, &out, job)).sound &&
           askedAgainForPassword(reader, out, action == EntryAction::Write, dataStart)) {
    }
  }
  if (reader.isOpen()) reader.seekToNextBlock();
  if (!result.sound && passwordGivenUp) return false;
  return acceptData(reader, result);
}

// The size and CRC have the last word; the decoder's result says what the damage was.
bool ExtractRun::acceptData(const ArchiveReader& reader, const EntryDataResult& result) {
  if (result.sound) return true;
  // Data that could not be continued (a missing volume, logged already) are incomplete whatever
  // the password: only the others of an encrypted entry (the header now current is the last
  // part's, its flags tell about the whole entry) may be the password's fault.
  const bool passwordMayBeWrong = result.decoded != DecodeResult::InputFailed;
  if (passwordMayBeWrong && reader.fileEntry.hasFlag(kEntFlagEncrypted))
    ReportError(archiveName, LoadText(kTextCrcEncrypted), shownName);
  else
    ReportError(archiveName, LoadText(kTextCrcFailed), shownName);
  gExitStatus.SetCode(kExitCrc);
  return false;
}

// An encrypted entry that starts its own stream (not continued from a solid one nor split across
// volumes) fails its check with a password typed in this run: the password was wrong, not the
// data. The prompt comes back and the entry is decoded again from its start, output rewound; the
// log says so once. After the last try the run ends as a cancelled prompt ends it.
bool ExtractRun::askedAgainForPassword(ArchiveReader& reader, DiskFile& out, bool writing, int64_t dataStart) {
  const EntryHeader& entry = reader.fileEntry;
  if (!entry.hasFlag(kEntFlagEncrypted) || entry.hasFlag(kEntFlagSolid) || entry.hasFlag(kEntFlagContinuesInNext) ||
      entry.hasFlag(kEntFlagContinuedFromPrev) || !gRun.passwordTyped || !reader.isOpen())
    return false;
  if (dataPasswordTries == 0) LogLine("%s", LoadText(kTextPasswordWrong));
  if (++dataPasswordTries >= kPasswordTries || !AskPasswordAgain(password)) {
    // Nothing follows: the entries after it would only fail the same way.
    passwordGivenUp = true;
    reader.close();
    gExitStatus.Fatal(kExitUserBreak);
    return false;
  }
  reader.seek(dataStart, SeekOrigin::Begin);
  if (writing && (!out.seek(0, SeekOrigin::Begin) || !out.truncate())) return false;
  return true;
}

void ExtractRun::finishOutputFile(ArchiveReader& reader, DiskFile& out) {
  out.setTimes(&reader.fileEntry.modificationTime, nullptr, nullptr);
  if (besideTemporary) {
    if (!CommitTemporary(out, destName, destWide())) {
      LogCreateError(archiveName, destName);
      gExitStatus.SetCode(kExitCreate);
      return;
    }
    SetAttributes(destName, destWide(), reader.fileEntry.attributes);
  } else {
    out.close();
    // A file just made (or truncated by being made again) has the archive attribute and no
    // other: setting that once more would open it again by name, which costs more than
    // writing a small file.
    if (reader.fileEntry.attributes != kAttrArchive) out.setAttributes(reader.fileEntry.attributes);
  }
  previousExtracted = true;
  NotifyEntryFinished(destName, destWide(), false);
}

int RunExtraction(ExtractSettings& settings) {
  BuildCrc32Table();
  gExitStatus.Reset();
  {
    ExtractRun run;
    run.run(settings);
  }
  return gExitStatus.code;
}

int RunExtraction(const char* archivePath, const WideChar* wideArchivePath, bool testOnly) {
  ExtractSettings settings;
  settings.fileMasks.add("*");
  settings.addArchiveName(archivePath, wideArchivePath);
  settings.restoreSecurity = true;
  settings.testOnly = testOnly;
  return RunExtraction(settings);
}
