/*
 * Finds the default installer module on disk, and checks that an image already in memory is such a
 * module. DefaultModulePath works from the running program's own path and tests only that a file
 * is there, not what it holds. CheckSfxModule follows the headers from DOS to PE to optional
 * header, each size check covering the reads after it, and searches for message texts last. Its
 * errors begin with "is", so they need the file's name in front.
 */
#include "SfxModule.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "PathText.h"
#include "report/Texts.h"

namespace fs = std::filesystem;

namespace {

// Image layout values of the PE format that the check reads.
constexpr size_t kDosHeaderSize = 0x40;
constexpr size_t kPeOffsetField = 0x3C;
constexpr size_t kFileHeaderSize = 20;
constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kOptionalMagicPe32 = 0x010B;
constexpr uint16_t kCharacteristicsExecutable = 0x0002;
constexpr uint16_t kCharacteristicsDll = 0x2000;

// Low byte first, as PE files store numbers. Neither loader checks the range, so the caller must
// know that 2 or 4 bytes are there.
uint16_t Load16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Load32(const std::vector<uint8_t>& b, size_t at) { return Load16(b, at) | uint32_t(Load16(b, at + 2)) << 16; }

// Compares the bytes without the terminating zero, so a text inside a longer string is found too.
bool Holds(const std::vector<uint8_t>& image, const char* text) {
  const std::string t = text;
  return std::search(image.begin(), image.end(), t.begin(), t.end()) != image.end();
}

fs::path OwnExecutable() {
#ifdef _WIN32
  wchar_t buffer[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
  // A result that fills the buffer means the path was cut off, which counts as unknown.
  if (n == 0 || n >= std::size(buffer)) return {};
  return fs::path(std::wstring(buffer, n));
#else
  std::error_code ec;
  // On Linux this link leads to the running program; where it cannot be read, the empty path makes
  // DefaultModulePath report the folder as unknown.
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
#endif
}

}  // namespace

std::string DefaultModulePath(std::string& error) {
  const fs::path self = OwnExecutable();
  std::error_code ec;
  if (!self.empty()) {
    // The first parent_path drops the program's name, the second its folder: /opt/q/bin/qorpack
    // leads to /opt/q/share/qorsfx/qorsfx.exe.
    const fs::path installed = self.parent_path().parent_path() / "share" / "qorsfx" / "qorsfx.exe";
    if (fs::is_regular_file(installed, ec)) return PathText(installed);
#ifdef QORPACK_BUILD_DIR
    // A build tree: the module its Windows build makes.
    if (fs::equivalent(self.parent_path(), PathFromArg(QORPACK_BUILD_DIR), ec) &&
        fs::is_regular_file(PathFromArg(QORPACK_BUILD_MODULE), ec))
      return QORPACK_BUILD_MODULE;
#endif
    error = "--sfx default: no module at " + Shown(installed) +
#ifdef QORPACK_BUILD_DIR
            " nor " + Printable(QORPACK_BUILD_MODULE) +
#endif
            "; install qorpack with its module, or give the module's path";
    return {};
  }
  error = "--sfx default: the folder qorpack runs from is unknown; give the module's path";
  return {};
}

bool CheckSfxModule(const std::vector<uint8_t>& image, std::string& error) {
  if (image.size() < kDosHeaderSize || image[0] != 'M' || image[1] != 'Z') {
    error = "is not a Windows program (no executable header); --sfx takes the installer module qorsfx.exe";
    return false;
  }
  const size_t pe = Load32(image, kPeOffsetField);
  const size_t optional = pe + 4 + kFileHeaderSize;
  // The offset comes from the image and may be any 32-bit value, so it is compared with the size
  // before the subtraction, which would otherwise wrap around. The 4 + 20 + 2 = 26 bytes cover the
  // signature, the file header and the optional header's magic.
  if (pe > image.size() || image.size() - pe < 4 + kFileHeaderSize + 2 || image[pe] != 'P' || image[pe + 1] != 'E' ||
      image[pe + 2] != 0 || image[pe + 3] != 0) {
    error = "is not a Windows program (a DOS header without a PE image); --sfx takes the installer module qorsfx.exe";
    return false;
  }
  const uint16_t machine = Load16(image, pe + 4);
  const uint16_t characteristics = Load16(image, pe + 4 + 18);
  if (machine != kMachineI386 || Load16(image, optional) != kOptionalMagicPe32) {
    error = "is not a 32-bit x86 program; the installer module is one, to run on every Windows machine";
    return false;
  }
  // A DLL normally has the executable flag as well, so that flag alone would not tell it from a
  // program.
  if (!(characteristics & kCharacteristicsExecutable) || (characteristics & kCharacteristicsDll)) {
    error = "is a library, not a program; --sfx takes the installer module qorsfx.exe";
    return false;
  }
  // The module carries the English message texts it shows: another program does not.
  if (!Holds(image, EnglishText(kTextExtracting)) || !Holds(image, EnglishText(kTextVolumeAbsent)) ||
      !Holds(image, EnglishText(kTextNextVolume))) {
    error = "is a Windows program but not the installer module (its message texts are missing)";
    return false;
  }
  return true;
}
