// Filter programs and the pending applications of them to window ranges.
#pragma once

#include <cstdint>

#include "unpack/FilterVm.h"

// The flags byte of a filter record, as the archive writer makes it too. Its low three bits give
// the body's size.
inline constexpr uint32_t kFilterFlagNumber = 0x80;        // a filter number follows (0: discard all)
inline constexpr uint32_t kFilterFlagStartPlus258 = 0x40;  // the block starts 258 bytes further
inline constexpr uint32_t kFilterFlagLength = 0x20;        // a block length follows, else the last one
inline constexpr uint32_t kFilterFlagRegisters = 0x10;     // initial registers follow
inline constexpr uint32_t kFilterFlagGlobalData = 0x08;    // global data follow

// One per filter number; lives until all filters are discarded.
struct FilterProgram {
  VmCommand* commands;  // shared by every pending filter of this number
  uint32_t commandCount;
  uint8_t* staticData;
  uint32_t staticSize;
  uint32_t useCount;  // 0 when defined, +1 for every later record that uses the number
  bool x64;           // the writer's program for 64-bit code, which may run natively
};

// A scheduled run of a program over `blockLength` window bytes from `blockStart`.
struct PendingFilter {
  uint32_t blockStart;
  uint32_t blockLength;
  uint32_t useCount;
  // The range starts at or beyond the oldest unflushed byte, i.e. one window pass ahead: the
  // next flush must not take it for data of the current pass.
  bool nextWindow;
  FilterProgram* program;
  uint8_t* staticData;  // own copy when the program's static data are 1..8191 bytes
  uint32_t staticSize;
  uint8_t* globalData;  // at least 64 bytes: the fixed fields, then the record's extra data
  uint32_t globalSize;
  uint32_t initRegs[7];
  uint32_t resultPos;
  uint32_t resultSize;
};
