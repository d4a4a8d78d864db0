// A stand-in for the programs an installer starts. It appends what it sees to the file named by
// the environment variable QOR_RECORD, one "key=value" line each, a record ended by "end":
//
//   qor_recorder.exe [words...]           start=<command line>, wstart=<the same read wide, in
//                                         UTF-8>, cwd=, sfxname=; a word
//                                         "sleep=MS" makes it wait that long before "done";
//                                         "look=NAME" then records present= or absent=NAME
//   qor_recorder.exe readlink FILE.lnk    link=, target=, arguments=, description=, workdir=,
//                                         icon= read back through the shell link object
//   qor_recorder.exe hold FILE FLAG       keeps FILE mapped (so it cannot be deleted, only
//                                         renamed) until FLAG exists, at most a minute
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

FILE* gOut = nullptr;

void Put(const char* key, const char* value) {
  if (gOut != nullptr) std::fprintf(gOut, "%s=%s\n", key, value);
}

void RecordStart() {
  Put("start", GetCommandLineA());
  {
    // The same line read wide, in UTF-8: what arrived of the characters outside the code page.
    char utf8[8192];
    if (WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, utf8, sizeof utf8, nullptr, nullptr) == 0) utf8[0] = 0;
    Put("wstart", utf8);
  }
  char text[4096];
  GetCurrentDirectoryA(sizeof text, text);
  Put("cwd", text);
  if (GetEnvironmentVariableA("sfxname", text, sizeof text) == 0) text[0] = 0;
  Put("sfxname", text);
  std::fflush(gOut);
  for (int i = 1; i < __argc; i++) {
    if (std::strncmp(__argv[i], "sleep=", 6) == 0) {
      Sleep(static_cast<DWORD>(std::atoi(__argv[i] + 6)));
      Put("done", __argv[i]);
    } else if (std::strncmp(__argv[i], "look=", 5) == 0) {
      const char* name = __argv[i] + 5;
      Put(GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES ? "present" : "absent", name);
    }
  }
}

void ReadLink(const char* path) {
  Put("link", path);
  CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
  if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                       reinterpret_cast<void**>(&link)) != S_OK ||
      link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) != S_OK ||
      file->Load(wide, STGM_READ) != S_OK) {
    Put("error", "cannot load");
  } else {
    char text[MAX_PATH * 4];
    int icon = 0;
    text[0] = 0;
    link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
    Put("target", text);
    text[0] = 0;
    link->GetArguments(text, sizeof text);
    Put("arguments", text);
    text[0] = 0;
    link->GetDescription(text, sizeof text);
    Put("description", text);
    text[0] = 0;
    link->GetWorkingDirectory(text, sizeof text);
    Put("workdir", text);
    text[0] = 0;
    link->GetIconLocation(text, sizeof text, &icon);
    Put("icon", text);
  }
  if (file != nullptr) file->Release();
  if (link != nullptr) link->Release();
  CoUninitialize();
}

void Hold(const char* path, const char* flag) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  HANDLE mapping = file == INVALID_HANDLE_VALUE ? nullptr
                                                : CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
  Put("held", view != nullptr ? path : "failed");
  std::fflush(gOut);
  for (int i = 0; i < 600 && GetFileAttributesA(flag) == INVALID_FILE_ATTRIBUTES; i++) Sleep(100);
  if (view != nullptr) UnmapViewOfFile(view);
  if (mapping != nullptr) CloseHandle(mapping);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char recordPath[4096];
  if (GetEnvironmentVariableA("QOR_RECORD", recordPath, sizeof recordPath) == 0) return 3;
  gOut = std::fopen(recordPath, "ab");
  if (gOut == nullptr) return 3;
  if (__argc >= 3 && std::strcmp(__argv[1], "readlink") == 0) ReadLink(__argv[2]);
  else if (__argc >= 4 && std::strcmp(__argv[1], "hold") == 0) Hold(__argv[2], __argv[3]);
  else RecordStart();
  std::fputs("end\n", gOut);
  std::fclose(gOut);
  return 0;
}
