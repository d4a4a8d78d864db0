// The window side of the decoder: match copies and handing finished bytes to the output, through
// the pending filters that cover them.
#include <cstring>

#include "unpack/LzDecoder.h"

LzDecoder::Step LzDecoder::CopyMatch(uint32_t length, uint32_t distance, uint32_t room) {
  if (length >= room) {
    Step step = MakeRoom(length);
    if (step != Step::Continue) return step;
  }
  CopyFromWindow(length, distance);
  return Step::Continue;
}

// The next item would reach the oldest unflushed byte: written as is, it would overwrite bytes
// not yet handed out, or fill the window exactly so that it looked empty. Flush first; if a pending
// filter still holds the bytes, the stream cannot be decoded without losing data.
LzDecoder::Step LzDecoder::MakeRoom(uint32_t length) {
  FlushWindow();
  if (producedSize > expectedSize) return Step::Return;
  uint32_t gap = RingGap(flushedPos, windowPos);
  return gap != 0 && length >= gap ? Step::Fail : Step::Continue;
}

uint32_t LzDecoder::RunLimit(uint32_t maxItem) const {
  // Unflushed bytes lie ahead of the write position only when they wrap around the ring end.
  uint32_t end = flushedPos > windowPos ? flushedPos : kRingSize;
  const uint32_t written = RingGap(windowPos, flushStart);
  if (written >= kFlushChunk) return 0;
  if (kFlushChunk - written < end - windowPos) end = windowPos + (kFlushChunk - written);
  return end > maxItem ? end - maxItem : 0;
}

void LzDecoder::FlushWindow() {
  WrapWindowPos();
  flushStart = windowPos;
  uint32_t border = flushedPos;
  uint32_t size = RingGap(windowPos, border);
  uint8_t* memory = vm.Memory();

  for (size_t i = 0; i < pendingFilters.size(); ++i) {
    PendingFilter* filter = pendingFilters[i];
    if (filter == nullptr) continue;
    if (filter->nextWindow) {
      filter->nextWindow = false;
      continue;
    }
    const uint32_t start = filter->blockStart;
    const uint32_t length = filter->blockLength;
    if (RingGap(start, border) >= size) continue;  // not reached yet
    if (border != start) {
      EmitWindowRange(border, start);
      border = start;
      size = RingGap(windowPos, border);
    }
    if (length > size) {
      // The block is not complete: hold the flush at its start until a later one.
      for (size_t j = i; j < pendingFilters.size(); ++j)
        if (pendingFilters[j] != nullptr) pendingFilters[j]->nextWindow = false;
      flushedPos = border;
      return;
    }

    const uint32_t end = RingForward(start, length);
    if (start + length <= kRingSize) {
      vm.LoadMemory(0, window + start, length);
    } else {
      const uint32_t head = kRingSize - start;
      vm.LoadMemory(0, window + start, head);
      vm.LoadMemory(head, window, end);
    }
    RunPendingFilter(*filter);
    uint32_t resultPos = filter->resultPos;
    uint32_t resultSize = filter->resultSize;
    DeletePendingFilter(uint32_t(i));

    // Filters stacked on the same block take the previous one's result as their input.
    while (i + 1 < pendingFilters.size()) {
      PendingFilter* next = pendingFilters[i + 1];
      if (next == nullptr || next->blockStart != start || next->blockLength != resultSize ||
          next->nextWindow)
        break;
      vm.LoadMemory(0, memory + resultPos, resultSize);
      RunPendingFilter(*next);
      resultPos = next->resultPos;
      resultSize = next->resultSize;
      DeletePendingFilter(uint32_t(++i));
    }

    // Filtered output is held to the expected size as window bytes are: an entry never hands
    // out more than its size.
    EmitLimited(memory + resultPos, resultSize);
    border = end;
    size = RingGap(windowPos, border);
  }
  EmitWindowRange(border, windowPos);
  flushedPos = windowPos;
}

void LzDecoder::EmitWindowRange(uint32_t start, uint32_t end) {
  if (end < start) {
    EmitLimited(window + start, kRingSize - start);
    EmitLimited(window, end);
  } else {
    EmitLimited(window + start, end - start);
  }
}

void LzDecoder::EmitLimited(const uint8_t* data, uint32_t count) {
  if (producedSize < expectedSize) {
    uint64_t allowed = expectedSize - producedSize;
    uint32_t n = allowed < count ? uint32_t(allowed) : count;
    if (n > 0) stream.writeUnpacked(data, n);
  }
  producedSize += count;
}
