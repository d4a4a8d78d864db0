/*
 * Worker threads pack files into slots while one caller, the writer, collects them by item index.
 * The constructor gives every non-empty file up to kPackAheadLimit a slot; a worker claims the
 * next slot, fills it outside the lock and marks it done, which wakes result(). The writer must go
 * through the items in scan order and call release() once for each slot, failed ones too, because
 * only releases move the window that lets workers go on. Without QORPACK_THREADS, result() returns
 * null for every item.
 */
#include "PackAhead.h"

#include <algorithm>
#include <map>

#include "FileSource.h"
#include "Interrupt.h"
#include "PathText.h"
#include "Processors.h"
#include "tools/lib/archive/PrepackedEncoder.h"

#ifdef QORPACK_THREADS
#include <condition_variable>
#include <mutex>
#include <thread>

struct PackAhead::Workers {
  Workers(const std::vector<ScanItem>& items, const MethodInfo& method, int level, const std::string& params,
          int jobs)
      : items_(items), method_(method), level_(level), params_(params) {
    // Directories, empty files and large files get no slot, so result() returns null for them at
    // once.
    for (size_t i = 0; i < items.size(); i++)
      if (!items[i].entry.directory && items[i].entry.size > 0 && items[i].entry.size <= kPackAheadLimit)
        slots_.emplace(i, std::make_unique<Slot>());
    // The map iterates by ascending index, which makes order_ the scan order.
    for (const auto& [index, slot] : slots_) order_.push_back(index);
    if (!order_.empty()) {
      // With 4 jobs the window is 8: positions 0 to 7 can start at once, and position 8 waits for
      // the first release.
      window_ = size_t(2 * jobs);
      for (int t = 0; t < jobs; t++) threads_.emplace_back([this] { work(); });
    }
  }
  ~Workers() {
    {
      // stop_ changes under the mutex so that a worker between testing its wait condition and
      // going to sleep cannot miss the wake-up.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads_) t.join();
  }

  Slot* result(size_t index) {
    if (threads_.empty()) return nullptr;
    auto it = slots_.find(index);
    if (it == slots_.end()) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    // Once done is set no worker touches the slot again, so the caller can use it after the lock
    // is gone.
    changed_.wait(lock, [&] { return it->second->done; });
    return it->second->ok ? it->second.get() : nullptr;
  }

  void release(size_t index) {
    if (threads_.empty()) return;
    auto it = slots_.find(index);
    if (it == slots_.end()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Swapped out, not assigned `{}`: that would clear the vectors and keep their memory, a
      // file's worth for every file packed ahead until the end of the run.
      std::vector<uint8_t>().swap(it->second->data);
      std::vector<uint8_t>().swap(it->second->packed);
      released_++;
    }
    changed_.notify_all();
  }

private:
  // Reads the file whole and packs it; false leaves it to the writer, which reports what failed.
  bool pack(EntryEncoder& encoder, const ScanItem& item, Slot& slot) {
    FileSource source(item.source, item.entry.size);
    slot.data.resize(size_t(item.entry.size));
    // Exactly as the scan saw it; a file that changed is left to the writer, which says so.
    if (!source.ok() || source.read(slot.data.data(), slot.data.size()) != int64_t(slot.data.size())) return false;
    if (!source.changeWarning("").empty()) return false;
    MemorySink sink;
    encoder.beginEntry(false, item.entry.size, Shown(item.source).c_str());
    // Fed in pieces of 1 MiB: a file of 2.5 MiB goes in as 1, 1 and 0.5.
    for (size_t at = 0; at < slot.data.size(); at += size_t(1) << 20)
      encoder.feed(slot.data.data() + at, std::min(slot.data.size() - at, size_t(1) << 20), sink);
    encoder.endEntry(sink);
    slot.packed = std::move(sink.bytes);
    return true;
  }

  void work() {
    std::unique_ptr<EntryEncoder> encoder = method_.make(level_, params_);
    for (;;) {
      size_t k;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || next_ >= order_.size() || next_ < released_ + window_; });
        if (stop_ || next_ >= order_.size()) return;
        k = next_++;
      }
      Slot& slot = *slots_.at(order_[k]);
      // Even after an interrupt or without an encoder the slot goes on to be marked done;
      // otherwise result() would wait forever.
      const bool ok = encoder && !Interrupted() && pack(*encoder, items_[order_[k]], slot);
      if (!ok) std::vector<uint8_t>().swap(slot.data);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.ok = ok;
        slot.done = true;
      }
      changed_.notify_all();
    }
  }

  const std::vector<ScanItem>& items_;
  const MethodInfo& method_;
  int level_;
  std::string params_;
  std::map<size_t, std::unique_ptr<Slot>> slots_;
  std::vector<size_t> order_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;      // in order_
  size_t released_ = 0;  // slots the writer is done with
  size_t window_ = 0;
  bool stop_ = false;
};

PackAhead::PackAhead(const std::vector<ScanItem>& items, const MethodInfo& method, int level,
                     const std::string& params, int jobs) {
  if (jobs > 1) workers_ = std::make_unique<Workers>(items, method, level, params, jobs);
}

PackAhead::Slot* PackAhead::result(size_t index) { return workers_ ? workers_->result(index) : nullptr; }

void PackAhead::release(size_t index) {
  if (workers_) workers_->release(index);
}

int PackAhead::DefaultJobs() { return UsableProcessors(); }

#else

struct PackAhead::Workers {};

PackAhead::PackAhead(const std::vector<ScanItem>&, const MethodInfo&, int, const std::string&, int) {}
PackAhead::Slot* PackAhead::result(size_t) { return nullptr; }
void PackAhead::release(size_t) {}
int PackAhead::DefaultJobs() { return 1; }

#endif

// Defined here because unique_ptr needs the complete Workers type to delete it.
PackAhead::~PackAhead() = default;
