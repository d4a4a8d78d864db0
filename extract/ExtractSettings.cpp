#include "extract/ExtractSettings.h"

#include <cstring>

#include "archive/HeaderRecords.h"
#include "platform/Paths.h"

ExtractSettings::~ExtractSettings() {
  // The password must not outlive the run in memory.
  volatile char* p = password;
  for (size_t i = 0; i < sizeof password; ++i) p[i] = 0;
}

int ExtractSettings::matchEntry(const EntryHeader& entry, bool* equal) {
  *equal = false;
  // Names the header reader could not hold whole are never selected.
  if (std::strlen(entry.name) >= size_t(kNameBufferSize)) return 0;
  size_t wideLength = 0;
  while (entry.wideName[wideLength]) ++wideLength;
  if (wideLength >= size_t(kNameBufferSize)) return 0;

  fileMasks.rewind();
  const char* mask;
  for (int number = 1; fileMasks.next(&mask); ++number) {
    if (MaskMatchesName(mask, entry.name)) {
      *equal = CompareTextNoCase(mask, entry.name) == 0;
      return number;
    }
  }
  return 0;
}
