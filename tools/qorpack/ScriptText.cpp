/*
 * Turns a script file into the bytes to store, and measures its text blocks against the module's
 * buffer. PrepareScript tells the form by the byte-order mark first, then by whether the text is
 * plain ASCII or decodes as UTF-8. OversizedBlock starts from the same file bytes, not from that
 * result: it brings them to UTF-8 through ScriptAsUtf8, splits them into lines and adds up the
 * blocks.
 */
#include "ScriptText.h"

#include <cctype>
#include <string>

#include "shell/Script.h"
#include "tools/lib/archive/NameField.h"

ScriptText PrepareScript(const std::vector<uint8_t>& file, bool forceUtf16) {
  ScriptText out;
  if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE) {
    out.bytes.assign(file.begin() + 2, file.end());
    // Clearing the lowest bit of the size drops half a UTF-16 unit at the end: 7 bytes become 6.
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
    // With forceUtf16 only a failed conversion leads here, so the result is not valid. Without it,
    // storing the bytes unchanged is an accepted outcome.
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

namespace {

// The script as the module reads it: UTF-8, whatever form the file had.
std::string ScriptAsUtf8(const std::vector<uint8_t>& file) {
  if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE) {
    std::u16string wide;
    for (size_t i = 2; i + 1 < file.size(); i += 2) wide.push_back(char16_t(file[i] | file[i + 1] << 8));
    std::string out;
    for (size_t i = 0; i < wide.size(); i++) {
      uint32_t c = wide[i];
      // A high surrogate and the low one after it make one character: D83D DE00 gives 0x10000 +
      // 0xF400 + 0x200 = 0x1F600, and ++i steps over the second unit. A surrogate without its
      // partner goes on as a three-byte sequence.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
      if (c < 0x80) {
        out += char(c);
      } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
      } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
      }
    }
    return out;
  }
  size_t start = file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF ? 3 : 0;
  return std::string(file.begin() + long(start), file.end());
}

bool SameNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  // Both must end together, or "Tex" and "Textual" would pass for "Text".
  return i == a.size() && b[i] == 0;
}

}  // namespace

std::string OversizedBlock(const std::vector<uint8_t>& file) {
  const std::string text = ScriptAsUtf8(file);
  // Lines as the module splits them: CR LF, CR or LF; a zero byte ends the script.
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size() && text[i] != 0; i++) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
      lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  // The last line has no line break to push it, so it is added here.
  lines.push_back(line);
  constexpr size_t kFieldMax = kScriptFieldSize - 1;
  constexpr size_t kBlockMax = kScriptBlockSize - 1;
  for (size_t n = 0; n < lines.size(); n++) {
    const std::string& l = lines[n];
    const size_t equals = l.find('=');
    const std::string keyword = l.substr(0, equals);
    // Text opens a block only when no '=' follows it; License does so with or without one.
    const bool text = SameNoCase(keyword, "Text") && equals == std::string::npos;
    if (!text && !SameNoCase(keyword, "License")) continue;
    size_t length = 0;
    for (size_t k = n + 1; k < lines.size(); k++) {
      std::string b = lines[k].substr(0, kFieldMax);
      // A zero length means that no line has been counted yet, so only a '{' before the content is
      // skipped; a later one counts as text.
      if (length == 0 && !b.empty() && b[0] == '{') continue;
      if (!b.empty() && b[0] == '}') break;
      while (!b.empty() && b.back() == ' ') b.pop_back();
      // The 2 stands for CR LF, so even an empty line makes the length nonzero. "abc" with two
      // trailing spaces adds 3 + 2 = 5.
      length += b.size() + 2;
    }
    if (length > kBlockMax)
      return std::string("the ") + (text ? "Text" : "License") + " block of line " + std::to_string(n + 1) + " is " +
             std::to_string(length) + " bytes; the installer shows at most " + std::to_string(kBlockMax);
  }
  return "";
}
