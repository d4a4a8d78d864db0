// Folder scanning and one-name look-up over the system's find-first/find-next search.
#pragma once

#include <cstdint>

#include "platform/TimeFields.h"
#include "platform/Types.h"

struct FoundFile {
  char name[kNameBufferSize];          // folder part of the mask + found name, ANSI code page
  WideChar wideName[kNameBufferSize];  // the same path; empty when the name is printable ASCII
  uint64_t size;
  uint32_t attributes;
  uint32_t dosTime;  // modification time, MS-DOS form
  bool isFolder;
  TimeFields modificationTime;
  TimeFields creationTime;
  TimeFields lastAccessTime;
  char shortName[kNameBufferSize];  // 8.3 name, empty when the file system gives none
  FileTime64 rawCreationTime;       // UTC, exactly as the system returned them
  FileTime64 rawLastAccessTime;
  FileTime64 rawLastWriteTime;
};

// Opaque search handle of the backend.
struct OsFindState;  // defined by each backend

// Lists the entries matching a mask one at a time, flat (sub-folders are reported, not entered),
// never "." or "..".
class FolderScanner {
 public:
  FolderScanner();
  ~FolderScanner();
  FolderScanner(const FolderScanner&) = delete;
  FolderScanner& operator=(const FolderScanner&) = delete;

  // Stores the narrow mask and derives the wide mask from it; restarts the scan.
  void SetMask(const char* mask);
  // Replaces the wide mask (after SetMask) for names outside the ANSI code page.
  void SetWideMask(const WideChar* mask);
  // False when there are no more matches, the search cannot start or the mask is empty.
  bool Next(FoundFile& found);

 private:
  char mask_[kNameBufferSize];
  WideChar wideMask_[kNameBufferSize];
  bool first_;
  OsFindState* find_;
};

// True when exactly this name exists, with the record filled. Names with '*' or '?' are refused.
bool FindSingle(const char* name, const WideChar* wide, FoundFile& found);
