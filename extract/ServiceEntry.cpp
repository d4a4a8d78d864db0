/*
 * Applies what a service entry adds to an output file: a security descriptor or a named stream.
 * ApplyServiceEntry picks the handler by the entry's name, and both handlers unpack through
 * UnpackServiceData, one into memory, the other straight into the stream. Descriptor offsets and
 * stream names come from the archive, so they are checked before they reach the system. Where the
 * security interface is not available, the entry is counted in gSkipped instead. The privilege
 * flags and that count last until ResetServiceEntryState.
 */
#include "extract/ServiceEntry.h"

#include <cstring>

#include "archive/ArchiveReader.h"
#include "extract/ExtractSettings.h"
#include "extract/PackedStream.h"
#include "extract/ServiceData.h"
#include "file/DiskFile.h"
#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/FindFile.h"
#include "platform/GrowArray.h"
#include "platform/OsFile.h"
#include "platform/Security.h"
#include "report/ExitStatus.h"
#include "report/MessageLog.h"
#include "report/Texts.h"

namespace {

bool gPrivilegesRequested = false;
bool gSecurityPrivilegeHeld = false;
int gSkipped = 0;

// A stream path of this many UTF-16 units or more is not written.
constexpr size_t kStreamPathLimit = 1026;
constexpr size_t kStreamBufferSize = kStreamPathLimit;

constexpr uint16_t kSdSelfRelative = 0x8000;
constexpr uint16_t kSdDaclPresent = 0x0004;
constexpr uint16_t kSdSaclPresent = 0x0010;
constexpr size_t kSdHeaderSize = 20;

// Offset 0 means the SID is absent. Otherwise it takes 8 fixed bytes plus 4 for each
// sub-authority, whose number is in its second byte: at offset 20 with two of them it needs a
// descriptor of at least 36 bytes.
bool SidFits(const uint8_t* d, size_t size, uint32_t at) {
  if (at == 0) return true;
  if (at < kSdHeaderSize || at > size || size - at < 8) return false;
  return size_t(at) + 8 + 4 * size_t(d[at + 1]) <= size;
}

bool AclFits(const uint8_t* d, size_t size, uint32_t at) {
  if (at == 0) return true;
  // The order matters: size - at is unsigned and would wrap if at were beyond size.
  if (at < kSdHeaderSize || at > size || size - at < 8) return false;
  const size_t aclSize = BlockLoadU16(d + at + 2);
  if (aclSize < 8 || aclSize > size - at) return false;
  // Every ACE must lie within the ACL.
  const size_t count = BlockLoadU16(d + at + 4);
  // pos starts behind the 8-byte ACL header and never passes aclSize, so the subtractions below
  // cannot wrap. An ACL of 28 bytes with one ACE of 20 ends exactly at 28; a second ACE would find
  // no room for its 4-byte header.
  size_t pos = 8;
  for (size_t i = 0; i < count; ++i) {
    if (aclSize - pos < 4) return false;
    const size_t aceSize = BlockLoadU16(d + at + pos + 2);
    if (aceSize < 4 || aceSize > aclSize - pos) return false;
    pos += aceSize;
  }
  return true;
}

// Raises letters of `s` only, so `ascii` must be given in capitals. Both must end together: a mere
// prefix does not match.
bool EqualsNoCaseAscii(const WideChar* s, size_t n, const char* ascii) {
  size_t i = 0;
  for (; i < n && ascii[i]; ++i) {
    WideChar c = s[i];
    if (c >= u'a' && c <= u'z') c = WideChar(c - 32);
    if (c != WideChar(uint8_t(ascii[i]))) return false;
  }
  return i == n && ascii[i] == 0;
}

// What an "STM" entry's name allows.
enum class StreamName { kUsable, kIgnored, kNotData };

// `name` (n units) as stored: ":name" or ":name:$DATA".
StreamName CheckStreamName(const WideChar* name, size_t n) {
  if (n == 0 || name[0] != u':') return StreamName::kIgnored;
  for (size_t i = 0; i < n; ++i)
    if (name[i] == u'\\' || name[i] == u'/') return StreamName::kIgnored;
  size_t end = 1;
  while (end < n && name[end] != u':' && name[end] != 0) ++end;
  // A zero unit would end the name early at the system call: what follows it must not count.
  if (end < n && name[end] == 0) return StreamName::kNotData;
  if (end == 1) return StreamName::kNotData;  // "::$DATA" is the file's own data
  if (end == n) return StreamName::kUsable;
  // For ":a:$data" end is 2 and the comparison starts at the "$". A bare trailing colon, as in
  // ":a:", leaves nothing to compare and is refused.
  return EqualsNoCaseAscii(name + end + 1, n - end - 1, "$DATA") ? StreamName::kUsable
                                                                 : StreamName::kNotData;
}

void SkipWithoutSystem() { ++gSkipped; }

}  // namespace

void EnableSecurityPrivileges() {
  // The request is made once, whether or not it succeeds; later calls rely on the remembered
  // result.
  if (gPrivilegesRequested) return;
  gPrivilegesRequested = true;
  if (Security().enablePrivilege("SeSecurityPrivilege")) gSecurityPrivilegeHeld = true;
  Security().enablePrivilege("SeRestorePrivilege");
}

int SkippedServiceEntries() { return gSkipped; }

void ResetServiceEntryState() {
  gPrivilegesRequested = false;
  gSecurityPrivilegeHeld = false;
  gSkipped = 0;
}

bool IsSelfContainedDescriptor(const uint8_t* d, size_t size) {
  if (d == nullptr || size < kSdHeaderSize || d[0] != 1) return false;
  const uint16_t control = BlockLoadU16(d + 2);
  if (!(control & kSdSelfRelative)) return false;
  const uint32_t owner = BlockLoadU32(d + 4), group = BlockLoadU32(d + 8);
  // An ACL offset counts only when its control bit is set. A set bit with offset 0 passes, since
  // that describes a null ACL.
  const uint32_t sacl = BlockLoadU32(d + 12), dacl = BlockLoadU32(d + 16);
  return SidFits(d, size, owner) && SidFits(d, size, group) &&
         (!(control & kSdSaclPresent) || AclFits(d, size, sacl)) &&
         (!(control & kSdDaclPresent) || AclFits(d, size, dacl));
}

void ApplyServiceEntry(const ExtractSettings& settings, ArchiveReader& reader,
                       const char* password, const char* name, const WideChar* wide) {
  const char* kind = reader.serviceEntry.name;
  if (settings.restoreSecurity && std::strcmp(kind, kServiceAcl) == 0)
    ApplySecurity(reader, password, name, wide);
  if (std::strcmp(kind, kServiceStream) == 0) ExtractStream(reader, password, name, wide);
}

void ApplySecurity(ArchiveReader& reader, const char* password, const char* name,
                   const WideChar* wide) {
  if (!Security().available()) {
    SkipWithoutSystem();
    return;
  }
  GrowArray<uint8_t> descriptor;
  PackedStream stream;
  if (!UnpackServiceData(reader, stream, &descriptor, nullptr, password)) return;
  // Has to run before the mask is built, because it sets gSecurityPrivilegeHeld. Setting a SACL
  // needs that privilege, so without it the SACL is left out and the rest is still applied.
  EnableSecurityPrivileges();
  uint32_t information = kSecurityOwner | kSecurityGroup | kSecurityDacl;
  if (gSecurityPrivilegeHeld) information |= kSecuritySacl;
  if (IsSelfContainedDescriptor(descriptor.data(), descriptor.size()) &&
      Security().setFileSecurity(name, wide && wide[0] ? wide : nullptr, information,
                                 descriptor.data(), descriptor.size()))
    return;
  ReportError(reader.name(), LoadText(kTextSecurityFailed), reader.name(), name);
  gExitStatus.SetCode(kExitWarning);
}

void ExtractStream(ArchiveReader& reader, const char* password, const char* name,
                   const WideChar* wide) {
  if (!Security().available()) {
    SkipWithoutSystem();
    return;
  }
  WideChar path[kStreamBufferSize];
  if (wide && wide[0]) {
    WideCopyN(path, wide, kNameBufferSize - 1);
    path[kNameBufferSize - 1] = 0;
  } else if (!AnsiToWide(name, path, kNameBufferSize)) {
    path[0] = 0;
  }
  size_t length = WideLength(path);
  if (length == 1) {
    // "x:name" would name drive x.
    path[2] = path[0];
    // The letter was moved first, as this line overwrites it: "x" becomes ".\x", and stream ":s"
    // then gives ".\x:s".
    path[0] = u'.';
    path[1] = u'\\';
    path[3] = 0;
    length = 3;
  }

  const EntryHeader& entry = reader.serviceEntry;
  // The name is stored as 16-bit units without a terminator; an odd last byte is dropped.
  const size_t units = entry.serviceDataSize / 2;
  WideChar streamName[kStreamBufferSize];
  const size_t kept = units < kStreamBufferSize - 1 ? units : kStreamBufferSize - 1;
  for (size_t i = 0; i < kept; ++i) streamName[i] = WideChar(BlockLoadU16(entry.serviceData + 2 * i));
  streamName[kept] = 0;
  const StreamName check = CheckStreamName(streamName, kept);
  if (check == StreamName::kIgnored) return;
  // Counts all units, not the kept ones, so a name cut to fit streamName is refused here. What
  // passes is at most 1025 units, which with the terminator just fills path.
  if (length + units >= kStreamPathLimit) {
    gExitStatus.SetCode(kExitCrc);
    return;
  }
  if (check == StreamName::kNotData) {
    char shown[kNameBufferSize];
    if (!WideToAnsi(streamName, shown, kNameBufferSize)) shown[0] = 0;
    ReportError(reader.name(), LoadText(kTextStreamNotData), name, shown);
    gExitStatus.SetCode(kExitWarning);
    return;
  }
  WideCopy(path + length, streamName);
  char narrowPath[kNameBufferSize];
  if (!WideToAnsi(path, narrowPath, kNameBufferSize)) narrowPath[0] = 0;

  FoundFile base;
  base.rawCreationTime = base.rawLastAccessTime = base.rawLastWriteTime = 0;
  const WideChar* baseWide = wide && wide[0] ? wide : nullptr;
  // Times and attributes are fetched before the stream is created, since writing it changes the
  // file's times.
  const bool found = FindSingle(name, baseWide, base);
  const bool readOnly = found && (base.attributes & kAttrReadOnly);
  // A read-only file would refuse the new stream, so the bit is lifted for the time of writing.
  if (readOnly) SetAttributes(name, baseWide, base.attributes & ~kAttrReadOnly);

  DiskFile stream;
  if (stream.createReported(narrowPath, path)) {
    // A stream that fails its check stays open and is deleted with the object, as a file is.
    PackedStream data;
    if (UnpackServiceData(reader, data, nullptr, &stream, password)) stream.close();
  }
  DiskFile file;
  if (found && file.open(name, baseWide, true)) {
    // Writing a stream counts as writing the file.
    OsFile().setTimes(file.handle(), &base.rawCreationTime, &base.rawLastAccessTime,
                      &base.rawLastWriteTime);
    file.close();
  }
  // Comes last, once the file has been reopened for its times, and also runs when the stream could
  // not be created or unpacked.
  if (readOnly) SetAttributes(name, baseWide, base.attributes);
}
