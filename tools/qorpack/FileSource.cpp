#include "FileSource.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Interrupt.h"

namespace {

#ifdef QOR_TEST_HOOKS
// Tests only (a build with test hooks): QORPACK_TEST_CHANGE=NAME:ACTION changes the input file
// named NAME as someone else might between the scan and the read. "remove" takes it away before
// it is opened; "grow" and "shrink" append to it and cut it after it is opened, before it is
// read.
void TestChange(const std::filesystem::path& p, bool opened) {
  const char* request = std::getenv("QORPACK_TEST_CHANGE");
  if (request == nullptr) return;
  const char* colon = std::strrchr(request, ':');
  if (colon == nullptr || p.filename().string() != std::string(request, size_t(colon - request))) return;
  const std::string action = colon + 1;
  std::error_code ec;
  if (!opened && action == "remove") std::filesystem::remove(p, ec);
  if (opened && action == "shrink") std::filesystem::resize_file(p, std::filesystem::file_size(p, ec) / 2, ec);
  if (opened && action == "grow") {
    if (std::FILE* f = std::fopen(p.c_str(), "ab")) {
      std::fputs("appended meanwhile\n", f);
      std::fclose(f);
    }
  }
}
#else
void TestChange(const std::filesystem::path&, bool) {}
#endif

}  // namespace

FileSource::FileSource(const std::filesystem::path& p, uint64_t promised) : promised_(promised) {
  TestChange(p, false);
#ifdef _WIN32
  file_ = _wfopen(p.c_str(), L"rb");
#else
  file_ = std::fopen(p.c_str(), "rb");
#endif
  openError_ = file_ ? 0 : errno;
  if (!file_) return;
  std::setvbuf(file_, nullptr, _IONBF, 0);
  TestChange(p, true);
}

FileSource::~FileSource() {
  if (file_) std::fclose(file_);
}

bool FileSource::rewind() {
  if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
  delivered_ = real_ = 0;
  atEnd_ = false;
  return true;
}

int64_t FileSource::read(uint8_t* buffer, size_t size) {
  if (Interrupted()) return -1;
  const uint64_t left = promised_ - delivered_;
  if (size > left) size = size_t(left);
  size_t n = 0;
  if (!atEnd_) {
    n = std::fread(buffer, 1, size, file_);
    if (n == 0 && size != 0 && std::ferror(file_)) return -1;
    real_ += n;
    atEnd_ = n < size;
  }
  if (n < size) {
    shrank_ = true;
    std::memset(buffer + n, 0, size - n);
    n = size;
  }
  delivered_ += n;
  return int64_t(n);
}

std::string FileSource::changeWarning(const std::string& shown) {
  if (shrank_)
    return shown + ": file shrank while it was read; the archive holds its first " + std::to_string(real_) +
           " bytes and zeros up to the " + std::to_string(promised_) + " it had";
  // A byte beyond the promised ones: it grew.
  uint8_t extra;
  if (file_ && delivered_ == promised_ && std::fread(&extra, 1, 1, file_) == 1)
    return shown + ": file changed while it was read; the archive holds its first " + std::to_string(promised_) +
           " bytes";
  return {};
}
