// On-disk layout of the QOR block format: the one definition shared by the reader in the module
// and the archive writer in qorpack. Offsets are relative to the first byte of a block; every
// integer is little-endian; 64-bit sizes are a low and a high 32-bit word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ByteOrder.h"

// ---- Archive start -------------------------------------------------------------------------
inline constexpr uint8_t kArchiveMarker[7] = {0x51, 0x6F, 0x72, 0x21, 0x1A, 0x07, 0x00};
inline constexpr size_t kArchiveMarkerSize = 7;

// The marker is searched for in this window when the archive is attached behind the module's
// code. Markers at file offsets 1 to 6 are never found: the search starts after the first read.
inline constexpr size_t kMarkerSearchBuffer = 0x80000;
inline constexpr size_t kMarkerSearchRead = kMarkerSearchBuffer - 16;

// The archive header without an embedded old comment is 13 bytes long, so the first block after
// it starts at archive offset + 20. Headers from there on are the ones encrypted when the
// archive encrypts its headers.
inline constexpr size_t kArchiveHeaderSize = 13;
inline constexpr uint32_t kFirstBlockOffset = kArchiveMarkerSize + kArchiveHeaderSize;

// ---- Block prefix (every block) ------------------------------------------------------------
inline constexpr size_t kPrefixHeaderCrc = 0;   // u16: low 16 bits of ~CRC-32 from offset 2 on
inline constexpr size_t kPrefixType = 2;        // byte
inline constexpr size_t kPrefixFlags = 3;       // u16
inline constexpr size_t kPrefixHeaderSize = 5;  // u16: whole header including the prefix
inline constexpr size_t kPrefixSize = 7;
// The header CRC runs from offset 2 to the end of the header. Two exceptions: an archive header
// with kArcFlagOldComment covers only its first 13 bytes, and an entry with kEntFlagOldComment
// covers only up to the end of its last decoded field (name, salt, extended times).
inline constexpr size_t kHeaderCrcStart = 2;

// ---- Block types ---------------------------------------------------------------------------
enum BlockType : uint8_t {
  kBlockArchive = 0x73,
  kBlockFile = 0x74,
  kBlockOldComment = 0x75,
  kBlockOldAuthenticity = 0x76,
  kBlockAuthenticity = 0x79,
  kBlockService = 0x7A,
  kBlockEnd = 0x7B,
};

// Any other type with this flag carries a u32 data size at offset 7 that extends its span.
inline constexpr uint16_t kFlagHasDataSize = 0x8000;
inline constexpr size_t kOtherDataSize = 7;  // u32

// ---- Archive header (type 0x73) --------------------------------------------------------------
inline constexpr size_t kArcReservedWord = 7;     // u16
inline constexpr size_t kArcReservedDword = 9;    // u32
inline constexpr size_t kArcEncryptVersion = 13;  // byte, only with kArcFlagEncryptVersion

inline constexpr uint16_t kArcFlagVolume = 0x0001;
inline constexpr uint16_t kArcFlagOldComment = 0x0002;  // old comment block embedded at offset 13
inline constexpr uint16_t kArcFlagSolid = 0x0008;
inline constexpr uint16_t kArcFlagNumberedVolumes = 0x0010;
inline constexpr uint16_t kArcFlagEncryptedHeaders = 0x0080;
inline constexpr uint16_t kArcFlagEncryptVersion = 0x0200;

// Encryption versions above this make the archive unreadable; from 36 on the header key uses the
// version-36 key derivation.
inline constexpr uint8_t kMaxEncryptVersion = 36;

// ---- Entry header (type 0x74 file entry, 0x7A service entry) ---------------------------------
inline constexpr size_t kEntPackedLow = 7;     // u32
inline constexpr size_t kEntUnpackedLow = 11;  // u32
inline constexpr size_t kEntHostSystem = 15;   // byte
inline constexpr size_t kEntDataCrc = 16;      // u32
inline constexpr size_t kEntDosTime = 20;      // u32
inline constexpr size_t kEntVersion = 24;      // byte
inline constexpr size_t kEntMethod = 25;       // byte
inline constexpr size_t kEntNameSize = 26;     // u16
inline constexpr size_t kEntAttributes = 28;   // u32
inline constexpr size_t kEntFixedSize = 32;    // the name follows here without kEntFlagLargeSizes
inline constexpr size_t kEntPackedHigh = 32;   // u32, only with kEntFlagLargeSizes
inline constexpr size_t kEntUnpackedHigh = 36; // u32, only with kEntFlagLargeSizes
inline constexpr size_t kEntLargeFixedSize = 40;
inline constexpr size_t kEntSaltSize = 8;

inline constexpr uint16_t kEntFlagContinuedFromPrev = 0x0001;
inline constexpr uint16_t kEntFlagContinuesInNext = 0x0002;
inline constexpr uint16_t kEntFlagEncrypted = 0x0004;
inline constexpr uint16_t kEntFlagOldComment = 0x0008;  // header CRC covers decoded fields only
inline constexpr uint16_t kEntFlagSolid = 0x0010;
inline constexpr uint16_t kEntDirectoryMask = 0x00E0;   // all three bits: a directory
inline constexpr uint16_t kEntFlagLargeSizes = 0x0100;
inline constexpr uint16_t kEntFlagWideName = 0x0200;
inline constexpr uint16_t kEntFlagSalt = 0x0400;
inline constexpr uint16_t kEntFlagVersionedName = 0x0800;
inline constexpr uint16_t kEntFlagExtTime = 0x1000;

// Without kEntFlagLargeSizes an unpacked low word of all ones means "size unknown".
inline constexpr uint32_t kOpenEndedLow = 0xFFFFFFFFu;
inline constexpr uint32_t kOpenEndedHigh = 0x7FFFFFFFu;

// A split part's data CRC of all ones means its packed CRC is not checked.
inline constexpr uint32_t kNoPackedCrc = 0xFFFFFFFFu;

inline constexpr uint8_t kMethodStored = 0x30;
inline constexpr uint8_t kMethodFastest = 0x31;
inline constexpr uint8_t kMethodBest = 0x35;
inline constexpr uint8_t kVersionLz29 = 29;
inline constexpr uint8_t kVersionLz36 = 36;
// From this version on split parts carry a packed-data CRC; below it, bit 0x10 of the attributes
// also marks a directory.
inline constexpr uint8_t kVersionPartCrc = 20;

// Host systems 0 to 2 store MS-DOS/Windows attribute bits; the others their own.
inline constexpr uint8_t kHostMsDos = 0;
inline constexpr uint8_t kHostOs2 = 1;
inline constexpr uint8_t kHostWin32 = 2;
inline constexpr uint8_t kHostUnix = 3;

inline constexpr uint32_t kEntAttrVolumeLabel = 0x08;
inline constexpr uint32_t kEntAttrDirectory = 0x10;
inline constexpr uint32_t kEntAttrArchive = 0x20;

// Bit 0 of a "CMT" service entry's attributes: the comment is UTF-16LE.
inline constexpr uint32_t kServiceFlagUnicodeComment = 0x01;

// Extended-time group (kEntFlagExtTime): a u16 with four 4-bit fields, modification time in the
// top nibble, then creation, access and archive time. In each nibble: 8 = present,
// 4 = add one second, 3 = number of sub-second bytes that follow (most significant bytes of a
// 24-bit count of 100 ns units). All but the modification time bring their own u32 DOS time.
inline constexpr unsigned kExtTimePresent = 8;
inline constexpr unsigned kExtTimeOddSecond = 4;
inline constexpr unsigned kExtTimeByteCountMask = 3;

// ---- End of archive (type 0x7B) ----------------------------------------------------------------
inline constexpr uint16_t kEndFlagNextVolume = 0x0001;
inline constexpr uint16_t kEndFlagDataCrc = 0x0002;       // u32 at offset 7
inline constexpr uint16_t kEndFlagZeroTailOk = 0x0004;    // last 7 bytes of the volume may be zero
inline constexpr uint16_t kEndFlagVolumeNumber = 0x0008;  // u16 after the data CRC

// ---- Old comment block (type 0x75) -------------------------------------------------------------
inline constexpr size_t kOldCommentReadSize = 13;

// ---- Encrypted headers ---------------------------------------------------------------------------
// Each encrypted block is an 8-byte salt followed by the header bytes in whole AES blocks.
inline constexpr size_t kHeaderCipherUnit = 16;

// ---- Names of service entries ------------------------------------------------------------------
inline constexpr char kServiceComment[] = "CMT";
inline constexpr char kServiceAcl[] = "ACL";
inline constexpr char kServiceStream[] = "STM";
inline constexpr char kServiceAuthenticity[] = "AV";
inline constexpr char kServiceRecovery[] = "RR";

// ---- Little-endian access ----------------------------------------------------------------------
inline uint16_t BlockLoadU16(const uint8_t* p) { return LoadLe16(p); }
inline uint32_t BlockLoadU32(const uint8_t* p) { return LoadLe32(p); }
// The module finds its archive by searching its own file for the marker, so the module's code
// must never hold the marker's seven bytes in a row (the search would stop there). Readers test
// for it with this, which the compiler turns into separate immediates; kArchiveMarker itself is
// for the writer.
inline constexpr uint32_t kArchiveMarkerHead = 0x21726F51;  // the first four bytes, "Qor!"
inline constexpr uint8_t kArchiveMarkerFirst = 0x51;
inline bool IsArchiveMarker(const uint8_t* p) {
  return BlockLoadU32(p) == kArchiveMarkerHead && p[4] == 0x1A && p[5] == 0x07 && p[6] == 0x00;
}

inline void BlockStoreU16(uint8_t* p, uint16_t v) { StoreLe16(p, v); }
inline void BlockStoreU32(uint8_t* p, uint32_t v) { StoreLe32(p, v); }
