// The archive as the rest of the module sees it: a DiskFile that finds the QOR marker behind the
// module's code, checks the archive header, walks blocks one at a time and follows volume sets.
//
// Typical walk (qorpack's "list" does exactly this):
//
//   ArchiveReader reader;                    // or ArchiveReader reader(settings.password)
//   if (!reader.openChecked(path)) return;      // logs why it failed
//   while (size_t size = reader.readNextBlock()) {
//     if (reader.blockType == kBlockFile) use(reader.fileEntry);
//     else if (reader.blockType == kBlockEnd) {
//       if (!(reader.endHeader.flags & kEndFlagNextVolume) || !reader.switchToNextVolume())
//         break;
//       reader.seek(int64_t(reader.blockPos), SeekOrigin::Begin);  // its first block again
//       continue;
//     }
//     reader.seekToNextBlock();
//   }
//
// Entry names in the records are in the OEM code page (OemToAnsi before showing them); file
// entry names have "\" separators. A damaged header is logged and recorded in the exit status
// by readNextBlock itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/BlockFormat.h"
#include "archive/HeaderRecords.h"
#include "crypt/KeyCache.h"
#include "file/DiskFile.h"
#include "report/RunState.h"

class ArchiveReader : public DiskFile {
public:
  // `passwordBuffer` (kPasswordBufferSize bytes, shared with the caller) holds the password the
  // reader decrypts with; a password entered for encrypted headers is stored back into it.
  // Without one the reader keeps an empty buffer of its own.
  explicit ArchiveReader(char* passwordBuffer = nullptr);
  ~ArchiveReader() override;
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Opens read-only and checks the archive; on failure logs why and leaves the file closed.
  bool openChecked(const char* name, const WideChar* wideName = nullptr);
  // Identifies the archive in the file just opened and reads its header. With `allowBroken` an
  // archive header that fails its CRC is accepted (after the log line).
  bool checkArchive(bool allowBroken);
  // checkArchive, ending the process with status 2 when the file is no archive.
  void requireArchive(bool allowBroken);

  // Reads the block at the current position. Returns the number of header bytes read, 0 at the
  // end of the volume or when the header is unusable (reported and recorded in the exit status).
  size_t readNextBlock();
  void seekToNextBlock() { seek(int64_t(nextBlockPos), SeekOrigin::Begin); }
  // Walks to the next block of `type` (0 at the end of the volume or the archive).
  size_t findBlock(uint8_t type);
  // Walks to the next service entry named exactly `name`.
  size_t findServiceEntry(const char* name);

  // Closes this volume and opens the next, positioned on the continuation of a split entry (or on
  // the first block after the archive header; a file entry's part at its data). `continuation`,
  // when given, receives the header of the split entry's next part (the reader's fileEntry or
  // serviceEntry), or null when the block being read was no split entry or the new volume does
  // not continue it.
  // On failure the previous volume is open again at the old position.
  bool switchToNextVolume(const EntryHeader** continuation = nullptr);
  // The file name of the volume after `name` (in place, capacity kNameBufferSize).
  static void nextVolumeName(char* name, bool extensionScheme);

  // Queries on the current file entry.
  bool isDirectory() const { return (fileEntry.flags & kEntDirectoryMask) == kEntDirectoryMask; }
  bool isVolumeLabel() const {
    return fileEntry.hostSystem <= kHostWin32 && (fileEntry.attributes & kEntAttrVolumeLabel);
  }
  void convertAttributes();

  char* const password;  // kPasswordBufferSize bytes
  uint32_t archiveOffset = 0;
  uint64_t blockPos = 0;
  uint64_t nextBlockPos = 0;
  uint8_t blockType = 0;
  uint16_t headerCrc = 0;
  bool isVolume = false;
  bool isSolid = false;
  // Archive header flag 0x0002, or a "CMT" service entry met before the first file entry at open
  // time; ReadArchiveComment (extract/Comment.h) reads its text.
  bool hasComment = false;
  // The last comment read was UTF-16 and is given as UTF-8; otherwise it is in the code page it
  // was written in.
  bool commentIsUtf8 = false;
  bool headersEncrypted = false;
  // Where the encrypted headers begin: right after the archive header.
  uint64_t firstEncryptedBlock() const {
    return uint64_t(archiveOffset) + kArchiveMarkerSize + archiveHeader.headerSize;
  }
  int headerPasswordTries = 0;  // prompts for a wrong header password so far
  bool brokenHeader = false;
  ArchiveHeader archiveHeader;
  EntryHeader fileEntry;
  EntryHeader serviceEntry;
  EndHeader endHeader;

private:
  // The header bytes of the block being read.
  struct HeaderBuffer {
    uint8_t* bytes = nullptr;
    size_t arrayLength = 0;  // bytes taken from the file (whole cipher units when decrypting)
    size_t validLength = 0;  // bytes counted as header
    size_t readPos = 0;
    bool decrypt = false;
  };

  bool fillHeader(size_t n);  // appends n header bytes from the file
  uint8_t getByte();
  uint16_t getU16();
  uint32_t getU32();
  void getBytes(void* dest, size_t n);
  uint32_t crcOfHeader(bool processedOnly) const;
  uint16_t headerCheck(bool processedOnly) const { return uint16_t(~crcOfHeader(processedOnly)); }

  void decodeEntry(EntryHeader& entry, bool isService);
  void decodeExtendedTimes(EntryHeader& entry);
  void normaliseFileEntry(EntryHeader& entry);
  bool zeroTailBeforePosition();
  void reportCorrupt(const char* entryName);

  char ownPassword[kPasswordBufferSize] = {};
  HeaderBuffer header;
  uint8_t* headerStorage = nullptr;
  CipherContext headerCipher;
  uint8_t marker[kArchiveMarkerSize] = {};
};
