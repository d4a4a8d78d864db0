// Security descriptors and named streams as the system sees them, for the Wine cases:
//
//   ntfs_win32_test sddl FILE               owner, group and DACL of FILE as SDDL text
//   ntfs_win32_test set-sddl FILE SDDL      SetFileSecurityW with owner, group and DACL
//   ntfs_win32_test write FILE TEXT         creates FILE (a stream name too) holding TEXT
//   ntfs_win32_test read FILE               prints the content of FILE (or of a stream)
//   ntfs_win32_test streams FILE            FindFirstStreamW/FindNextStreamW: one line per stream
//                                           or "error N"
//   ntfs_win32_test installer MODULE OUT    writes an installer: the module, then files followed
//                                           by "STM" and "ACL" service entries (see below)
//
// Exit code 0 on success, 1 when a call failed (its error is printed).
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/BlockFormat.h"
#include "tools/lib/archive/ArchiveWriter.h"

namespace {

std::wstring Wide(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(size_t(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, &w[0], n);
  w.resize(w.size() - 1);
  return w;
}

int Failed(const char* what) {
  std::printf("%s failed: error %lu\n", what, GetLastError());
  return 1;
}

int ShowSddl(const char* file) {
  DWORD need = 0;
  const SECURITY_INFORMATION what =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  GetFileSecurityW(Wide(file).c_str(), what, nullptr, 0, &need);
  std::vector<BYTE> sd(need ? need : 1);
  if (!GetFileSecurityW(Wide(file).c_str(), what, sd.data(), DWORD(sd.size()), &need))
    return Failed("GetFileSecurityW");
  LPSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(sd.data(), SDDL_REVISION_1, what,
                                                            &text, nullptr))
    return Failed("ConvertSecurityDescriptorToStringSecurityDescriptorA");
  std::printf("%s\n", text);
  LocalFree(text);
  return 0;
}

int SetSddl(const char* file, const char* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr))
    return Failed("ConvertStringSecurityDescriptorToSecurityDescriptorA");
  const BOOL ok = SetFileSecurityW(Wide(file).c_str(),
                                   OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                       DACL_SECURITY_INFORMATION,
                                   sd);
  LocalFree(sd);
  return ok ? 0 : Failed("SetFileSecurityW");
}

int Write(const char* file, const char* text) {
  HANDLE h = CreateFileW(Wide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed("CreateFileW");
  DWORD done = 0;
  const BOOL ok = WriteFile(h, text, DWORD(std::strlen(text)), &done, nullptr);
  CloseHandle(h);
  return ok ? 0 : Failed("WriteFile");
}

int Read(const char* file) {
  HANDLE h = CreateFileW(Wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed("CreateFileW");
  char buffer[4096];
  DWORD done = 0;
  std::string content;
  while (ReadFile(h, buffer, sizeof buffer, &done, nullptr) && done) content.append(buffer, done);
  CloseHandle(h);
  std::printf("%s\n", content.c_str());
  return 0;
}

struct StreamData {
  LARGE_INTEGER StreamSize;
  WCHAR cStreamName[MAX_PATH + 36];
};
using FindFirstStreamFn = HANDLE(WINAPI*)(LPCWSTR, int, void*, DWORD);
using FindNextStreamFn = BOOL(WINAPI*)(HANDLE, void*);

int Streams(const char* file) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto first = reinterpret_cast<FindFirstStreamFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "FindFirstStreamW")));
  auto next = reinterpret_cast<FindNextStreamFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "FindNextStreamW")));
  if (!first || !next) {
    std::printf("missing\n");
    return 1;
  }
  StreamData data;
  HANDLE find = first(Wide(file).c_str(), 0, &data, 0);
  if (find == INVALID_HANDLE_VALUE) {
    std::printf("error %lu\n", GetLastError());
    return 1;
  }
  do {
    char name[1024];
    WideCharToMultiByte(CP_UTF8, 0, data.cStreamName, -1, name, sizeof name, nullptr, nullptr);
    std::printf("%s %lld\n", name, static_cast<long long>(data.StreamSize.QuadPart));
  } while (next(find, &data));
  FindClose(find);
  return 0;
}

std::vector<uint8_t> Utf16(const std::u16string& s) {
  std::vector<uint8_t> out;
  for (char16_t c : s) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The descriptor of a file that its owner may only read (as SDDL); it is stored as the
// self-relative form the system gives.
bool Descriptor(const std::string& sddl, std::vector<uint8_t>& out) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                            &size))
    return false;
  const uint8_t* p = static_cast<const uint8_t*>(sd);
  out.assign(p, p + size);
  LocalFree(sd);
  return true;
}

// The installer holds:
//   s.txt  "base"   streams ":one" ("first stream") and ":two:$DATA" ("second stream")
//   a      "x"      stream ":s" ("short name")  -- written as .\a:s, not as drive a
//   r.txt  "ro"     read-only, stream ":s" ("read-only base")
//   l.txt  "locked" the descriptor given on the command line (argv[4])
//   p.txt  "plain"  nothing
int Installer(const char* module, const char* out, const char* lockedSddl) {
  WriterSettings s;
  s.archive = std::filesystem::path(Wide(out));
  HANDLE h = CreateFileW(Wide(module).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed("open module");
  DWORD size = GetFileSize(h, nullptr), done = 0;
  s.module.resize(size);
  ReadFile(h, s.module.data(), size, &done, nullptr);
  CloseHandle(h);
  std::vector<uint8_t> locked;
  if (!Descriptor(lockedSddl, locked)) return Failed("descriptor");

  ArchiveWriter w(s, nullptr);
  bool ok = w.begin();
  auto file = [&](const std::u16string& name, const std::string& data, uint32_t attributes) {
    EntryInfo e;
    e.name = name;
    e.size = data.size();
    e.attributes = attributes;
    e.modified = LocalTime{2020, 6, 7, 8, 9, 10, 0};
    MemorySource source(data.data(), data.size());
    ok = ok && w.addEntry(e, &source);
  };
  auto stream = [&](const std::u16string& name, const std::string& data) {
    ok = ok && w.addServiceEntry(kServiceStream, Utf16(name), Bytes(data));
  };
  file(u"s.txt", "base", FILE_ATTRIBUTE_ARCHIVE);
  stream(u":one", "first stream");
  stream(u":two:$DATA", "second stream");
  file(u"a", "x", FILE_ATTRIBUTE_ARCHIVE);
  stream(u":s", "short name");
  file(u"r.txt", "ro", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  stream(u":s", "read-only base");
  file(u"l.txt", "locked", FILE_ATTRIBUTE_ARCHIVE);
  ok = ok && w.addServiceEntry(kServiceAcl, {}, locked);
  file(u"p.txt", "plain", FILE_ATTRIBUTE_ARCHIVE);
  ok = ok && w.finish();
  if (!ok) {
    std::printf("writer: %s\n", w.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "sddl" && argc == 3) return ShowSddl(argv[2]);
  if (command == "set-sddl" && argc == 4) return SetSddl(argv[2], argv[3]);
  if (command == "write" && argc == 4) return Write(argv[2], argv[3]);
  if (command == "read" && argc == 3) return Read(argv[2]);
  if (command == "streams" && argc == 3) return Streams(argv[2]);
  if (command == "installer" && argc == 5) return Installer(argv[2], argv[3], argv[4]);
  std::fprintf(stderr, "usage: see the first comment of NtfsWin32Test.cpp\n");
  return 2;
}
