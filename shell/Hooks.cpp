/*
 * Puts the extraction's questions to a replaceable set of hooks and keeps the lasting answers in
 * gShell. A password once given and a yes or no to all are answered from there on later calls
 * without asking again, while a refused password or a cancelled replace question sets cancelState.
 */
#include "shell/Hooks.h"

#include <cstring>

#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "shell/ShellState.h"

namespace {
ExtractHooks gDefaultHooks;
ExtractHooks* gHooks = &gDefaultHooks;
}  // namespace

ExtractHooks* SetExtractHooks(ExtractHooks* hooks) {
  ExtractHooks* previous = gHooks;
  // Null brings back the default hooks, so gHooks is never null and Hooks() can dereference it.
  gHooks = hooks != nullptr ? hooks : &gDefaultHooks;
  return previous;
}

ExtractHooks& Hooks() { return *gHooks; }

bool AskPassword(const char* fileName, char* out) {
  if (gShell.password[0] == 0) {
    char entered[kPasswordBufferSize];
    entered[0] = 0;
    const bool ok = Hooks().askPassword(fileName, entered, kPasswordBufferSize);
    if (ok) CopyText(gShell.password, entered, kPasswordBufferSize);
    // A volatile walk, so that the wipe of the stack copy is not optimised away.
    volatile char* wipe = entered;
    for (int i = 0; i < kPasswordBufferSize; i++) wipe[i] = 0;
    if (!ok) {
      out[0] = 0;
      gShell.cancelState = kCancelRequested;
      return false;
    }
  }
  CopyText(out, gShell.password, kPasswordBufferSize);
  // An accepted but empty password returns false without a cancel; as nothing was kept, the next
  // call asks again.
  return out[0] != 0;
}

bool AskNextVolume(char* volumeName) { return Hooks().askNextVolume(volumeName, kNameBufferSize); }

void AskReplace(char* answer, char* fileName, uint32_t newSize, uint32_t newDosTime) {
  if (gShell.overwriteAll) {
    *answer = kReplaceYes;
    ClearAttributes(fileName);
    return;
  }
  if (gShell.skipExisting) {
    *answer = kReplaceNo;
    return;
  }
  switch (Hooks().askReplace(fileName, kNameBufferSize, newSize, newDosTime)) {
    case kReplaceYesToAll:
      gShell.overwriteAll = true;
      [[fallthrough]];
    case kReplaceYes:
      *answer = kReplaceYes;
      ClearAttributes(fileName);
      break;
    case kReplaceNoToAll:
      gShell.skipExisting = true;
      [[fallthrough]];
    case kReplaceNo:
      *answer = kReplaceNo;
      break;
    case kReplaceRename:
      *answer = kReplaceRename;
      break;
    case kReplaceCancel:
      gShell.cancelState = kCancelRequested;
      *answer = kReplaceCancel;
      break;
    // *answer keeps what the caller put there, so it must be set before the call.
    default:  // the question could not be asked
      break;
  }
}
