// The seam between the extraction run and its front end. The run calls the free functions of
// ExitStatus.h / Prompts below; they keep the shared rules (password reuse, "to all" answers,
// cancellation) and forward the raw question or the UI work to the installed hooks. The module
// answers with dialogs and its message pump, qorpack with the terminal, tests with scripted
// answers. The default hooks are non-interactive: no pump, no password, no next volume, skip
// existing files, no retry of failed writes.
#pragma once

#include <cstdint>

#include "platform/Types.h"

// Answers of the replace question as written into the caller's answer byte.
inline constexpr char kReplaceYes = 'Y';
inline constexpr char kReplaceNo = 'N';
inline constexpr char kReplaceRename = 'R';
inline constexpr char kReplaceCancel = 'C';
// Extra answers a hook may give; AskReplace turns them into Y / N and remembers them.
inline constexpr char kReplaceYesToAll = 'A';
inline constexpr char kReplaceNoToAll = 'L';
// The question could not be asked (the dialog failed): the caller's byte stays as it was.
inline constexpr char kReplaceUnanswered = 0;

class ExtractHooks {
 public:
  virtual ~ExtractHooks() = default;

  // Processes at most one pending UI event (PumpOneMessage). Called by NotifyEntry,
  // ShowProgress and WaitHook.
  virtual void pump() {}

  // Progress in percent (0..100) of the archive; the raw values for front ends that want more.
  virtual void progress(int percent, uint64_t archiveSize, uint64_t archivePos, uint64_t entrySize,
                        uint64_t entryPos) {}

  // Password question for `fileName`. Returns true for OK with the text in `out` (may be
  // empty), false for Cancel or when no question can be asked.
  virtual bool askPassword(const char* fileName, char* out, int capacity) { return false; }
  // False when askPassword answers with a password given beforehand (a command line) instead of
  // asking a person: a wrong one is then reported, not asked for again.
  virtual bool passwordIsTyped() { return true; }

  // Next-volume question; `volumeName` (capacity bytes) is shown and may be changed.
  // True for OK.
  virtual bool askNextVolume(char* volumeName, int capacity) { return false; }

  // Replace question for an existing `fileName`; for kReplaceRename the new name is written to
  // fileName (capacity bytes). One of the kReplace* answers.
  virtual char askReplace(char* fileName, int capacity, uint32_t newSize, uint32_t newDosTime) {
    return kReplaceNo;
  }

  // An existing file is about to be replaced (the question answered Yes, now or for all).
  virtual void replacing(const char* fileName) {}

  // A file or folder entry is done: written and closed with its times and attributes set, or,
  // with `skipped`, left alone because the existing file was kept (the replace answer). `path`
  // is the output name as created, destination root included; `widePath` may be null. Not
  // called in test mode, for entries decoded only to keep a solid stream, nor after a failure.
  virtual void entryFinished(const char* path, const WideChar* widePath, bool skipped) {}

  // The system's reason for a failed open or create (`error` as OsLastError gave it), written to
  // `out` to follow the error line; false to show the line alone.
  virtual bool describeSystemError(uint32_t error, char* out, int capacity) { return false; }

  // Write failure: true for Retry, false for Cancel.
  virtual bool askRetryWrite(const char* fileName) { return false; }

  // The fatal exit after the open files were swept and the flags set, before the process ends:
  // the module shows the log with its "Close" button, waits for the user and removes the
  // temporary folder.
  virtual void fatalShutdown(int code) {}
};

// Installs the hooks (null restores the non-interactive defaults); returns the previous ones.
// The object must outlive its installation.
ExtractHooks* SetExtractHooks(ExtractHooks* hooks);
ExtractHooks& Hooks();

// Prompts with the shared rules.

// Reuses the password once one was entered; otherwise asks. Cancel empties `out` and requests
// cancellation. True when `out` is not empty. `out` holds kPasswordBufferSize bytes.
bool AskPassword(const char* fileName, char* out);
// How often a wrong password typed at a prompt is asked for, the first time included.
inline constexpr int kPasswordTries = 3;
// The password typed at a prompt was wrong: forgets it and asks again, the prompt saying
// "Wrong password" in place of the name. As AskPassword otherwise.
bool AskPasswordAgain(char* out);
// True when OK was chosen; `volumeName` holds kNameBufferSize bytes.
bool AskNextVolume(char* volumeName);
// Writes 'Y', 'N', 'R' (new name in fileName, kNameBufferSize bytes) or 'C' into *answer, or
// leaves it when the question could not be asked. Honours and records "to all" answers; on 'Y'
// tells the hooks and clears the existing file's attributes; on 'C' requests cancellation.
void AskReplace(char* answer, char* fileName, uint32_t newSize, uint32_t newDosTime);

// Hands the entry-finished notice to the hooks (an empty wide name is passed as null).
void NotifyEntryFinished(const char* path, const WideChar* widePath, bool skipped);
