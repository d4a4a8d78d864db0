// The whole test pass over an arbitrary file, as "qorpack test" and the module run it: marker
// search, headers, entry selection, packed streams across the decoders, decryption with a known
// password and the CRC checks. Further volumes are missing, so their prompt is declined.
#include <cstring>

#include "FuzzSupport.h"
#include "extract/Extraction.h"
#include "extract/ExtractSettings.h"

// The password the seed archives are made with.
static const char kPassword[] = "fuzz-password";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BeginInput();
  const char* path = fuzz::WriteScratchFile("test.qor", data, size);
  ExtractSettings settings;
  std::strcpy(settings.password, kPassword);
  settings.testOnly = true;
  settings.addArchiveName(path);
  settings.fileMasks.add("*", nullptr);
  RunExtraction(settings);
  return 0;
}
