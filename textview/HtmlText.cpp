#include "textview/HtmlText.h"

#include <cstdint>
#include <cstring>

#include "platform/Charset.h"
#include "platform/Memory.h"
#include "report/ExitStatus.h"

namespace {

constexpr char kStyle[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
constexpr char kHtmlStart[] = "<html>";
constexpr char kHead[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
constexpr char kCharset[] = "utf-8\"></head>";
constexpr char kHtmlEnd[] = "</html>";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// True when `s` begins with `word` (lower case), case ignored. Stops at the terminator of `s`.
bool StartsWithNoCase(const char* s, const char* word) {
  for (; *word != 0; s++, word++)
    if (Lower(*s) != *word) return false;
  return true;
}

// Appends into a bounded buffer; everything past the capacity (terminator kept) is dropped.
struct Writer {
  char* out;
  size_t capacity;
  size_t length = 0;

  void put(char c) {
    if (length + 1 < capacity) out[length++] = c;
  }
  void put(const char* s) {
    while (*s != 0) put(*s++);
  }
  void put(const char* s, size_t n) {
    for (size_t i = 0; i < n; i++) put(s[i]);
  }
  void finish() {
    if (capacity > 0) out[length] = 0;
  }
};

}  // namespace

bool IsHtml(const char* text) {
  for (const char* p = text; *p != 0; p++) {
    if (p[0] != '<' || p[1] != '/') continue;
    for (int i = 2; i <= 19 && p[i] != 0; i++)
      if (p[i] == '>') return true;
  }
  return false;
}

size_t HtmlBufferSize(const char* text) {
  const size_t length = std::strlen(text);
  if (length > (SIZE_MAX - 256) / 6) return 0;
  return 6 * length + 256;
}

void PlainToHtml(char* buffer, size_t capacity) {
  if (capacity == 0) return;
  const size_t length = std::strlen(buffer);
  char* input = static_cast<char*>(AllocOrReport(length + 1));
  if (input == nullptr) return;
  std::memcpy(input, buffer, length + 1);

  Writer w{buffer, capacity};
  w.put(kStyle);
  for (size_t i = 0; i < length;) {
    if (std::strncmp(input + i, "\r\n\r\n", 4) == 0) {
      size_t pairs = 0;
      while (input[i] == '\r' && input[i + 1] == '\n') {
        pairs++;
        i += 2;
      }
      for (size_t k = 1; k < pairs; k++) w.put("<br>");
      continue;
    }
    if (input[i] == ' ' && i > 0 && input[i - 1] == ' ')
      w.put("&nbsp;");
    else
      w.put(input[i]);
    i++;
  }
  w.finish();
  MemFree(input);
}

bool BuildHtmlDocument(const char* text, bool utf8, char* buffer, size_t capacity) {
  const size_t bound = HtmlBufferSize(text);
  if (bound == 0 || capacity < bound) return false;
  const bool html = IsHtml(text);

  Writer w{buffer, capacity};
  w.put(kHtmlStart);
  size_t charsetAt = 0;
  if (utf8) {
    w.put(kHead);
    charsetAt = w.length;
    w.put(kCharset);
  }
  const char* body = text;
  while (*body == ' ') body++;
  if (StartsWithNoCase(body, kHtmlStart)) {
    // A full page brings its own start and end tags.
    w.put(body + sizeof kHtmlStart - 1);
  } else {
    w.put(text);
    w.put(kHtmlEnd);
  }
  w.finish();

  if (!html) {
    PlainToHtml(buffer, capacity);
    charsetAt += sizeof kStyle - 1;  // the style element now stands in front
  }
  if (!utf8) return true;

  // The shell's text is UTF-8; it is checked on its way behind the byte-order mark (UTF-8 ->
  // UTF-16 -> UTF-8), so that bytes that are no UTF-8 become U+FFFD instead of reaching the
  // browser. Every byte becomes at most one UTF-16 unit and every unit at most three UTF-8 bytes.
  const size_t length = std::strlen(buffer);
  bool converted = false;
  if (length < size_t(INT32_MAX) / 3 - 8) {
    const int wideCapacity = int(length) + 1;
    const int utf8Capacity = 3 * int(length) + 1;
    WideChar* wide = static_cast<WideChar*>(AllocOrReport(sizeof(WideChar) * size_t(wideCapacity)));
    char* bytes = static_cast<char*>(AllocOrReport(size_t(utf8Capacity)));
    if (wide != nullptr && bytes != nullptr && Utf8ToWideStrict(buffer, wide, wideCapacity) &&
        WideToUtf8(wide, bytes, utf8Capacity)) {
      const size_t utf8Length = std::strlen(bytes);
      if (utf8Length + 3 < capacity) {
        buffer[0] = char(0xEF);
        buffer[1] = char(0xBB);
        buffer[2] = char(0xBF);
        std::memcpy(buffer + 3, bytes, utf8Length + 1);
        // The ANSI form was longer where characters took two bytes there and fewer here.
        std::memset(buffer + 3 + utf8Length, 0, capacity - 3 - utf8Length);
        converted = true;
      }
    }
    MemFree(wide);
    MemFree(bytes);
  }
  if (!converted) buffer[charsetAt] = '_';
  return true;
}

char* HtmlToPlain(const char* text) {
  const bool html = IsHtml(text);
  const size_t length = std::strlen(text);
  char* out = static_cast<char*>(AllocOrReport(length + 1));
  if (out == nullptr) return nullptr;
  size_t n = 0;
  auto endsWithSpace = [&] { return n > 0 && out[n - 1] == ' '; };

  const char* p = text;
  while (*p != 0) {
    if (*p != '<') {
      if (html && (*p == '\r' || *p == '\n')) {
        if (n > 0 && !endsWithSpace()) out[n++] = ' ';
        p++;
        continue;
      }
      if (html && *p == '&') {
        const char* semicolon = nullptr;
        for (int i = 1; i <= 19 && p[i] != 0; i++) {
          if (p[i] == ';') {
            semicolon = p + i;
            break;
          }
        }
        if (semicolon != nullptr) {
          p = semicolon + 1;
          continue;
        }
      }
      if (!(*p == ' ' && endsWithSpace())) out[n++] = *p;
      p++;
      continue;
    }
    // A tag. The line breaks it stands for never take more room than the tag itself.
    if (StartsWithNoCase(p, "</p>")) {
      std::memcpy(out + n, "\r\n\r\n", 4);
      n += 4;
    } else if (StartsWithNoCase(p, "<br>")) {
      std::memcpy(out + n, "\r\n", 2);
      n += 2;
    }
    if (StartsWithNoCase(p, "<style>")) {
      const char* q = p + 7;
      while (*q != 0 && !StartsWithNoCase(q, "</style>")) q++;
      p = *q != 0 ? q + 8 : q;
    } else {
      const char* q = std::strchr(p, '>');
      p = q != nullptr ? q + 1 : p + std::strlen(p);
    }
  }
  out[n] = 0;
  return out;
}
