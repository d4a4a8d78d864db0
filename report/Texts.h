// The module's message texts by string id: the English built-in table, passed through an
// optional translator (the message table of the module's file).
#pragma once

enum TextId : int {
  kTextSelectDestination = 100,
  kTextExtracting = 101,
  kTextSkipping = 102,
  kTextUnexpectedEnd = 103,
  kTextHeaderCorrupt = 104,
  kTextCommentHeaderCorrupt = 105,
  kTextCommentCorrupt = 106,
  kTextNoMemory = 107,
  kTextUnknownMethod = 108,
  kTextCannotOpen = 109,
  kTextCannotCreate = 110,
  kTextCannotCreateFolder = 111,
  kTextCrcEncrypted = 112,
  kTextCrcFailed = 113,
  kTextPackedCrcFailed = 114,
  kTextWrongPassword = 115,
  kTextWriteError = 116,
  kTextReadError = 117,
  kTextCloseError = 118,
  kTextVolumeAbsent = 119,
  kTextUnknownFormat = 120,
  kTextExtractingFrom = 121,
  kTextNextVolume = 123,
  kTextArchiveHeaderCorrupt = 124,
  kTextClose = 125,
  kTextError = 126,
  kTextErrorsEncountered = 127,
  kTextBytes = 128,
  kTextModifiedOn = 129,
  kTextFolderNotAccessible = 130,
  kTextFilesNotCreated = 131,
  kTextFilesCorrupt = 132,
  kTextAllFiles = 133,
  kTextHelp1 = 150,  // 150 .. 155: the default help text of the start dialog
  kTextHelp6 = 155,
  kTextStreamNotData = 200,
  kTextDeleteOutside = 201,
  kTextControlCharsReplaced = 202,
  kTextReplacing = 203,
  kTextNoPassword = 204,
  kTextExitCode = 205,
  kTextSwitchesTitle = 206,
  kTextSwitches1 = 207,  // 207 .. 211: the list of command-line switches, one line each
  kTextSwitches5 = 211,
  kTextStartInPreviousVolume = 215,
  kTextPasswordWrong = 220,
  kTextDeleteLink = 222,
  kTextShortcutOutside = 223,
  // Reported when a security descriptor cannot be set. It has no English text, so nothing is
  // logged unless a translation gives it one; the exit status still says so.
  kTextSecurityFailed = 996,
};

// Every text id is below this: a walk over 100 .. kTextIdEnd - 1 finds them all.
inline constexpr int kTextIdEnd = 1000;

// The English text, "" for an id without one. Never null; static storage.
const char* EnglishText(int id);

// What a translation may take, terminator included (in the translation's code page).
inline constexpr int kTranslatedTextSize = 256;
// Capacity of a LoadText result, terminator included: the translation in UTF-8, where a
// character of the code page may take up to three bytes.
inline constexpr int kLoadTextSize = 3 * kTranslatedTextSize;

// The (translated) text, UTF-8, in one of eight rotating buffers: valid until eight further
// calls.
const char* LoadText(int id);

// Translates `text` (kTranslatedTextSize bytes) in place. Installed by the message table.
using TextTranslator = void (*)(char* text, int capacity);
TextTranslator SetTextTranslator(TextTranslator translator);
