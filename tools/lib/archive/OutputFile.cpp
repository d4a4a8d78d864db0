/*
 * Writes a file through its own memory buffer, which always holds the bytes directly after the
 * flushed_ bytes already handed to the file. Positions below flushed_ therefore need a seek, while
 * later ones are changed in memory. Outside rewrite and truncate the file offset stays at
 * flushed_, so that a flush appends.
 */
#include "tools/lib/archive/OutputFile.h"

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Large enough that the header of a typical entry is still in memory when it is rewritten.
constexpr size_t kBufferSize = 1 << 20;

bool SeekTo(std::FILE* f, uint64_t pos) {
#ifdef _WIN32
  return _fseeki64(f, int64_t(pos), SEEK_SET) == 0;
#else
  return fseeko(f, off_t(pos), SEEK_SET) == 0;
#endif
}

}  // namespace

OutputFile::~OutputFile() {
  // Buffered bytes are not written here; call close() to keep them and learn of errors.
  if (file_) std::fclose(file_);
}

bool OutputFile::create(const std::filesystem::path& path) {
#ifdef _WIN32
  file_ = _wfopen(path.c_str(), L"wb");
#else
  file_ = std::fopen(path.c_str(), "wb");
#endif
  if (!file_) return false;
  // The class does its own buffering, so a second buffer in stdio would only add a copy.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  buffer_.reserve(kBufferSize);
  flushed_ = 0;
  return true;
}

bool OutputFile::createNew(const std::filesystem::path& path) {
#ifdef _WIN32
  const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return false;
  file_ = _wfdopen(fd, L"wb");
  if (!file_) _close(fd);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  file_ = fdopen(fd, "wb");
  if (!file_) ::close(fd);
#endif
  if (!file_) return false;
  std::setvbuf(file_, nullptr, _IONBF, 0);
  buffer_.reserve(kBufferSize);
  flushed_ = 0;
  return true;
}

bool OutputFile::flush() {
  if (buffer_.empty()) return true;
  const bool ok = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size();
  flushed_ += buffer_.size();
  buffer_.clear();
  return ok;
}

bool OutputFile::write(const void* data, size_t size) {
  if (!file_) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  if (buffer_.size() + size > kBufferSize) {
    if (!flush()) return false;
    // Big pieces go straight through rather than being copied once more.
    if (size >= kBufferSize) {
      // The flush above emptied the buffer, so the order of bytes is kept.
      const bool ok = std::fwrite(p, 1, size, file_) == size;
      flushed_ += size;
      return ok;
    }
  }
  buffer_.insert(buffer_.end(), p, p + size);
  return true;
}

bool OutputFile::rewrite(uint64_t pos, const void* data, size_t size) {
  if (!file_ || pos + size > position()) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  if (pos >= flushed_) {
    // With flushed_ at 1,048,576, position 1,048,600 is offset 24 in the buffer.
    std::memcpy(buffer_.data() + (pos - flushed_), p, size);
    return true;
  }
  // The range may reach from the file into the buffer; flushing first puts all of it in the file.
  if (!flush()) return false;
  if (!SeekTo(file_, pos) || std::fwrite(p, 1, size, file_) != size) return false;
  return SeekTo(file_, flushed_);
}

bool OutputFile::truncate(uint64_t pos) {
  if (!file_ || pos > position()) return false;
  if (pos >= flushed_) {
    buffer_.resize(size_t(pos - flushed_));
    return true;
  }
  // The cut lies before flushed_, so everything buffered is past it and goes too.
  buffer_.clear();
#ifdef _WIN32
  if (_chsize_s(_fileno(file_), int64_t(pos)) != 0) return false;
#else
  if (ftruncate(fileno(file_), off_t(pos)) != 0) return false;
#endif
  flushed_ = pos;
  return SeekTo(file_, pos);
}

bool OutputFile::close() {
  if (!file_) return true;
  bool ok = flush();
  // fclose comes first in the expression so that the file is closed even when the flush failed.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}
