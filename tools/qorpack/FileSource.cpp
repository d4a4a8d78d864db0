#include "FileSource.h"

#include "Interrupt.h"

FileSource::FileSource(const std::filesystem::path& p) {
#ifdef _WIN32
  file_ = _wfopen(p.c_str(), L"rb");
#else
  file_ = std::fopen(p.c_str(), "rb");
#endif
  if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);
}

FileSource::~FileSource() {
  if (file_) std::fclose(file_);
}

bool FileSource::rewind() { return std::fseek(file_, 0, SEEK_SET) == 0; }

int64_t FileSource::read(uint8_t* buffer, size_t size) {
  if (Interrupted()) return -1;
  const size_t n = std::fread(buffer, 1, size, file_);
  if (n == 0 && std::ferror(file_)) return -1;
  return int64_t(n);
}
