// Shortcut: a shell link in one of the user's special folders.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "report/MessageLog.h"
#include "report/Texts.h"
#include "shell/ActionRules.h"
#include "shell/Script.h"
#include "shell/win32/Actions.h"
#include "shell/win32/WideText.h"

namespace {

// Handed to SplitShortcutTarget as its test for what exists on disk, in both the narrow and the
// wide form of the name.
bool ExistsProbe(const char* path) {
  const ShellPath name(path);
  return PathExists(name.narrow, name.pair());
}

// `out` needs room for kNameBufferSize bytes. It is emptied first, so any failure leaves an empty
// string, which CreateShortcut takes as its sign to stop.
void SpecialFolderPath(int folderId, char* out) {
  out[0] = 0;
  LPITEMIDLIST items = nullptr;
  if (SHGetSpecialFolderLocation(nullptr, folderId, &items) != S_OK || items == nullptr) return;
  WCHAR path[MAX_PATH];
  if (SHGetPathFromIDListW(items, path)) WideToShellText(path, out, kNameBufferSize);
  // The shell allocated the item list and the caller owns it, so it is freed even when no path
  // came out of it.
  CoTaskMemFree(items);
}

}  // namespace

bool CreateShortcutFile(const char* target, const char* linkPath, const char* description,
                        const char* arguments, const char* iconFile) {
  bool saved = false;
  // COM must be running before the link object is created, and both interfaces are released before
  // the matching OleUninitialize.
  OleInitialize(nullptr);
  IShellLinkW* link = nullptr;
  if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                       reinterpret_cast<void**>(&link)) == S_OK) {
    link->SetPath(WideText(target));
    link->SetDescription(WideText(description != nullptr ? description : ""));
    if (iconFile != nullptr) link->SetIconLocation(WideText(iconFile), 0);
    if (arguments != nullptr) link->SetArguments(WideText(arguments));
    // The program starts in its own folder: the target without its name part. When nothing is
    // left, the working directory stays unset.
    char folder[kNameBufferSize];
    CopyText(folder, target, sizeof folder);
    CutNamePart(folder);
    if (folder[0] != 0) link->SetWorkingDirectory(WideText(folder));
    IPersistFile* file = nullptr;
    if (link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) == S_OK) {
      saved = file->Save(WideText(linkPath), TRUE) == S_OK;
      file->Release();
    }
    link->Release();
  }
  OleUninitialize();
  return saved;
}

// Arguments in order: folder kind, target with its own arguments, subfolder, description, link
// name, icon file.
void CreateShortcut(const ScriptLine& line) {
  // The folder lies below the menu or desktop the kind names, as Delete stays inside the
  // destination: a parent step or an absolute path would put links (and folders) anywhere.
  if (line.args[2][0] != 0 && !IsInsideDestination(line.args[2])) {
    LogLine("%s %s", LoadText(kTextShortcutOutside), line.args[2]);
    return;
  }
  static char target[kCommandSize];
  static char arguments[kCommandSize];
  SplitShortcutTarget(line.args[1], ExistsProbe, target, arguments);
  char fullTarget[kNameBufferSize];
  ShellFullPath(target, fullTarget, sizeof fullTarget);

  char special[kNameBufferSize];
  SpecialFolderPath(ShortcutFolderId(line.args[0]), special);
  // Without its folder the link would land in the drive's root.
  if (special[0] == 0) return;
  char linkPath[kNameBufferSize];
  char folder[kNameBufferSize];
  ComposeLinkPath(special, line.args[2], line.args[4], line.args[1], linkPath, folder);
  const ShellPath link(linkPath);
  // Saving a link does not create missing folders, so they must exist before CreateShortcutFile
  // runs.
  CreateFolderPath(link.narrow, link.pair(), true);
  // Empty script arguments become null, so no icon or argument string is set for them.
  CreateShortcutFile(fullTarget, linkPath, line.args[3][0] != 0 ? line.args[3] : nullptr,
                     arguments[0] != 0 ? arguments : nullptr, line.args[5][0] != 0 ? line.args[5] : nullptr);
  // Sent even if saving failed; the temporary wide string lives until the call returns.
  if (folder[0] != 0) SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, static_cast<LPCWSTR>(WideText(folder)), nullptr);
}
