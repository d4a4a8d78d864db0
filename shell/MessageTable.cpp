#include "shell/MessageTable.h"

#include <cstring>

#include "archive/BlockFormat.h"
#include "crypt/Crc32.h"
#include "platform/Format.h"
#include "platform/Memory.h"
#include "platform/OsFile.h"
#include "report/ExitStatus.h"
#include "report/Texts.h"

namespace {

struct MessageTable {
  char* data = nullptr;  // unescaped block, entries separated by form feeds, zero-terminated
  size_t size = 0;
  bool rtl = false;
};

MessageTable gMessages;

constexpr char kEntrySeparator = '\x0C';

// The search runs over the module's own file, so neither marker may stand in the module's code
// as bytes in a row: the search would stop at the one or take the other for the block. Both
// tests compare in pieces, which the compiler turns into immediates.
bool IsArchiveMarkerStart(const void* at) {
  const uint8_t* p = static_cast<const uint8_t*>(at);
  return BlockLoadU32(p) == kArchiveMarkerHead && p[4] == 0x1A && p[5] == 0x07;
}

bool IsMessageMarker(const uint8_t* p) {
  return p[0] == '*' && p[1] == '*' && p[2] == '*' && std::memcmp(p + 3, "messages", 8) == 0 && p[11] == '*' &&
         p[12] == '*';
}
constexpr size_t kArchiveMarkerStartSize = 6;
constexpr uint32_t kSearchBlock = 8192;
constexpr int kSearchBlocks = 64;
constexpr uint32_t kSearchOverlap = 16;

// File position of the marker, or -1 when the file has none before the archive.
int64_t FindBlock(OsHandle file, uint8_t* buffer) {
  const OsFileOps& os = OsFile();
  uint64_t start = 0;
  for (int block = 0; block < kSearchBlocks; block++) {
    uint32_t n = 0;
    if (!os.seek(file, int64_t(start), SeekOrigin::Begin, nullptr)) return -1;
    if (!os.read(file, buffer, kSearchBlock, &n) || n < kSearchOverlap) return -1;
    for (uint32_t i = 0; i + kSearchOverlap <= n; i++) {
      if (IsMessageMarker(buffer + i)) return int64_t(start + i);
      if (IsArchiveMarkerStart(buffer + i)) return -1;
    }
    // A short block was the end of the file: its overlap has been searched already.
    if (n < kSearchBlock) return -1;
    start += n - kSearchOverlap;
  }
  return -1;
}

// Escapes to their characters and line ends to entry separators, in place, up to a zero byte or
// the archive marker (the block cannot hold it, so it is where the archive's bytes begin).
size_t Unescape(char* data, size_t size) {
  size_t out = 0;
  for (size_t i = 0; i < size && data[i] != 0;) {
    if (i + kArchiveMarkerStartSize <= size && IsArchiveMarkerStart(data + i)) break;
    char c = data[i++];
    if (c == '\r' || c == '\n') {
      c = kEntrySeparator;
    } else if (c == '\\' && i < size) {
      switch (data[i]) {
        case 'n': c = '\n'; i++; break;
        case 'r': c = '\r'; i++; break;
        case 't': c = '\t'; i++; break;
        case '"': c = '"'; i++; break;
        case '\\': c = '\\'; i++; break;
        default: break;  // the backslash stands for itself
      }
    }
    data[out++] = c;
  }
  data[out] = 0;
  return out;
}

// The text of the entry for `key`, with its length; null when there is none.
const char* FindEntry(const char key[9], size_t* length) {
  const char* p = gMessages.data;
  const char* end = gMessages.data + gMessages.size;
  while (p < end) {
    while (p < end && *p == kEntrySeparator) p++;
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != kEntrySeparator) lineEnd++;
    if (lineEnd - p >= 10 && std::memcmp(p, key, 8) == 0 && p[8] == '=' && p[9] == '"') {
      const char* text = p + 10;
      const char* close = lineEnd;
      while (close > text && close[-1] != '"') close--;
      // Without a closing quote the text runs to the end of the line.
      const char* textEnd = close > text ? close - 1 : lineEnd;
      *length = size_t(textEnd - text);
      return text;
    }
    p = lineEnd;
  }
  return nullptr;
}

void TranslateLoadText(char* text, int capacity) { Translate(text, text, capacity, nullptr, kKindString); }

}  // namespace

void MessageKey(const char* text, const char* prefix, char kind, char key[9]) {
  uint32_t crc = Crc32Update(0xFFFFFFFFu, &kind, 1);
  if (prefix != nullptr) crc = Crc32Update(crc, prefix, std::strlen(prefix));
  crc = Crc32Update(crc, text, std::strlen(text));
  // Lower-case hexadecimal, eight digits (no C library printf in the module).
  const uint32_t value = ~crc;
  for (int i = 0; i < 8; i++) key[i] = "0123456789abcdef"[(value >> (28 - 4 * i)) & 0xF];
  key[8] = 0;
}

void Translate(const char* text, char* out, int capacity, const char* prefix, char kind) {
  if (capacity <= 0) return;
  const size_t room = size_t(capacity) - 1;
  const char* source = text;
  size_t length = std::strlen(text);
  if (gMessages.data != nullptr) {
    char key[9];
    MessageKey(text, prefix, kind, key);
    size_t found = 0;
    // A text shown through the formatter must read the arguments the English one reads, or it
    // would read what its caller never passed: such an entry counts as missing.
    const char* entry = FindEntry(key, &found);
    if (entry != nullptr && SameFormatArguments(text, entry, found)) {
      source = entry;
      length = found;
    }
  }
  if (length > room) length = room;
  std::memmove(out, source, length);
  out[length] = 0;
}

void ClearMessageTable() {
  MemFree(gMessages.data);
  gMessages = MessageTable{};
  SetTextTranslator(nullptr);
}

void LoadMessageTable(const char* modulePath, const WideChar* wideModulePath) {
  ClearMessageTable();
  const OsFileOps& os = OsFile();
  const OsHandle file = os.openExisting(modulePath, wideModulePath, false);
  if (file == kInvalidOsHandle) return;
  // The search buffer is reused for the block: the block's size covers it.
  uint8_t* buffer = static_cast<uint8_t*>(AllocOrReport(kMessageBlockLimit + 1024));
  if (buffer != nullptr) {
    const int64_t at = FindBlock(file, buffer);
    uint32_t n = 0;
    if (at >= 0 && os.seek(file, at, SeekOrigin::Begin, nullptr) &&
        os.read(file, buffer, uint32_t(kMessageBlockLimit), &n)) {
      gMessages.data = reinterpret_cast<char*>(buffer);
      gMessages.size = Unescape(gMessages.data, n);
      buffer = nullptr;
    }
    MemFree(buffer);
  }
  os.close(file);
  if (gMessages.data == nullptr) return;

  char direction[8];
  Translate("LTR", direction, sizeof direction, nullptr, kKindDialog);
  gMessages.rtl = std::strcmp(direction, "RTL") == 0;
  SetTextTranslator(TranslateLoadText);
}

void DialogSizeFactors(const char* templateName, int* x, int* y) {
  char factors[kDialogTextSize];
  Translate("", factors, sizeof factors, templateName, kKindDialog);
  *x = *y = 100;
  const char* star = std::strchr(factors, '*');
  if (star == nullptr) return;
  auto number = [](const char* p) {
    // Digits beyond what a percentage can sensibly be would overflow; stop growing there.
    int value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
      if (value < 100000) value = value * 10 + (*p - '0');
    return value;
  };
  *x = number(factors);
  *y = number(star + 1);
}

bool MessageTableRtl() { return gMessages.rtl; }
