#include "extract/ExtractRun.h"

#include <cstring>

#include "archive/ArchiveReader.h"
#include "crypt/Crc32.h"
#include "crypt/Wipe.h"
#include "extract/DiskFile.h"
#include "extract/EntryData.h"
#include "extract/Extraction.h"
#include "extract/OutputFile.h"
#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "report/ExitStatus.h"
#include "report/Texts.h"

namespace {

// Preallocation is skipped for entries whose claimed size is out of proportion with their packed
// data: a damaged header must not make us reserve gigabytes.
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

  stream.archiveSize = uint64_t(reader.fileLength());
  entryCount = 0;
  matchedCount = 0;
  if (settings.password[0]) CopyText(password, settings.password, sizeof password);
  allMatchesExact = true;
  stream.continuesInNextVolume = false;
  previousExtracted = false;
  signatureSeen = false;

  while (extractEntry(settings, reader, reader.readNextBlock())) {
  }
  stream.detachFiles();
}

bool ExtractRun::extractFolder(ArchiveReader& reader, bool extract, bool skipSolid,
                               bool testOnly) {
  const EntryHeader& entry = reader.fileEntry;
  // Folders carry no data, but a damaged header might claim some: never read it as headers.
  reader.seekToNextBlock();
  if (!extract || skipSolid) return true;
  ++extractedCount;
  if (testOnly) return true;

  WideChar* wide = destWideName[0] ? destWideName : nullptr;
  bool created = CreateFolder(destName, wide, entry.attributes) == kFolderCreated;
  bool existsAsFolder = false;
  if (!created) {
    const uint32_t existing = GetAttributes(destName, wide);
    existsAsFolder = IsFolderAttribute(existing);
    if (existing != kInvalidAttributes && !existsAsFolder) {
      // A file is in the way: replacing it means deleting it.
      bool rejected;
      createOutputFile(nullptr, destName, wide, &rejected, entry.fullUnpackedSize, entry.dosTime);
      wide = destWideName[0] ? destWideName : nullptr;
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
    ReportError(archiveName, LoadText(kTextCannotCreateFolder), destName);
    ReportSystemError();
    gExitStatus.SetCode(kExitCreate);
  }
  if (previousExtracted) SetFolderTimes(destName, &entry.modificationTime, nullptr, nullptr);
  return true;
}

bool ExtractRun::extractEntry(ExtractSettings& settings, ArchiveReader& reader, size_t headerSize) {
  if (headerSize == 0) {
    // The volume ended without an end block while an entry goes on in the next one.
    if (!stream.continuesInNextVolume || !reader.isOpen()) return false;
    if (!reader.switchToNextVolume(nullptr)) {
      gExitStatus.SetCode(kExitWarning);
      return false;
    }
    signatureSeen = false;
  }

  if (reader.blockType != kBlockFile) {
    switch (reader.blockType) {
      case kBlockOldAuthenticity:
      case kBlockAuthenticity:
        signatureSeen = true;
        break;
      case kBlockService:
        if (std::strcmp(reader.serviceEntry.name, kServiceAuthenticity) == 0) signatureSeen = true;
        // Security descriptors and streams of the file just extracted attach here.
        break;
      case kBlockEnd:
        if (!(reader.endHeader.flags & kEndFlagNextVolume)) return false;
        if (!reader.switchToNextVolume(nullptr)) {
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

  EntryHeader& entry = reader.fileEntry;
  previousExtracted = false;
  if (signatureSeen) return false;
  if (matchedCount >= int(settings.fileMasks.count()) && allMatchesExact) return false;

  // Names: the archive keeps them in the OEM code page; output uses the ANSI one.
  OemToAnsi(entry.name, entry.name, kNameBufferSize);
  char arcName[kNameBufferSize];
  WideChar arcWide[kNameBufferSize];
  CopyText(arcName, entry.name, sizeof arcName);
  arcWide[0] = 0;

  bool equal = false;
  bool matched = settings.matchEntry(entry, &equal) != 0;
  if (matched && !equal) allMatchesExact = false;

  const bool wide = entry.hasFlag(kEntFlagWideName);
  if (wide) {
    StripUnsafePathPrefix(entry.wideName, arcWide);
    char converted[kNameBufferSize];
    if (WideToAnsi(arcWide, converted, kNameBufferSize) && IsCreatableName(converted))
      CopyText(arcName, converted, sizeof arcName);
  }
  StripUnsafePathPrefix(arcName, arcName);

  if (reader.isVolumeLabel()) {
    reader.seekToNextBlock();
    return true;
  }
  if (entry.hasFlag(kEntFlagVersionedName) && !equal) matched = false;

  reader.convertAttributes();
  stream.continuesInNextVolume = entry.hasFlag(kEntFlagContinuesInNext);
  stream.nextVolumeMissing = false;
  reader.seek(int64_t(reader.nextBlockPos - entry.fullPackedSize), SeekOrigin::Begin);

  bool test = false;
  bool extract = false;
  bool skipSolid = false;

  if (!matched) skipSolid = reader.isSolid;
  if (matched || skipSolid) {
    if (!NotifyEntry(arcName, skipSolid)) return false;

    if (entry.hasFlag(kEntFlagEncrypted) && password[0] == 0 && !AskPassword(arcName, password)) {
      LogError(nullptr);
      LogError(LoadText(kTextWrongPassword), arcName);
      passwordCancelled = true;
      return false;
    }

    CopyText(destName, arcName, sizeof destName);
    destWideName[0] = 0;
    if (wide) WideCopy(destWideName, arcWide);

    extract = !skipSolid && !entry.hasFlag(kEntFlagContinuedFromPrev);
    if (entry.version != kVersionLz29 && entry.version != kVersionLz36 &&
        entry.method != kMethodStored) {
      ReportError(archiveName, LoadText(kTextUnknownMethod), arcName);
      extract = false;
      gExitStatus.SetCode(kExitWarning);
    }

    if (reader.isDirectory()) return extractFolder(reader, extract, skipSolid, settings.testOnly);

    DiskFile out;
    if (extract) {
      if (settings.testOnly) {
        test = true;
      } else {
        bool rejected = false;
        WideChar* outWide = destWideName[0] ? destWideName : nullptr;
        if (!createOutputFile(&out, destName, outWide, &rejected, entry.fullUnpackedSize,
                              entry.dosTime)) {
          extract = false;
          if (!rejected) {
            LogCreateError(archiveName, destName);
            gExitStatus.SetCode(kExitCreate);
            if (!IsCreatableName(destName)) {
              ReplaceUncreatableChars(destName, true);
              CreateFolderPath(destName, nullptr, true);
              destWideName[0] = 0;
              if (createOutputFile(&out, destName, nullptr, &rejected, entry.fullUnpackedSize,
                                   entry.dosTime))
                extract = true;
              else
                LogCreateError(archiveName, destName);
            }
          }
        }
      }
    }
    // A solid archive's entries depend on the ones before: decode this one without output.
    if (!extract && reader.isSolid) {
      skipSolid = true;
      test = true;
      extract = true;
    }

    if (extract) {
      if (!skipSolid) {
        if (!test && out.isDevice()) ReportWriteError(archiveName, destName);
        ++extractedCount;
      }
      ++entryCount;

      if (!test && !reader.brokenHeader &&
          entry.fullPackedSize * kMaxExpansion > entry.fullUnpackedSize &&
          (entry.fullUnpackedSize < kLargeEntry ||
           uint64_t(reader.fileLength()) > entry.fullPackedSize))
        out.preallocate(int64_t(entry.fullUnpackedSize));

      bool crcOk = true;
      // The data of a continued part was decoded with the part before.
      if (!entry.hasFlag(kEntFlagContinuedFromPrev)) {
        EntryDataJob job;
        job.header = &reader.fileEntry;
        job.packedSize = entry.fullPackedSize;
        job.unpackedSize = entry.fullUnpackedSize;
        job.password = password;
        job.solid = entry.hasFlag(kEntFlagSolid);
        job.testMode = test;
        job.skipCrc = skipSolid;
        crcOk = DecodeEntryData(stream, &decoder, reader, &out, job);
      }
      if (reader.isOpen()) reader.seekToNextBlock();

      bool broken = false;
      if (!crcOk) {
        if (reader.fileEntry.hasFlag(kEntFlagEncrypted))
          ReportError(archiveName, LoadText(kTextCrcEncrypted), arcName);
        else
          ReportError(archiveName, LoadText(kTextCrcFailed), arcName);
        broken = true;
        gExitStatus.SetCode(kExitCrc);
      }
      if (!test && !broken) {
        out.setTimes(&reader.fileEntry.modificationTime, nullptr, nullptr);
        out.close();
        out.setAttributes(reader.fileEntry.attributes);
        previousExtracted = true;
      }
      // A broken output is still open here and is deleted with `out`.
    }
  }

  if (matched) ++matchedCount;
  if (stream.nextVolumeMissing || !reader.isOpen()) return false;
  if (!extract) {
    if (!reader.isSolid) {
      reader.seekToNextBlock();
      return true;
    }
    return skipSolid;
  }
  return true;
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
