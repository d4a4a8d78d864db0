/*
 * Holds the installed front-end hooks and applies the shared rules around their questions. A
 * prompt first looks in gRun for an earlier answer, asks the hooks only when there is none, and
 * stores what later prompts need: the password, a "to all" choice or a cancellation.
 */
#include "report/Hooks.h"

#include <cstring>

#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "report/RunState.h"
#include "report/Texts.h"
#include "report/Wipe.h"

namespace {
ExtractHooks gDefaultHooks;
ExtractHooks* gHooks = &gDefaultHooks;
}  // namespace

ExtractHooks* SetExtractHooks(ExtractHooks* hooks) {
  ExtractHooks* previous = gHooks;
  // The hooks pointer is never null, so Hooks() needs no check. The previous pointer may be that
  // of the defaults and can be passed back to restore them.
  gHooks = hooks != nullptr ? hooks : &gDefaultHooks;
  return previous;
}

ExtractHooks& Hooks() { return *gHooks; }

bool AskPassword(const char* fileName, char* out) {
  if (gRun.password[0] == 0) {
    char entered[kPasswordBufferSize];
    entered[0] = 0;
    const bool ok = Hooks().askPassword(fileName, entered, kPasswordBufferSize);
    // OK with empty text stores an empty password: the function then returns false without
    // cancelling, and the next call asks again.
    if (ok) CopyText(gRun.password, entered, kPasswordBufferSize);
    gRun.passwordTyped = ok && Hooks().passwordIsTyped();
    // The local copy is wiped on OK and Cancel alike, so the password does not linger on the
    // stack.
    SecureWipe(entered, sizeof entered);
    if (!ok) {
      out[0] = 0;
      gRun.cancelState = kCancelRequested;
      return false;
    }
  }
  CopyText(out, gRun.password, kPasswordBufferSize);
  return out[0] != 0;
}

bool AskPasswordAgain(char* out) {
  // AskPassword asks only while the stored password is empty, so this wipe is what brings the
  // question up again.
  SecureWipe(gRun.password, sizeof gRun.password);
  return AskPassword(LoadText(kTextPasswordWrong), out);
}

bool AskNextVolume(char* volumeName) { return Hooks().askNextVolume(volumeName, kNameBufferSize); }

namespace {
void Replace(char* answer, const char* fileName) {
  *answer = kReplaceYes;
  // The hooks hear of it while the old file still has its attributes, which are cleared next.
  Hooks().replacing(fileName);
  ClearAttributes(fileName);
}
}  // namespace

void AskReplace(char* answer, char* fileName, uint32_t newSize, uint32_t newDosTime) {
  // Checked before skipExisting, so overwriting wins if both flags are set.
  if (gRun.overwriteAll) {
    Replace(answer, fileName);
    return;
  }
  if (gRun.skipExisting) {
    *answer = kReplaceNo;
    return;
  }
  switch (Hooks().askReplace(fileName, kNameBufferSize, newSize, newDosTime)) {
    case kReplaceYesToAll:
      gRun.overwriteAll = true;
      [[fallthrough]];
    case kReplaceYes:
      Replace(answer, fileName);
      break;
    case kReplaceNoToAll:
      gRun.skipExisting = true;
      [[fallthrough]];
    case kReplaceNo:
      *answer = kReplaceNo;
      break;
    case kReplaceRename:
      *answer = kReplaceRename;
      break;
    case kReplaceCancel:
      gRun.cancelState = kCancelRequested;
      *answer = kReplaceCancel;
      break;
    default:  // the question could not be asked
      break;
  }
}

void NotifyEntryFinished(const char* path, const WideChar* widePath, bool skipped) {
  Hooks().entryFinished(path, widePath && widePath[0] ? widePath : nullptr, skipped);
}
