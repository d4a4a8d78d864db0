// Filter records: the program list, the pending filters, and running one over a loaded block.
#include <cstring>

#include "platform/ByteOrder.h"
#include "unpack/FilterBitReader.h"
#include "unpack/LzDecoder.h"
#include "unpack/StandardFilters.h"
#include "unpack/UnpackMemory.h"

namespace {

// Fixed fields of a filter's global data (relative to the global area).
constexpr uint32_t kGlobalRegisters = 0x00;
constexpr uint32_t kGlobalBlockLength = 0x1C;  // read back as the result size
constexpr uint32_t kGlobalResultPos = 0x20;
// Both halves are stored by RunPendingFilter rather than at parse time, because the count depends
// on how much has been handed out when the filter runs.
constexpr uint32_t kGlobalProducedLow = 0x24;
constexpr uint32_t kGlobalProducedHigh = 0x28;
constexpr uint32_t kGlobalUseCount = 0x2C;
// The record's extra data start at this offset, so they can't overwrite the fields above.
constexpr uint32_t kGlobalFixedSize = 0x40;

// Static data of 8 KB or more would not fit behind the global data, so it is not passed on.
constexpr uint32_t kMaxStaticData = 0x2000;

// No constructor runs; the zero bytes are the initial state, so T has to be a plain struct for
// which that is valid.
template <typename T>
T* NewZeroed() {
  T* p = static_cast<T*>(UnpackAlloc(sizeof(T)));
  std::memset(p, 0, sizeof(T));
  return p;
}

void FreeProgram(FilterProgram* program) {
  MemFree(program->commands);
  MemFree(program->staticData);
  MemFree(program);
}

}  // namespace

// Low flag bits 0..5 mean a body of 1..6 bytes, 6 adds a size byte and 7 a 16-bit size. For
// example, low bits 6 followed by a byte of 10 give 17 bytes.
bool LzDecoder::ReadFilterRecordLz() {
  uint32_t flags = ReadBits(8);
  uint32_t size = (flags & 7) + 1;
  if (size == 7) size = ReadBits(8) + 7;
  else if (size == 8) size = ReadBits(16);
  for (uint32_t i = 0; i < size; ++i) {
    // Past the end of the data the last byte is still taken, as the margin allows it.
    if (inputPos > inputEnd - kRecordByteMargin && !RefillInput() && i + 1 < size) return false;
    uint8_t b = uint8_t(ReadBits(8));
    // Bytes beyond the buffer are still read from the stream, so that decoding resumes after the
    // record; ParseFilterRecord caps the size it reads from in the same way.
    if (i < FilterVm::kCodeBufferSize) recordBody[i] = b;
  }
  return ParseFilterRecord(flags, recordBody, size);
}

// The same record layout as in ReadFilterRecordLz, but each byte comes from the PPM model. A
// negative value means failure and must be tested before the conversion to unsigned would hide it.
bool LzDecoder::ReadFilterRecordPpm() {
  int flags = DecodePpmByte();
  if (flags < 0) return false;
  uint32_t size = (uint32_t(flags) & 7) + 1;
  if (size == 7) {
    int b = DecodePpmByte();
    if (b < 0) return false;
    size = uint32_t(b) + 7;
  } else if (size == 8) {
    int high = DecodePpmByte();
    if (high < 0) return false;
    int low = DecodePpmByte();
    if (low < 0) return false;
    // High byte first: 1 then 2 gives 258.
    size = uint32_t(high) * 256 + uint32_t(low);
  }
  for (uint32_t i = 0; i < size; ++i) {
    int b = DecodePpmByte();
    if (b < 0) return false;
    if (i < FilterVm::kCodeBufferSize) recordBody[i] = uint8_t(b);
  }
  return ParseFilterRecord(uint32_t(flags), recordBody, size);
}

bool LzDecoder::ParseFilterRecord(uint32_t flags, const uint8_t* body, uint32_t bodySize) {
  FilterBitReader r(body, bodySize < FilterVm::kCodeBufferSize ? bodySize : FilterVm::kCodeBufferSize);
  vm.EnsureMemory();

  uint32_t number = lastFilterNumber;
  if (flags & kFilterFlagNumber) {
    uint32_t v = ReadVarValue(r);
    if (v == 0) {
      DiscardAllFilters();
      number = 0;
    } else {
      // Stored numbers are one higher than the list index, since 0 is taken by the discard
      // request.
      number = v - 1;
    }
  }
  // A number equal to the list size defines the next program; a larger one would leave a gap and
  // is rejected.
  if (number > filterPrograms.size() || number > lastBlockLengths.size()) return false;
  lastFilterNumber = number;

  const bool isNew = number == filterPrograms.size();
  FilterProgram* program;
  if (isNew) {
    // Both lists grow together or not at all; a failure comes back only where a test replaced the
    // out-of-memory exit.
    if (!filterPrograms.reserve(number + 1) || !lastBlockLengths.reserve(number + 1)) return false;
    program = NewZeroed<FilterProgram>();
    filterPrograms.push(program);
    lastBlockLengths.push(0);
  } else {
    program = filterPrograms[number];
    program->useCount++;
  }

  // Compact the list (order kept), then take the first empty slot.
  size_t slot = 0;
  // With A, null, B the loop leaves A, B, B and slot 2. The stale second B is then cleared below;
  // otherwise two slots would own the same filter and it would be freed twice.
  for (size_t i = 0; i < pendingFilters.size(); ++i)
    if (pendingFilters[i] != nullptr) pendingFilters[slot++] = pendingFilters[i];
  if (slot == pendingFilters.size() && !pendingFilters.push(nullptr)) return false;
  for (size_t i = slot; i < pendingFilters.size(); ++i) pendingFilters[i] = nullptr;
  PendingFilter* filter = NewZeroed<PendingFilter>();
  pendingFilters[slot] = filter;
  filter->program = program;
  filter->useCount = program->useCount;

  uint32_t offset = ReadVarValue(r);
  if (flags & kFilterFlagStartPlus258) offset += 258;
  // A start is less than a window ahead; one further on stands for the same window position.
  offset &= kWindowMask;
  filter->blockStart = RingForward(windowPos, offset);
  filter->blockLength = (flags & kFilterFlagLength) ? ReadVarValue(r) : lastBlockLengths[number];
  // The gap is the distance from the write position forward to the oldest unflushed byte. With
  // windowPos 900 and flushedPos 1000 it is 100, so an offset of 100 is marked and one of 50 is
  // not. Equal positions mean nothing is unflushed; their gap of 0 would otherwise mark every
  // filter.
  filter->nextWindow = flushedPos != windowPos && RingGap(flushedPos, windowPos) <= offset;
  // Kept per filter number, so a later record without a length repeats the length of its own
  // program, not that of the previous record.
  lastBlockLengths[number] = filter->blockLength;

  // Defaults come first, so that the register mask can override them. Register 6 is set again when
  // the filter runs, so a value given here for it lasts only in the global data copy.
  uint32_t* regs = filter->initRegs;
  regs[3] = FilterVm::kGlobalArea;
  regs[4] = filter->blockLength;
  regs[5] = filter->useCount;
  if (flags & kFilterFlagRegisters) {
    uint32_t mask = r.ReadBits(7);
    for (int i = 0; i < 7; ++i)
      if (mask & (1u << i)) regs[i] = ReadVarValue(r);
  }

  if (isNew) {
    uint32_t codeSize = ReadVarValue(r);
    if (codeSize == 0 || codeSize >= 0x10000) {
      DeletePendingFilter(uint32_t(slot));
      return false;
    }
    uint8_t* code = vm.CodeBuffer();
    // All code bytes are consumed even when they exceed the buffer, because the global data follow
    // them in the same bit stream.
    for (uint32_t i = 0; i < codeSize; ++i) {
      uint8_t b = uint8_t(r.ReadBits(8));
      if (i < FilterVm::kCodeBufferSize) code[i] = b;
    }
    vm.PrepareProgram(code, codeSize, *program);
    program->x64 = codeSize <= FilterVm::kCodeBufferSize && IsX64Program(code, codeSize);
  }

  // Outside this range the copy stays null with size 0, and RunPendingFilter then copies no static
  // data.
  if (program->staticSize > 0 && program->staticSize < kMaxStaticData) {
    filter->staticData = static_cast<uint8_t*>(UnpackAlloc(program->staticSize));
    std::memcpy(filter->staticData, program->staticData, program->staticSize);
    filter->staticSize = program->staticSize;
  }

  uint32_t globalSize = kGlobalFixedSize;
  uint32_t extraSize = 0;
  if (flags & kFilterFlagGlobalData) {
    extraSize = ReadVarValue(r);
    if (extraSize >= 0x10000) {
      DeletePendingFilter(uint32_t(slot));
      return false;
    }
    globalSize += extraSize;
  }
  uint8_t* global = static_cast<uint8_t*>(UnpackAlloc(globalSize));
  // Only the fixed part needs clearing, as the loop below fills all the extra bytes. The seven
  // registers take 28 bytes and end just where the block length begins.
  std::memset(global, 0, kGlobalFixedSize);
  for (int i = 0; i < 7; ++i) StoreLe32(global + kGlobalRegisters + 4 * i, regs[i]);
  StoreLe32(global + kGlobalBlockLength, filter->blockLength);
  StoreLe32(global + kGlobalUseCount, filter->useCount);
  for (uint32_t i = 0; i < extraSize; ++i) global[kGlobalFixedSize + i] = uint8_t(r.ReadBits(8));
  filter->globalData = global;
  filter->globalSize = globalSize;
  return true;
}

// The slot is emptied but not removed, so FlushWindow can delete while it walks the list by index;
// ParseFilterRecord closes the holes later. The program stays, since other filters may share it.
void LzDecoder::DeletePendingFilter(uint32_t slot) {
  PendingFilter* filter = pendingFilters[slot];
  if (filter == nullptr) return;
  MemFree(filter->staticData);
  MemFree(filter->globalData);
  MemFree(filter);
  pendingFilters[slot] = nullptr;
}

void LzDecoder::DiscardAllFilters() {
  for (size_t i = 0; i < pendingFilters.size(); ++i) DeletePendingFilter(uint32_t(i));
  pendingFilters.clear();
  for (size_t i = 0; i < filterPrograms.size(); ++i) FreeProgram(filterPrograms[i]);
  filterPrograms.clear();
  lastBlockLengths.clear();
  // Number 0 matches the now empty list, so a following record without a number defines the first
  // program instead of being rejected.
  lastFilterNumber = 0;
}

// The caller must have loaded the block at VM address 0. The result stays in VM memory, and its
// place is returned in resultPos and resultSize, so it has to be used before the next load or run.
void LzDecoder::RunPendingFilter(PendingFilter& filter) {
  const uint32_t producedLow = uint32_t(producedSize);
  StoreLe32(filter.globalData + kGlobalProducedLow, producedLow);
  StoreLe32(filter.globalData + kGlobalProducedHigh, uint32_t(producedSize >> 32));
  filter.initRegs[6] = producedLow;

  std::memcpy(vm.regs, filter.initRegs, sizeof filter.initRegs);
  uint8_t* memory = vm.Memory();
  uint32_t globalSize = filter.globalSize < FilterVm::kGlobalAreaSize ? filter.globalSize
                                                                       : FilterVm::kGlobalAreaSize;
  std::memcpy(memory + FilterVm::kGlobalArea, filter.globalData, globalSize);
  // Static data go directly behind the global data and are cut to whatever space those leave.
  uint32_t room = FilterVm::kGlobalAreaSize - globalSize;
  uint32_t staticSize = filter.staticSize < room ? filter.staticSize : room;
  if (staticSize > 0)
    std::memcpy(memory + FilterVm::kGlobalArea + globalSize, filter.staticData, staticSize);
  vm.regs[7] = FilterVm::kMemorySize;
  vm.flags = 0;

  FilterProgram& program = *filter.program;
  // When the native run declines, the interpreter takes over with the same registers and memory
  // set up above.
  if (program.x64 && RunX64Program(memory, vm.regs)) {
    // Done natively, with the interpreter's result.
  } else if (!vm.RunProgram(program.commands, program.commandCount)) {
    // A program that ran out of budget once would do so on every block: make it return at once.
    VmCommand& first = program.commands[0];
    std::memset(&first, 0, sizeof first);
    first.opcode = kVmRet;
    // Clearing the command also wiped its operand pointers, so they are aimed at its own cells.
    // The command list is shared, so this affects all other filters of the same number too.
    first.op1.location = &first.op1.cell;
    first.op2.location = &first.op2.cell;
  }

  // A program that writes neither field leaves position 0 and the block length set by
  // ParseFilterRecord, so the output is the block's own place in memory.
  uint32_t pos = vm.Read32(FilterVm::kGlobalArea + kGlobalResultPos) & FilterVm::kMemoryMask;
  uint32_t size = vm.Read32(FilterVm::kGlobalArea + kGlobalBlockLength) & FilterVm::kMemoryMask;
  // A result that reaches the end of VM memory, even exactly, is replaced by an empty one, and the
  // block then yields no output.
  if (pos + size >= FilterVm::kMemorySize) pos = size = 0;
  filter.resultPos = pos;
  filter.resultSize = size;
}
