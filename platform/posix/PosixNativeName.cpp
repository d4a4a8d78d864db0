/*
 * Builds the host's form of a name in a buffer of kNativeNameSize bytes, from the wide or the
 * narrow name, with '/' as separator; a name that comes out empty is refused.
 */
#include "platform/posix/NativeName.h"

#include <cstring>

#include "platform/Charset.h"
#include "platform/FileSystem.h"

bool NativeName(const char* name, const WideChar* wide, char* out) {
  if (UseWideName(wide)) {
    if (!WideToUtf8(wide, out, kNativeNameSize)) return false;
  } else {
    if (name == nullptr) return false;
    const size_t n = std::strlen(name);
    if (n >= static_cast<size_t>(kNativeNameSize)) return false;
    std::memcpy(out, name, n + 1);
  }
  if (out[0] == 0) return false;
  for (char* p = out; *p != 0; p++)
    if (*p == '\\') *p = '/';
  return true;
}
