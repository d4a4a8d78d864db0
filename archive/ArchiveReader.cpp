// Finding the archive, checking its header and moving between volumes.
#include "archive/ArchiveReader.h"

#include <cstring>

#include "file/PositionGuard.h"
#include "platform/Charset.h"
#include "platform/Memory.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "report/ExitStatus.h"
#include "report/Hooks.h"
#include "report/Texts.h"
#include "report/Wipe.h"

// Finds the archive marker in an open file, loads the archive header behind it, and then walks
// blocks or moves on to the following volume. checkArchive has to succeed first, because
// readNextBlock relies on archiveOffset and headersEncrypted to decide what to decrypt. The walks
// share blockPos, nextBlockPos and blockType: readNextBlock sets them and seekToNextBlock steps by
// them. switchToNextVolume reuses the same object for another file, so it runs the archive check
// again to make these fields describe the new volume.
ArchiveReader::ArchiveReader(char* passwordBuffer)
    : password(passwordBuffer ? passwordBuffer : ownPassword) {}

// The entry records do not free their serviceData themselves, so both buffers go here. Only the
// reader's own password buffer is wiped; one shared by the caller keeps its contents.
ArchiveReader::~ArchiveReader() {
  MemFree(headerStorage);
  MemFree(fileEntry.serviceData);
  MemFree(serviceEntry.serviceData);
  SecureWipe(ownPassword, sizeof ownPassword);
}

bool ArchiveReader::openChecked(const char* fileName, const WideChar* wideFileName) {
  if (!openReported(fileName, wideFileName)) return false;
  if (!checkArchive(false)) {
    ReportError(name(), "%s", LoadText(kTextUnknownFormat));
    close();
    return false;
  }
  return true;
}

void ArchiveReader::requireArchive(bool allowBroken) {
  if (!checkArchive(allowBroken)) {
    ReportError(name(), "%s", LoadText(kTextUnknownFormat));
    gExitStatus.Fatal(kExitFatal);
  }
}

bool ArchiveReader::checkArchive(bool allowBroken) {
  // The previous volume's setting must not survive an early return below.
  headersEncrypted = false;
  if (read(marker, kArchiveMarkerSize) != int32_t(kArchiveMarkerSize)) return false;

  if (IsArchiveMarker(marker)) {
    archiveOffset = 0;
  } else {
    // The archive sits behind the module's code: look for the marker in the first half
    // megabyte after the bytes just read.
    const int64_t start = tell();
    uint8_t* buffer = static_cast<uint8_t*>(MemAlloc(kMarkerSearchBuffer));
    if (!buffer) ReportOutOfMemory();
    const int32_t got = read(buffer, uint32_t(kMarkerSearchRead));
    bool found = false;
    if (got >= int32_t(kArchiveMarkerSize)) {
      // One past the last place where a whole marker fits: with got = 7 there is a single
      // candidate, buffer itself.
      const uint8_t* end = buffer + got - kArchiveMarkerSize + 1;
      for (const uint8_t* p = buffer; p < end; ++p) {
        p = static_cast<const uint8_t*>(std::memchr(p, kArchiveMarkerFirst, size_t(end - p)));
        if (!p) break;
        if (IsArchiveMarker(p)) {
          // With start = 7 and the marker at buffer index 1000, archiveOffset becomes 1007.
          archiveOffset = uint32_t(start + (p - buffer));
          found = true;
          break;
        }
      }
    }
    MemFree(buffer);
    if (!found) return false;
    // Reading the marker again leaves the position right behind it, just as when the archive
    // starts at offset 0.
    seek(archiveOffset, SeekOrigin::Begin);
    read(marker, kArchiveMarkerSize);
  }

  readNextBlock();
  seekToNextBlock();
  // headerCrc was computed from the block just read. If that was no archive header, archiveHeader
  // was not filled by this read and still holds older or default values.
  if (headerCrc != archiveHeader.headerCrc) {
    ReportError(name(), "%s", LoadText(kTextArchiveHeaderCorrupt));
    if (!allowBroken) return false;
    // Going on with a damaged archive is not a success, whatever is extracted from it.
    gExitStatus.SetCode(kExitWarning);
    // With no archive header at all, the block after the marker is the first of the archive's
    // own (mostly its first file): it is read again by the walk rather than stepped over.
    if (blockType != kBlockArchive) seek(int64_t(blockPos), SeekOrigin::Begin);
  }

  isVolume = (archiveHeader.flags & kArcFlagVolume) != 0;
  isSolid = (archiveHeader.flags & kArcFlagSolid) != 0;
  hasComment = (archiveHeader.flags & kArcFlagOldComment) != 0;
  // Must be set before the scan below, whose first readNextBlock may already need to decrypt and
  // ask for the password.
  headersEncrypted = (archiveHeader.flags & kArcFlagEncryptedHeaders) != 0;

  if (archiveHeader.encryptVersion > kMaxEncryptVersion) {
    gExitStatus.SetCode(kExitWarning);
    return false;
  }

  // The comment, when stored as a service entry, comes before the first file entry.
  {
    PositionGuard guard(*this);
    // readNextBlock overwrites both positions, so they are saved beside the guard. blockType,
    // headerCrc and serviceEntry keep whatever the scan left in them.
    const uint64_t savedBlockPos = blockPos;
    const uint64_t savedNextBlockPos = nextBlockPos;
    while (readNextBlock() != 0 && blockType == kBlockService) {
      if (std::strcmp(serviceEntry.name, kServiceComment) == 0) hasComment = true;
      seekToNextBlock();
    }
    blockPos = savedBlockPos;
    nextBlockPos = savedNextBlockPos;
  }
  return true;
}

size_t ArchiveReader::findBlock(uint8_t type) {
  for (unsigned walked = 1;; ++walked) {
    if (walked % 128 == 0) WaitHook();
    const size_t size = readNextBlock();
    if (size == 0) return 0;
    // Tested before the end check, so a search for kBlockEnd itself succeeds.
    if (blockType == type) return size;
    if (blockType == kBlockEnd) return 0;
    seekToNextBlock();
  }
}

size_t ArchiveReader::findServiceEntry(const char* serviceName) {
  for (;;) {
    const size_t size = readNextBlock();
    if (size == 0 || blockType == kBlockEnd) return 0;
    if (blockType == kBlockService && std::strcmp(serviceEntry.name, serviceName) == 0) return size;
    seekToNextBlock();
  }
}

bool ArchiveReader::switchToNextVolume(const EntryHeader** continuation) {
  // Taken now because the archive check on the new volume changes blockType. part refers to a
  // member, so after the search it shows the next part's header.
  const uint8_t type = blockType;
  const EntryHeader& part = type == kBlockService ? serviceEntry : fileEntry;
  const bool split =
      (type == kBlockFile || type == kBlockService) && part.hasFlag(kEntFlagContinuesInNext);
  if (continuation) *continuation = nullptr;

  const int64_t position = tell();
  char previous[kNameBufferSize];
  WideChar previousWide[kNameBufferSize];
  CopyText(previous, name(), sizeof previous);
  WideCopyN(previousWide, wideName(), kNameBufferSize - 1);
  previousWide[kNameBufferSize - 1] = 0;
  close();

  char next[kNameBufferSize];
  CopyText(next, previous, sizeof next);
  nextVolumeName(next, (archiveHeader.flags & kArcFlagNumberedVolumes) == 0);

  bool opened = open(next);
  bool alternativeTried = false;
  while (!opened) {
    if (!alternativeTried) {
      alternativeTried = true;
      char alternative[kNameBufferSize];
      // Starts from the old name again, since next has already been advanced.
      CopyText(alternative, previous, sizeof alternative);
      nextVolumeName(alternative, true);
      if (open(alternative)) {
        opened = true;
        break;
      }
    }
    if (!AskNextVolume(next)) break;
    opened = open(next);
  }

  if (!opened) {
    ReportError(previous, "%s", LoadText(kTextVolumeAbsent));
    // The header fields and block positions still describe this volume, as no other has been
    // checked yet; reopening and seeking is enough.
    open(previous, previousWide[0] ? previousWide : nullptr);
    seek(position, SeekOrigin::Begin);
    return false;
  }

  requireArchive(true);
  LogLine(LoadText(kTextExtractingFrom), NamePartOf(name()));

  const bool found = split ? findBlock(type) != 0 : readNextBlock() != 0;
  if (found && blockType == kBlockFile) {
    convertAttributes();
    // Gives the start of the packed data, encrypted or not: a block at 20 with a 50-byte plain
    // header and 1000 packed bytes has nextBlockPos 1070, so the seek goes to 70.
    seek(int64_t(nextBlockPos - fileEntry.fullPackedSize), SeekOrigin::Begin);
  }

  // Without a continuation in this volume the entry ends here; its CRC check reports the loss.
  if (continuation && split && found) *continuation = &part;
  return true;
}
