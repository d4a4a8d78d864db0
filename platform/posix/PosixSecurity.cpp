// The host has neither NTFS security descriptors nor named streams: nothing is restored and
// nothing can be read.
#include "platform/Security.h"

namespace {

bool NotAvailable() { return false; }
bool NoPrivilege(const char*) { return false; }
bool NoSecurity(const char*, const WideChar*, uint32_t, const uint8_t*, size_t) { return false; }

constexpr SecurityOps kPosixSecurityOps = {NotAvailable, NoPrivilege, NoSecurity};

}  // namespace

const SecurityOps& DefaultSecurityOps() { return kPosixSecurityOps; }

bool CanReadNtfsData() { return false; }

size_t ReadFileSecurity(const WideChar*, uint8_t*, size_t, size_t* needed) {
  if (needed) *needed = 0;
  return 0;
}

bool ListNamedStreams(const WideChar*, void (*)(void*, const NamedStream&), void*) {
  return false;
}
