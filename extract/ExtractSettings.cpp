/*
 * Stores the destination root in narrow and wide form, selects entries by the first mask that fits
 * their name, and wipes the password on destruction.
 */
#include "extract/ExtractSettings.h"

#include <cstring>

#include "archive/HeaderRecords.h"
#include "platform/Charset.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "report/Wipe.h"

ExtractSettings::~ExtractSettings() {
  // The password must not outlive the run in memory.
  SecureWipe(password, sizeof password);
}

bool ExtractSettings::setDestinationRoot(const char* narrow, const WideChar* wide) {
  destinationRoot[0] = 0;
  destinationRootWide[0] = 0;
  const size_t wideLength = wide ? WideLength(wide) : 0;
  // Both lengths are checked before either copy, so a root too long in one form leaves both empty.
  if (std::strlen(narrow) >= size_t(kNameBufferSize) || wideLength >= size_t(kNameBufferSize))
    return false;
  CopyText(destinationRoot, narrow, sizeof destinationRoot);
  if (wide) WideCopy(destinationRootWide, wide);
  return true;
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
  // Counting from 1 keeps 0 free for no match. The first match decides: with masks * and a.txt,
  // the entry a.txt returns 1 and equal stays false.
  for (int number = 1; fileMasks.next(&mask); ++number) {
    if (MaskMatchesName(mask, entry.name)) {
      *equal = CompareTextNoCase(mask, entry.name) == 0;
      return number;
    }
  }
  return 0;
}
