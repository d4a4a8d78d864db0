// Shortcut: a shell link in one of the user's special folders.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "shell/ActionRules.h"
#include "shell/Script.h"
#include "shell/win32/Actions.h"

namespace {

bool ExistsProbe(const char* path) { return PathExists(path); }

void SpecialFolderPath(int folderId, char* out) {
  out[0] = 0;
  LPITEMIDLIST items = nullptr;
  if (SHGetSpecialFolderLocation(nullptr, folderId, &items) != S_OK || items == nullptr) return;
  char path[MAX_PATH];
  if (SHGetPathFromIDListA(items, path)) CopyText(out, path, kNameBufferSize);
  CoTaskMemFree(items);
}

}  // namespace

bool CreateShortcutFile(const char* target, const char* linkPath, const char* description,
                        const char* arguments, const char* iconFile) {
  bool saved = false;
  OleInitialize(nullptr);
  IShellLinkA* link = nullptr;
  if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                       reinterpret_cast<void**>(&link)) == S_OK) {
    link->SetPath(target);
    link->SetDescription(description != nullptr ? description : "");
    if (iconFile != nullptr) link->SetIconLocation(iconFile, 0);
    if (arguments != nullptr) link->SetArguments(arguments);
    char folder[kNameBufferSize];
    CopyText(folder, target, sizeof folder);
    CutNamePart(folder);
    if (folder[0] != 0) link->SetWorkingDirectory(folder);
    IPersistFile* file = nullptr;
    if (link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) == S_OK) {
      WCHAR wideLink[MAX_PATH];
      if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wideLink, MAX_PATH) != 0)
        saved = file->Save(wideLink, TRUE) == S_OK;
      file->Release();
    }
    link->Release();
  }
  OleUninitialize();
  return saved;
}

void CreateShortcut(const ScriptLine& line) {
  static char target[kCommandSize];
  static char arguments[kCommandSize];
  SplitShortcutTarget(line.args[1], ExistsProbe, target, arguments);
  char fullTarget[kNameBufferSize];
  CopyText(fullTarget, target, sizeof fullTarget);
  ExpandToFullPath(fullTarget, fullTarget);

  char special[kNameBufferSize];
  SpecialFolderPath(ShortcutFolderId(line.args[0]), special);
  char linkPath[kNameBufferSize];
  char folder[kNameBufferSize];
  ComposeLinkPath(special, line.args[2], line.args[4], line.args[1], linkPath, folder);
  CreateFolderPath(linkPath, nullptr, true);
  CreateShortcutFile(fullTarget, linkPath, line.args[3][0] != 0 ? line.args[3] : nullptr,
                     arguments[0] != 0 ? arguments : nullptr, line.args[5][0] != 0 ? line.args[5] : nullptr);
  if (folder[0] != 0) SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr);
}
