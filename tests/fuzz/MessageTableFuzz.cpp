// The translation block reader over an arbitrary module file, then every text id through the
// translator it installed.
#include "FuzzSupport.h"
#include "report/Texts.h"
#include "shell/MessageTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BeginInput();
  const char* path = fuzz::WriteScratchFile("module.exe", data, size);
  LoadMessageTable(path, nullptr);
  for (int id = kTextSelectDestination; id <= kTextHelp6; ++id) LoadText(id);
  SetTextTranslator(nullptr);
  return 0;
}
