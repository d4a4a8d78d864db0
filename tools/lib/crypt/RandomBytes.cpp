/*
 * Fills a buffer from the system's random source, word by word through rand_s on Windows and
 * elsewhere through getrandom with /dev/urandom as the fallback; a false return may leave the
 * buffer partly filled.
 */
#ifdef _WIN32
#define _CRT_RAND_S  // rand_s: the CRT's wrapper around the system's cryptographic generator
#endif
#include "tools/lib/crypt/RandomBytes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32

bool FillRandomBytes(void* data, size_t size) {
  uint8_t* out = static_cast<uint8_t*>(data);
  while (size != 0) {
    unsigned int word = 0;
    if (rand_s(&word) != 0) return false;
    // The last word may be used only in part: 6 bytes take 4, then 2.
    const size_t n = size < sizeof(word) ? size : sizeof(word);
    std::memcpy(out, &word, n);
    out += n;
    size -= n;
  }
  return true;
}

#else

#include <cerrno>
#include <cstdio>
#include <sys/random.h>

bool FillRandomBytes(void* data, size_t size) {
  uint8_t* out = static_cast<uint8_t*>(data);
  while (size != 0) {
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;  // no getrandom (old kernel): try the device
    }
    out += got;
    size -= size_t(got);
  }
  if (size == 0) return true;

  // Reading goes on at `out`, so bytes getrandom has already delivered stay.
  std::FILE* f = std::fopen("/dev/urandom", "rb");
  if (f == nullptr) return false;
  const bool ok = std::fread(out, 1, size, f) == size;
  std::fclose(f);
  return ok;
}

#endif
