/*
 * Writes the template a translator fills in and turns the finished text into the block an
 * installer carries. Both ways rest on the same keys: the template puts each English text under a
 * key made from it, and the format check makes those keys again to find the English text an entry
 * replaces. Dialog texts for both come from one line-by-line reading of the embedded resource
 * script. A translator's text is converted first, then completed, and only then checked, so the
 * checks see the bytes that go into the block. Failures come back as false with a message in
 * `error`.
 */
#include "Translation.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "DialogScript.h"  // kDialogScript: the module's resources/dialogs.rc, generated
#include "platform/Format.h"
#include "report/Texts.h"
#include "shell/MessageTable.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

// Fourteen characters, but the comparisons below use only the first 13, so a text or module that
// lacks just the last '*' still counts as holding the marker.
const std::string kMarkerLine = "***messages***";
const std::string kArchiveMarkerStart("Qor!\x1a\x07", 6);

// The module finds its block within 64 search blocks of 8192 bytes that overlap by 16.
constexpr size_t kSearchReach = 64 * (8192 - 16);

bool ConvertFromUtf8(const std::string& text, int codePage, std::string& out, std::string& error) {
#ifdef _WIN32
  // This first call only measures, and fails on malformed UTF-8. Zero units are an error only when
  // there was text to convert.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
  if (units <= 0 && !text.empty()) {
    error = "the translation is not UTF-8 text";
    return false;
  }
  std::wstring wide(size_t(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), units);
  BOOL lossy = FALSE;
  // WC_NO_BEST_FIT_CHARS stops Windows from putting in a look-alike letter unnoticed. A character
  // the code page lacks sets `lossy` instead, and the text is refused.
  const int bytes = WideCharToMultiByte(UINT(codePage), WC_NO_BEST_FIT_CHARS, wide.data(), units, nullptr, 0,
                                        nullptr, &lossy);
  if ((bytes <= 0 && units > 0) || lossy) {
    error = "the translation has characters that code page " + std::to_string(codePage) + " does not have";
    return false;
  }
  out.assign(size_t(bytes), '\0');
  WideCharToMultiByte(UINT(codePage), WC_NO_BEST_FIT_CHARS, wide.data(), units, out.data(), bytes, nullptr, nullptr);
  return true;
#else
  iconv_t cd = iconv_open(("CP" + std::to_string(codePage)).c_str(), "UTF-8");
  if (cd == iconv_t(-1)) {
    error = "code page " + std::to_string(codePage) + " is not known here";
    return false;
  }
  // Four bytes of room for each input byte, and 16 more for an empty or tiny text, so the single
  // iconv call does not run out of space. The unused rest is cut off at the end.
  out.assign(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t outLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // A positive result counts characters iconv replaced with something that cannot be turned back,
  // so it is refused like an outright failure; only 0 means every character came through.
  if (r == size_t(-1) || r != 0) {
    error = errno == EILSEQ || r != size_t(-1)
                ? "the translation has characters that code page " + std::to_string(codePage) +
                      " does not have, or is not UTF-8 text"
                : "the translation cannot be converted to code page " + std::to_string(codePage);
    return false;
  }
  out.resize(out.size() - outLeft);
  return true;
#endif
}

// The block's escapes for a text shown on one line.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Doubled so that a backslash followed by 'n' in the text is not read back as a line break
      // by Unescape.
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default: out += c;
    }
  }
  return out;
}

// A key is eight characters and a closing zero. CheckFormatArguments relies on that width when it
// looks for '=' at index 8.
std::string Key(const std::string& text, const char* prefix, char kind) {
  char key[9];
  MessageKey(text.c_str(), prefix, kind, key);
  return key;
}

// The value is escaped here but the comment is written as given. Callers escape a text they pass
// as comment, since a raw line break would end the comment line and leave its tail to be read as a
// line of its own.
void Entry(std::string& out, const std::string& comment, const std::string& key, const std::string& value) {
  out += "; " + comment + "\r\n" + key + "=\"" + Escape(value) + "\"\r\n";
}

// A quoted string of the resource script at `p` (on the opening quote): "" is a quote.
std::string RcString(const std::string& line, size_t p) {
  // Returns what stands before the closing quote, or the rest of the line if there is none. For
  // example, "Say ""hi""" gives Say "hi".
  std::string out;
  for (size_t i = p + 1; i < line.size(); i++) {
    if (line[i] == '"') {
      if (i + 1 < line.size() && line[i + 1] == '"') {
        out += '"';
        i++;
        continue;
      }
      break;
    }
    if (line[i] == '\\' && i + 1 < line.size()) {
      const char n = line[++i];
      // \n and \t become control characters; any other escaped character stands for itself, so two
      // backslashes give one.
      out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
      continue;
    }
    out += line[i];
  }
  return out;
}

// The block's escapes undone, as the module reads them.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char n = text[i + 1];
      const char* from = "nrt\"\\";
      const char* to = "\n\r\t\"\\";
      // strchr also finds the closing zero of `from`, so a zero byte after the backslash has to be
      // ruled out. An unknown escape keeps its backslash.
      if (const char* k = std::strchr(from, n); k != nullptr && n != 0) {
        out += to[k - from];
        i++;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Every English text the module may translate, by its key.
std::map<std::string, std::string> EnglishTextsByKey() {
  // Equal messages fall together under one key. The size and layout direction entries of the
  // template are not put in here, so CheckFormatArguments passes over them.
  std::map<std::string, std::string> texts;
  for (int id = 0; id < 1000; id++) {
    const std::string text = EnglishText(id);
    if (!text.empty()) texts[Key(text, nullptr, kKindString)] = text;
  }
  for (const DialogText& t : ModuleDialogTexts()) texts[Key(t.text, t.dialog.c_str(), kKindDialog)] = t.text;
  return texts;
}

// The module shows its texts through a formatter: a translation that reads other arguments than
// the English text would read what the caller never passed (the module falls back to English
// for such an entry; here the translator is told). Entries are read as the module reads them.
bool CheckFormatArguments(const std::string& block, std::string& error) {
  const std::map<std::string, std::string> english = EnglishTextsByKey();
  size_t start = 0;
  while (start < block.size()) {
    // Either character ends a line, so CR LF yields an extra empty line, which the length test
    // below drops.
    size_t end = block.find_first_of("\r\n", start);
    if (end == std::string::npos) end = block.size();
    const std::string line = Unescape(block.substr(start, end - start));
    start = end + 1;
    if (line.size() < 10 || line[8] != '=' || line[9] != '"') continue;
    const auto found = english.find(line.substr(0, 8));
    if (found == english.end()) continue;
    // The line is already unescaped, so quotes inside the text look like the closing one and only
    // the last can be taken as the end. ABCDEFGH="Open \"%s\"" becomes a line of 20 characters
    // with its last quote at 19, and the 9 characters from index 10 are Open "%s". If the opening
    // quote at 9 is the last one, the text runs to the end of the line.
    const size_t close = line.rfind('"');
    const std::string text = close > 9 ? line.substr(10, close - 10) : line.substr(10);
    if (!SameFormatArguments(found->second.c_str(), text.c_str(), text.size())) {
      error = "the translation of " + found->first + " has other % directives than the English text: \"" +
              Escape(found->second) + "\" is translated as \"" + Escape(text) + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace

// Walks the script with two pieces of state: `dialog` is empty outside a dialog, and `inBody` is
// true between BEGIN and END. Texts come out in script order, so those of one dialog stay
// together, which TranslationTemplate needs for its headings.
std::vector<DialogText> ModuleDialogTexts() {
  std::vector<DialogText> texts;
  std::string dialog;
  bool inBody = false;
  const std::string script = kDialogScript;
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(start, end - start);
    start = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, 2, "//") == 0 || line[first] == '#') continue;
    line = line.substr(first);
    const size_t space = line.find_first_of(" \t\r");
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space);
    const size_t restStart = rest.find_first_not_of(" \t");
    // Only the first six letters are compared, so DIALOGEX starts a dialog too. Body lines are
    // left out because there the first word is a control, not a dialog's name.
    if (rest.compare(restStart == std::string::npos ? 0 : restStart, 6, "DIALOG") == 0 && !inBody) {
      dialog = word;
      continue;
    }
    if (dialog.empty()) continue;
    if (word == "BEGIN") {
      inBody = true;
      continue;
    }
    if (word == "END") {
      inBody = false;
      dialog.clear();
      continue;
    }
    // CAPTION "..." before the body; inside it, controls whose first argument is their text.
    if ((!inBody && word == "CAPTION") || inBody) {
      // A control whose first argument is not a quoted string, such as one that starts with its
      // id, has no text to translate.
      if (restStart == std::string::npos || rest[restStart] != '"') continue;
      const std::string text = RcString(rest, restStart);
      if (text.empty()) continue;
      // A text repeated within one dialog would get the same key again, so it is listed once. The
      // same text in another dialog is kept, as the dialog's name goes into the key.
      const bool seen = std::any_of(texts.begin(), texts.end(),
                                    [&](const DialogText& t) { return t.dialog == dialog && t.text == text; });
      if (!seen) texts.push_back({dialog, text});
    }
  }
  return texts;
}

std::string TranslationTemplate() {
  std::string out = kMarkerLine + "\r\n";
  out +=
      "; Translation of the installer module. Every entry is KEY=\"TEXT\": replace the text between\r\n"
      "; the quotes and keep the key; the line above each entry shows the English text. Lines\r\n"
      "; that start with ';' change nothing. Escapes: \\n \\r \\t \\\" \\\\. Save the file in the\r\n"
      "; code page of the systems the installer is for, or as UTF-8 and name that code page with\r\n"
      "; qorpack create --translation-codepage.\r\n"
      "\r\n; ---- Messages\r\n";
  for (int id = 100; id < kTextIdEnd; id++) {
    const std::string text = EnglishText(id);
    if (text.empty()) continue;
    Entry(out, Escape(text), Key(text, nullptr, kKindString), text);
  }
  std::string dialog;
  for (const DialogText& t : ModuleDialogTexts()) {
    if (t.dialog != dialog) {
      dialog = t.dialog;
      out += "\r\n; ---- Dialog " + dialog + "\r\n";
      // Written once, at the dialog's first text. Its key is made from an empty text, which no
      // control entry uses because ModuleDialogTexts drops empty texts.
      Entry(out, "size of " + dialog + " in percent of the English one, WIDTH*HEIGHT",
            Key("", dialog.c_str(), kKindDialog), "100*100");
    }
    Entry(out, Escape(t.text), Key(t.text, dialog.c_str(), kKindDialog), t.text);
  }
  out += "\r\n; ---- Layout direction: RTL lays every dialog out right to left\r\n";
  Entry(out, "LTR", Key("LTR", nullptr, kKindDialog), "LTR");
  return out;
}

bool PrepareTranslationBlock(const std::vector<uint8_t>& file, int codePage, std::vector<uint8_t>& block,
                             std::string& error) {
  std::string text(file.begin(), file.end());
  // Dropped before anything else: left in place, the mark would be converted as a character and
  // would keep the marker line from being found at the start.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (codePage != 0) {
    std::string converted;
    if (!ConvertFromUtf8(text, codePage, converted, error)) return false;
    text = converted;
  }
  // An empty file becomes the marker line alone, so the back() calls below have a character to
  // read.
  if (text.compare(0, 13, kMarkerLine, 0, 13) != 0) text = kMarkerLine + "\r\n" + text;
  if (text.back() != '\n' && text.back() != '\r') text += "\r\n";
  if (text.find(kArchiveMarkerStart) != std::string::npos) {
    error = "the translation holds the archive marker (Qor! 1A 07), where the module stops reading";
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    error = "the translation holds a zero byte, where the module stops reading (UTF-16 is not read)";
    return false;
  }
  // Measured after the additions, so they count too. An added marker line takes 16 bytes with its
  // line end, which leaves 65,520 of the 65,536 for the translator's text.
  if (text.size() > kMessageBlockLimit) {
    error = "the translation block is " + std::to_string(text.size()) + " bytes long; the module reads " +
            std::to_string(kMessageBlockLimit) + " at most";
    return false;
  }
  if (!CheckFormatArguments(text, error)) return false;
  // `block` is written only once every check has passed; on failure the caller's content stays as
  // it was.
  block.assign(text.begin(), text.end());
  return true;
}

bool CheckModuleForTranslation(const std::vector<uint8_t>& module, std::string& error) {
  // The reach is 64 times 8,176, or 523,264 bytes. The block follows the module, so each byte of
  // the module pushes it further from the start of the search.
  if (module.size() > kSearchReach) {
    error = "the module is " + std::to_string(module.size()) + " bytes long; its search finds a translation in the first " +
            std::to_string(kSearchReach) + " bytes only";
    return false;
  }
  const std::string bytes(module.begin(), module.end());
  // The same 13 characters PrepareTranslationBlock accepts as a marker. The search runs over the
  // whole module, zero bytes included, because the string was built from a range and not from a C
  // string.
  if (bytes.find(kMarkerLine.substr(0, 13)) != std::string::npos ||
      bytes.find(kArchiveMarkerStart) != std::string::npos) {
    error = "the module holds a marker of its own and would not find the translation";
    return false;
  }
  return true;
}
