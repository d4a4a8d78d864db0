// Packs the small files of a non-solid archive on worker threads, in scan order, a bounded number
// ahead of the writer. Every entry is packed on its own by a fresh-state encoder, which is what
// the writer's encoder does for a non-solid entry too, so the archive is the same for any number
// of jobs. Where the build has no threads everything is left to the writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Methods.h"
#include "TreeScan.h"

// Files up to this size are read and packed ahead, whole, in memory; larger ones are packed by
// the writer as it goes. With at most two such files per job in flight, the memory this takes
// stays bounded.
inline constexpr uint64_t kPackAheadLimit = 8u << 20;

class PackAhead {
public:
  struct Slot {
    std::vector<uint8_t> data;    // the file as read
    std::vector<uint8_t> packed;  // as the encoder packed it
    bool done = false;
    bool ok = false;
  };

  // `items` and `method` must outlive the object. With `jobs` <= 1 nothing is packed ahead.
  PackAhead(const std::vector<ScanItem>& items, const MethodInfo& method, int level, const std::string& params,
            int jobs);
  ~PackAhead();
  PackAhead(const PackAhead&) = delete;
  PackAhead& operator=(const PackAhead&) = delete;

  // The packed form of item `index`, waiting for it; null when the writer is to pack it itself.
  Slot* result(size_t index);
  // The writer is done with item `index`: its memory goes, and a further file may be packed.
  void release(size_t index);

  // The number of jobs when none is asked for: the processors the process may use, or 1
  // without threads.
  static int DefaultJobs();

private:
  struct Workers;
  std::unique_ptr<Workers> workers_;
};
