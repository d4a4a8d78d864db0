// The module's one wrapper around a file handle, with the policies the rest of the module relies
// on: every I/O failure is reported (reads, seeks and closes end the process), a file created
// here and still open when the object is released is deleted, and every open object is
// registered so that a fatal exit can close or delete everything in one sweep (closeAll).
#pragma once

#include <cstdint>

#include "platform/OsFile.h"
#include "platform/TimeFields.h"
#include "platform/Types.h"

class DiskFile {
 public:
  // A device read that fails for a larger count is retried with at most this many bytes.
  static constexpr uint32_t kDeviceReadChunk = 20000;
  // Simultaneously registered objects; further ones are not swept by closeAll.
  static constexpr int kRegistrySlots = 256;

  DiskFile();
  // Deletes a still-open file that was created here, closes a still-open opened one.
  virtual ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  // Opens an existing file for reading (and writing when `update`). The wide name is used under
  // the rule of platform/FileSystem.h; with only a wide name the narrow one is derived from it.
  // Names of kNameBufferSize characters or more are refused. No report on failure.
  bool open(const char* name, const WideChar* wideName = nullptr, bool update = false);
  // open for reading; on failure logs "Cannot open %s" (the exit status is left to the caller).
  bool openReported(const char* name, const WideChar* wideName = nullptr);
  // Creates or truncates.
  bool create(const char* name, const WideChar* wideName = nullptr);
  // Creates only where nothing of the name is; no report on failure.
  bool createNew(const char* name, const WideChar* wideName = nullptr);
  // create; on failure exit code 9 and "Cannot create %s".
  bool createReported(const char* name, const WideChar* wideName = nullptr);

  // Always counts in closeCount; true when nothing was open. A failed close with reportErrors
  // ends the process.
  bool close();
  // Closes if open and deletes the file by name; refused when allowDelete is clear.
  bool remove();

  // Bytes read (fewer at the end of the file), or -1. A failure with reportErrors ends the
  // process.
  int32_t read(void* buffer, uint32_t count);
  // Writes everything. A failure with reportErrors asks Retry/Cancel; Cancel ends the process
  // with code 5. Returns whether the data was written (only seen without reportErrors).
  bool write(const void* buffer, uint32_t count);

  // seekRaw; a failure with reportErrors ends the process (code 2).
  bool seek(int64_t offset, SeekOrigin origin);
  // True when no file is open. A negative offset from the current position or the end is first
  // made absolute.
  bool seekRaw(int64_t offset, SeekOrigin origin);
  // Current position; a failure ends the process with reportErrors, else gives -1.
  int64_t tell();
  // Length of the file; the position is kept.
  int64_t fileLength();
  // Extends or cuts the file to `size` and returns to its start.
  void preallocate(int64_t size);
  // End of file at the current position.
  bool truncate();
  // One byte; 0 when none could be read.
  uint8_t readByte();

  // Each time may be null or unset (left unchanged).
  void setTimes(const TimeFields* modification, const TimeFields* creation, const TimeFields* access);
  void setAttributes(uint32_t attributes);
  bool isDevice() const;

  bool isOpen() const { return handle_ != kInvalidOsHandle; }
  OsHandle handle() const { return handle_; }
  const char* name() const { return name_; }
  const WideChar* wideName() const { return wideName_; }
  bool createdHere() const { return createdHere_; }
  uint32_t closeCount() const { return closeCount_; }
  bool allowDelete() const { return allowDelete_; }
  void setAllowDelete(bool allow) { allowDelete_ = allow; }
  bool reportErrors() const { return reportErrors_; }
  void setReportErrors(bool report) { reportErrors_ = report; }

  // Closes every registered object, deleting those created here, with their error reports
  // switched off. True when every object was handled. Run by the fatal exit.
  static bool closeAll();
  // Number of registered (open) objects; for tests and diagnostics.
  static int openCount();

 private:
  bool make(const char* name, const WideChar* wideName, bool onlyNew);
  bool storeNames(const char* name, const WideChar* wideName);
  void registerOpen();
  void unregister();

  OsHandle handle_;
  bool createdHere_;
  bool allowDelete_;
  bool reportErrors_;
  uint32_t closeCount_;
  char name_[kNameBufferSize];
  WideChar wideName_[kNameBufferSize];
};
