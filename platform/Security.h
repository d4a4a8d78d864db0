// NTFS security descriptors and named data streams: the system calls behind restoring them
// (the module, qorpack's extract) and reading them (qorpack's create on Windows).
//
// Restoring goes through a table of function pointers, so that a host test can stand in for an
// NT-family system and observe what would be set; the product never replaces it. The host
// backend reports no such system, and every restore is skipped. Named streams themselves are
// written as files named "base:stream" through DiskFile, so they need no call of their own here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

// The SECURITY_INFORMATION bits of a descriptor.
inline constexpr uint32_t kSecurityOwner = 0x1;
inline constexpr uint32_t kSecurityGroup = 0x2;
inline constexpr uint32_t kSecurityDacl = 0x4;
inline constexpr uint32_t kSecuritySacl = 0x8;

struct SecurityOps {
  // True on a system whose files carry security descriptors and named streams (NT family).
  bool (*available)();
  // Enables `privilege` ("SeSecurityPrivilege") in the process token. True only when the token
  // really holds it afterwards.
  bool (*enablePrivilege)(const char* privilege);
  // SetFileSecurity with the name-pair rule of platform/FileSystem.h. `descriptor` is a
  // self-relative SECURITY_DESCRIPTOR of `size` bytes, used as it is.
  bool (*setFileSecurity)(const char* name, const WideChar* wide, uint32_t information,
                          const uint8_t* descriptor, size_t size);
};

// The backend's table.
const SecurityOps& DefaultSecurityOps();
// The table in use.
const SecurityOps& Security();
// Tests only: installs a table (null restores the default); returns the previous one.
const SecurityOps* SetSecurityOps(const SecurityOps* ops);

// ---- Reading (qorpack's create) ---------------------------------------------------------------
// Only the Windows backend reads anything; the host backend reports that it cannot. These live
// apart from the restoring calls so that the module does not import them.

// True when this system can read security descriptors and named streams of its files.
bool CanReadNtfsData();

// The self-relative descriptor of `path` (owner, group, DACL) into `out` (capacity bytes);
// returns its size, or 0 when it cannot be read (`*needed` then holds the size asked for when
// the buffer was too small, else 0).
size_t ReadFileSecurity(const WideChar* path, uint8_t* out, size_t capacity, size_t* needed);

// One named data stream of a file, as the system lists it.
struct NamedStream {
  WideChar name[kNameBufferSize];  // ":name:$DATA"
  uint64_t size;
};
// Calls `each` for every named stream of `path` (the main, unnamed stream is left out). False
// when the list could not be read; a file without named streams is a success.
bool ListNamedStreams(const WideChar* path, void (*each)(void* context, const NamedStream& stream),
                      void* context);
