/*
 * Fills the ${NAME} references of a script with values collected beforehand from NAME=VALUE texts.
 * AddScriptDefine puts each pair into the caller's map, so the pairs must be there before
 * ApplyScriptDefines runs. That function decodes the file to UTF-8, has Substitute write a
 * replaced copy, and encodes the result back into the form the file came in. The file is assigned
 * only once every step has succeeded, so a failure leaves it as it was.
 */
#include "ScriptDefines.h"

#include "tools/lib/archive/NameField.h"

namespace {

bool NameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9'); }

bool IsName(const std::string& s) {
  if (s.empty() || !NameStart(s[0])) return false;
  for (char c : s)
    if (!NameChar(c)) return false;
  return true;
}

bool Substitute(const std::string& in, const ScriptDefines& defines, std::string& out, std::string& error,
                int& line) {
  out.clear();
  line = 1;
  for (size_t i = 0; i < in.size(); i++) {
    if (in[i] == '\n') line++;
    if (in[i] == '$' && i + 1 < in.size() && in[i + 1] == '{') {
      const size_t close = in.find('}', i + 2);
      if (close != std::string::npos) {
        const std::string name = in.substr(i + 2, close - i - 2);
        if (IsName(name)) {
          const auto it = defines.find(name);
          if (it == defines.end()) {
            error = "${" + name + "} is not defined (give -D " + name + "=VALUE)";
            return false;
          }
          // The value goes to the output and is not scanned again: a ${B} inside the value of A
          // stays as text, and values cannot recurse.
          out += it->second;
          i = close;
          continue;
        }
      }
    }
    out += in[i];
  }
  return true;
}

}  // namespace

bool AddScriptDefine(const std::string& text, ScriptDefines& defines, std::string& error) {
  const size_t eq = text.find('=');
  const std::string name = text.substr(0, eq);
  if (eq == std::string::npos || !IsName(name)) {
    error = "-D takes NAME=VALUE (NAME of letters, digits and '_'), not '" + text + "'";
    return false;
  }
  // Only the first '=' splits, so A=B=C gives A the value B=C. A name given twice keeps its last
  // value.
  defines[name] = text.substr(eq + 1);
  return true;
}

bool ApplyScriptDefines(std::vector<uint8_t>& file, const ScriptDefines& defines, std::string& error, int& line) {
  line = 0;
  const bool utf16 = file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE;
  std::string text;
  if (utf16) {
    std::u16string wide;
    for (size_t i = 2; i + 1 < file.size(); i += 2) wide.push_back(char16_t(file[i] | file[i + 1] << 8));
    text = WideToUtf8(wide);
  } else {
    text.assign(file.begin(), file.end());
  }
  if (text.find("${") == std::string::npos) return true;  // the file stays byte for byte
  std::string out;
  if (!Substitute(text, defines, out, error, line)) return false;
  if (!utf16) {
    file.assign(out.begin(), out.end());
    return true;
  }
  std::u16string wide;
  if (!Utf8ToWide(out, wide)) {
    error = "a value of -D is not UTF-8";
    return false;
  }
  // Decoding skipped the byte-order mark, so it is put back before the units, low byte first.
  file = {0xFF, 0xFE};
  for (char16_t c : wide) {
    file.push_back(uint8_t(c));
    file.push_back(uint8_t(c >> 8));
  }
  return true;
}
