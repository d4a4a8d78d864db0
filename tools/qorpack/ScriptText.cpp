#include "ScriptText.h"

#include <string>

#include "tools/lib/archive/NameField.h"

ScriptText PrepareScript(const std::vector<uint8_t>& file, bool forceUtf16) {
  ScriptText out;
  if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE) {
    out.bytes.assign(file.begin() + 2, file.end());
    out.bytes.resize(out.bytes.size() & ~size_t(1));
    out.utf16 = true;
    return out;
  }
  size_t start = 0;
  if (file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF) start = 3;
  const std::string text(file.begin() + long(start), file.end());
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  std::u16string wide;
  if ((ascii && !forceUtf16) || !Utf8ToWide(text, wide)) {
    out.bytes.assign(text.begin(), text.end());
    out.valid = !forceUtf16;
    return out;
  }
  out.utf16 = true;
  for (char16_t c : wide) {
    out.bytes.push_back(uint8_t(c));
    out.bytes.push_back(uint8_t(c >> 8));
  }
  return out;
}
