/*
 * Looks up message texts by id and returns them as UTF-8 in rotating buffers. LoadText copies the
 * English text into the next buffer, lets an installed translator rewrite it in place, and
 * converts the result from the system's code page only when it is not plain ASCII. The buffers,
 * their index and the translator are shared without a lock, so calls must not overlap between
 * threads. Many texts are printf formats: an edited or translated one must keep the placeholders
 * its callers fill.
 */
#include "report/Texts.h"

#include "platform/Charset.h"
#include "platform/Strings.h"

namespace {

struct TextEntry {
  int id;
  const char* text;
};

// The search takes the first match, so the order is free but a repeated id would hide the later
// entry. LoadText limits a text to 255 bytes even without a translator.
constexpr TextEntry kEnglishTexts[] = {
    {100, "Select destination folder"},
    {101, "Extracting %s"},
    {102, "Skipping %s"},
    {103, "Unexpected end of archive"},
    {104, "The file \"%s\" header is corrupt"},
    {105, "The archive comment header is corrupt"},
    {106, "The archive comment is corrupt"},
    {107, "Not enough memory"},
    {108, "Unknown method in %s"},
    {109, "Cannot open %s"},
    {110, "Cannot create %s"},
    {111, "Cannot create folder %s"},
    {112, "CRC failed in the encrypted file %s (wrong password ?)"},
    {113, "CRC failed in %s"},
    {114, "Packed data CRC failed in %s"},
    {115, "Wrong password for %s"},
    {116, "Write error in the file %s. Probably the disk is full"},
    {117, "Read error in the file %s"},
    {118, "File close error"},
    {119, "The required volume is absent"},
    {120, "The archive is either in unknown format or damaged"},
    {121, "Extracting from %s"},
    {123, "Next volume"},
    {124, "The archive header is corrupt"},
    {125, "Close"},
    {126, "Error"},
    {127, "Errors encountered while performing the operation\nLook at the information window for more details"},
    {128, "bytes"},
    {129, "modified on"},
    {130, "folder is not accessible"},
    {131, "Some files could not be created.\nPlease close all applications, reboot Windows and restart this installation"},
    {132, "Some installation files are corrupt.\nPlease download a fresh copy and retry the installation"},
    {133, "All files"},
    {150, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"},
    {151, "<li>Use <b>Browse</b> button to select the destination"},
    {152, "folder from the folders tree. It can be also entered"},
    {153, "manually.</lI><br><br>"},
    {154, "<lI>If the destination folder does not exist, it will be"},
    {155, "created automatically before extraction.</lI></ul>"},
    {200, "Not a data stream, skipped: %s%s"},
    {201, "Not deleted, outside the destination folder:"},
    {202, "%s has control characters; created as %s"},
    {203, "Replacing %s"},
    {204, "No password given for %s (-p<PASSWORD>)"},
    {205, "Exit code"},
    {206, "Installer switches"},
    {207, "-s, /s\n    install without a dialog or a question"},
    {208, "-d<PATH>, /D=<PATH>\n    install into the folder PATH (in double quotes if it holds a space)"},
    {209, "-p<PASSWORD>\n    the password of the encrypted files"},
    {210, "-log<FILE>, /LOG=<FILE>\n    write the log to FILE as well"},
    {211, "-?, /?, -h\n    this list"},
    {215, "%s begins in a previous volume and was not extracted"},
    {220, "Wrong password"},
    {222, "Not deleted, a link the system would follow:"},
    {223, "No shortcut, its folder is outside the menu:"},
};

constexpr int kLoadTextBuffers = 8;
char gBuffers[kLoadTextBuffers][kLoadTextSize];
int gNextBuffer = 0;
TextTranslator gTranslator = nullptr;

}  // namespace

const char* EnglishText(int id) {
  for (const TextEntry& e : kEnglishTexts)
    if (e.id == id) return e.text;
  return "";
}

const char* LoadText(int id) {
  char* buffer = gBuffers[gNextBuffer];
  // After buffer 7 the index wraps, (7 + 1) % 8 = 0, and the oldest result is overwritten.
  gNextBuffer = (gNextBuffer + 1) % kLoadTextBuffers;
  CopyText(buffer, EnglishText(id), kTranslatedTextSize);
  if (gTranslator == nullptr) return buffer;
  // Called for an empty text too; only so can an id missing from the table, such as
  // kTextSecurityFailed, get a text.
  gTranslator(buffer, kTranslatedTextSize);
  // Keeps the scan below inside the buffer if the translator filled all 256 bytes.
  buffer[kTranslatedTextSize - 1] = 0;
  // A translation is written in the system's code page; the texts are UTF-8 from here on, as the
  // script and the log are.
  const char* p = buffer;
  while (*p != 0 && static_cast<uint8_t>(*p) < 0x80) p++;
  if (*p == 0) return buffer;
  WideChar wide[kTranslatedTextSize];
  // The wide copy is complete before the buffer is written again, so it can be both source and
  // result. If either conversion fails, the English text replaces whatever is there.
  if (!AnsiToWide(buffer, wide, kTranslatedTextSize) || !WideToUtf8(wide, buffer, kLoadTextSize))
    CopyText(buffer, EnglishText(id), kLoadTextSize);
  return buffer;
}

// Null turns translation off; the returned value lets a caller put the earlier translator back.
TextTranslator SetTextTranslator(TextTranslator translator) {
  const TextTranslator previous = gTranslator;
  gTranslator = translator;
  return previous;
}
