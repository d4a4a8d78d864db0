/*
 * Wraps one OS file handle together with its names, its creation flag and its error policy.
 * Opening or creating refuses over-long names, closes whatever was still open, calls OsFile, and
 * only after success stores the handle and names and enters the object in gRegistry. Closing takes
 * it out again. The destructor and the closeAll sweep both go through remove for files created
 * here. While reportErrors_ is set, failed transfers, seeks and closes are turned into reports
 * under the stored narrow name.
 */
#include "file/DiskFile.h"

#include <cstring>
#include <limits>

#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "report/ExitStatus.h"

namespace {

// Objects with an open handle, so that a fatal exit can sweep them.
DiskFile* gRegistry[DiskFile::kRegistrySlots];
// Set only while closeAll runs; it makes close leave the slot of an object whose close failed.
bool gClosingAll = false;

// The strict comparison leaves room for the terminator. storeNames copies without a bound of its
// own, so open and make must run both checks first.
bool FitsName(const char* name) { return name == nullptr || std::strlen(name) < static_cast<size_t>(kNameBufferSize); }
bool FitsName(const WideChar* wide) { return wide == nullptr || WideLength(wide) < static_cast<size_t>(kNameBufferSize); }

// The narrow name to use: the given one, or the wide one converted when only that is given.
const char* NarrowOf(const char* name, const WideChar* wide, char* buffer) {
  // An empty narrow name counts as absent. The result may point into `buffer`, which must
  // therefore outlive its use.
  if (name != nullptr && name[0] != 0) return name;
  buffer[0] = 0;
  if (wide != nullptr && !WideToAnsi(wide, buffer, kNameBufferSize)) buffer[0] = 0;
  return buffer;
}

}  // namespace

DiskFile::DiskFile()
    : handle_(kInvalidOsHandle), createdHere_(false), allowDelete_(true), reportErrors_(true), closeCount_(0) {
  name_[0] = 0;
  wideName_[0] = 0;
}

DiskFile::~DiskFile() {
  if (isOpen()) {
    if (createdHere_) remove();
    // remove refuses when deleting is not allowed; the handle is released all the same.
    if (isOpen()) close();
  }
  // A close that failed during the sweep leaves the slot filled; without this the table would keep
  // a pointer to a destroyed object.
  unregister();
}

bool DiskFile::storeNames(const char* name, const WideChar* wideName) {
  char converted[kNameBufferSize];
  const char* narrow = NarrowOf(name, wideName, converted);
  std::memcpy(name_, narrow, std::strlen(narrow) + 1);
  // An old wide name must not stay beside a new narrow one, because remove and setAttributes pass
  // both on.
  if (wideName != nullptr)
    WideCopy(wideName_, wideName);
  else
    wideName_[0] = 0;
  return true;
}

void DiskFile::registerOpen() {
  // The fatal exit must be able to sweep whatever is open; it knows the file layer only through
  // this callback.
  static bool sweepRegistered = false;
  if (!sweepRegistered) {
    sweepRegistered = true;
    SetOpenFileSweep([] { closeAll(); });
  }
  for (DiskFile*& slot : gRegistry) {
    if (slot == this) return;
    if (slot == nullptr) {
      slot = this;
      return;
    }
  }
}

// Goes through the whole table, so no slot can keep pointing at this object.
void DiskFile::unregister() {
  for (DiskFile*& slot : gRegistry)
    if (slot == this) slot = nullptr;
}

bool DiskFile::open(const char* name, const WideChar* wideName, bool update) {
  // Names are refused rather than cut: a cut name would be a different file.
  if (!FitsName(name) || !FitsName(wideName)) return false;
  // Reopening must not leak the handle that is still open.
  if (isOpen()) close();
  // The object may have created its previous file; with the flag left set, the destructor would
  // delete the existing file opened now.
  createdHere_ = false;
  char converted[kNameBufferSize];
  const char* narrow = NarrowOf(name, wideName, converted);
  const OsHandle h = OsFile().openExisting(narrow, wideName, update);
  if (h == kInvalidOsHandle) return false;
  handle_ = h;
  storeNames(name, wideName);
  registerOpen();
  return true;
}

bool DiskFile::openReported(const char* name, const WideChar* wideName) {
  if (open(name, wideName, false)) return true;
  // A failed open leaves name_ as it was, so the name for the message is derived from the
  // arguments again.
  char converted[kNameBufferSize];
  LogOpenError(nullptr, NarrowOf(name, wideName, converted));
  return false;
}

bool DiskFile::create(const char* name, const WideChar* wideName) { return make(name, wideName, false); }

bool DiskFile::createNew(const char* name, const WideChar* wideName) { return make(name, wideName, true); }

bool DiskFile::make(const char* name, const WideChar* wideName, bool onlyNew) {
  if (!FitsName(name) || !FitsName(wideName)) return false;
  if (isOpen()) close();
  char converted[kNameBufferSize];
  const char* narrow = NarrowOf(name, wideName, converted);
  const OsHandle h = onlyNew ? OsFile().createNew(narrow, wideName) : OsFile().createAlways(narrow, wideName);
  if (h == kInvalidOsHandle) return false;
  handle_ = h;
  // Set for createAlways too, so a file that existed before and was truncated here is also deleted
  // if it is never closed.
  createdHere_ = true;
  storeNames(name, wideName);
  registerOpen();
  return true;
}

bool DiskFile::createReported(const char* name, const WideChar* wideName) {
  if (create(name, wideName)) return true;
  gExitStatus.SetCode(kExitCreate);
  char converted[kNameBufferSize];
  LogCreateError(nullptr, NarrowOf(name, wideName, converted));
  return false;
}

bool DiskFile::close() {
  bool ok = true;
  if (isOpen()) {
    ok = OsFile().close(handle_);
    // During the sweep a failed object keeps its slot, so the sweep can tell it was not handled.
    if (ok || !gClosingAll) unregister();
    // Dropped even when the close failed, so the same handle is never closed twice.
    handle_ = kInvalidOsHandle;
  }
  // Counts calls that found nothing open as well; PositionGuard compares this number to notice a
  // close.
  closeCount_++;
  // Comes last because the report ends the process and starts the sweep, which must find the
  // handle already given up.
  if (!ok && reportErrors_) ReportCloseError(name_);
  return ok;
}

bool DiskFile::remove() {
  if (!allowDelete_) return false;
  // The names survive the close, so the path can still be deleted afterwards.
  if (isOpen()) close();
  return DeletePath(name_, wideName_);
}

int32_t DiskFile::read(void* buffer, uint32_t count) {
  constexpr uint32_t kMaxCount = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  // The result is signed and -1 means failure, so a count above 2147483647 could not be returned.
  if (count > kMaxCount) count = kMaxCount;
  uint32_t done = 0;
  int32_t result = -1;
  if (OsFile().read(handle_, buffer, count, &done)) {
    result = static_cast<int32_t>(done);
  } else if (count > kDeviceReadChunk && isDevice()) {
    // Some devices refuse large transfers but serve smaller ones.
    if (OsFile().read(handle_, buffer, kDeviceReadChunk, &done)) result = static_cast<int32_t>(done);
  }
  if (result < 0 && reportErrors_) {
    AskRetryRead(name_);
    ReportReadError(name_);
  }
  return result;
}

bool DiskFile::write(const void* buffer, uint32_t count) {
  if (count == 0) return true;
  for (;;) {
    uint32_t done = 0;
    if (OsFile().write(handle_, buffer, count, &done)) return true;
    if (!reportErrors_) return false;
    if (!AskRetryWrite(name_)) {
      ReportWriteError(nullptr, name_);
      return false;
    }
    // The retry writes the whole buffer again, over whatever part already reached the file.
    if (done > 0 && done < count) seek(-static_cast<int64_t>(done), SeekOrigin::Current);
  }
}

bool DiskFile::seekRaw(int64_t offset, SeekOrigin origin) {
  if (!isOpen()) return true;
  // In a file of 1000 bytes, -100 from the end gives base 1000 and becomes an absolute seek to
  // 900. Finding the base already moves the position when the origin is the end.
  if (offset < 0 && origin != SeekOrigin::Begin) {
    uint64_t base = 0;
    if (!OsFile().seek(handle_, 0, origin, &base)) return false;
    offset += static_cast<int64_t>(base);
    origin = SeekOrigin::Begin;
  }
  return OsFile().seek(handle_, offset, origin, nullptr);
}

bool DiskFile::seek(int64_t offset, SeekOrigin origin) {
  if (seekRaw(offset, origin)) return true;
  if (reportErrors_) ReportSeekError(name_);
  return false;
}

int64_t DiskFile::tell() {
  if (!isOpen()) return -1;
  uint64_t position = 0;
  if (OsFile().seek(handle_, 0, SeekOrigin::Current, &position)) return static_cast<int64_t>(position);
  if (reportErrors_) ReportSeekError(name_);
  return -1;
}

// Measures by seeking to the end and back, so it gives -1 when no file is open.
int64_t DiskFile::fileLength() {
  const int64_t position = tell();
  if (position < 0) return -1;
  seek(0, SeekOrigin::End);
  const int64_t length = tell();
  seek(position, SeekOrigin::Begin);
  return length;
}

void DiskFile::preallocate(int64_t size) {
  // Uses seekRaw so that a size the system refuses is passed over without a report. The truncation
  // then puts the end of file at the position just reached.
  if (seekRaw(size, SeekOrigin::Begin)) {
    truncate();
    seek(0, SeekOrigin::Begin);
  }
}

bool DiskFile::truncate() { return isOpen() && OsFile().truncate(handle_); }

uint8_t DiskFile::readByte() {
  uint8_t b = 0;
  // A zero byte in the file and the end of the file give the same result; callers that must tell
  // them apart need read.
  return read(&b, 1) == 1 ? b : 0;
}

void DiskFile::setTimes(const TimeFields* modification, const TimeFields* creation, const TimeFields* access) {
  if (!isOpen()) return;
  FileTime64 values[3];
  const FileTime64* pointers[3] = {nullptr, nullptr, nullptr};
  // The order is that of OsFile().setTimes, not that of this method's parameters. A pointer stays
  // null for a time that is missing, has year 0 or cannot be converted.
  const TimeFields* fields[3] = {creation, access, modification};
  for (int k = 0; k < 3; k++)
    if (fields[k] != nullptr && fields[k]->year != 0 && TimeFieldsToFileTime(*fields[k], &values[k]))
      pointers[k] = &values[k];
  if (pointers[0] == nullptr && pointers[1] == nullptr && pointers[2] == nullptr) return;
  OsFile().setTimes(handle_, pointers[0], pointers[1], pointers[2]);
}

// Works by the stored names and not by the handle, so it also applies after close.
void DiskFile::setAttributes(uint32_t attributes) { SetAttributes(name_, wideName_, attributes); }

bool DiskFile::isDevice() const { return isOpen() && OsFile().isDevice(handle_); }

bool DiskFile::closeAll() {
  gClosingAll = true;
  bool all = true;
  for (DiskFile*& slot : gRegistry) {
    // Copied first because a successful close clears the slot that the reference stands for.
    DiskFile* file = slot;
    if (file == nullptr) continue;
    // A report would end the process from within the sweep that is already ending it.
    file->reportErrors_ = false;
    bool handled = file->createdHere_ ? file->remove() : file->close();
    // A created file that must not be deleted is still closed.
    if (!handled && file->isOpen()) handled = file->close() && !file->createdHere_;
    if (handled)
      slot = nullptr;
    else
      all = false;
  }
  gClosingAll = false;
  return all;
}

int DiskFile::openCount() {
  int n = 0;
  // An object whose close failed during the sweep still counts, since it keeps its slot.
  for (const DiskFile* slot : gRegistry) n += slot != nullptr;
  return n;
}
