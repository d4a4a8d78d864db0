// Test fixtures for the version-29 decoder: a bit writer, a memory stream, a builder that writes
// LZ streams symbol by symbol while modelling the expected window output, a filter record writer,
// a small assembler for filter programs, and code that the standard-filter recogniser accepts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "unpack/LzDecoder.h"
#include "unpack/UnpackIo.h"

class BitWriter {
public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) PutBit((value >> i) & 1);
  }
  void PutBit(uint32_t bit) {
    if (bitCount % 8 == 0) bytes.push_back(0);
    if (bit) bytes.back() |= uint8_t(0x80 >> (bitCount % 8));
    ++bitCount;
  }
  void AlignByte() {
    while (bitCount % 8 != 0) PutBit(0);
  }
  // The variable-length numbers of filter records and programs, in their shortest form.
  void PutVarValue(uint32_t v);

  std::vector<uint8_t> bytes;
  size_t bitCount = 0;
};

// Packed bytes from memory (optionally in small pieces), unpacked bytes into memory.
class MemoryIo final : public UnpackIo {
public:
  explicit MemoryIo(std::vector<uint8_t> packed = {}, int chunk = 1 << 30)
      : packed(std::move(packed)), chunk(chunk) {}
  int readPacked(uint8_t* buffer, int count) override;
  void writeUnpacked(const uint8_t* data, size_t count) override {
    out.insert(out.end(), data, data + count);
  }
  void SetPacked(std::vector<uint8_t> data) {
    packed = std::move(data);
    pos = 0;
  }

  std::vector<uint8_t> packed;
  size_t pos = 0;
  int chunk;
  bool errorAtEnd = false;  // -1 instead of 0 once the data are exhausted
  bool badCount = false;    // set when the decoder asked for a count that is not a multiple of 16
  std::vector<uint8_t> out;
};

struct CanonicalCode {
  uint32_t code = 0;
  int length = 0;
};
std::vector<CanonicalCode> MakeCanonicalCodes(const std::vector<uint8_t>& lengths);

// Code lengths of one block header: main, distance, low-distance and repeat-length tables.
struct LzTables {
  std::vector<uint8_t> main, distance, lowDistance, repeatLength;
  // Every symbol coded: main 9 bits, distance 6, low distance 5, repeat length 5.
  static LzTables Uniform();
};

// Writes an LZ stream symbol by symbol and keeps the window output the decoder must produce
// (ignoring filters). The window model starts zero-filled, like the decoder's.
class LzStreamWriter {
public:
  LzStreamWriter();

  // A block header. `keepPrevious` codes the lengths as deltas to the previous header's;
  // `runs` uses the repeat and zero-run symbols; `lengthCodeLengths` replaces the default
  // length code (all 20 symbols 5 bits) and is written with the 15-escape forms.
  void Header(const LzTables& tables, bool keepPrevious = false, bool runs = false,
              const std::vector<uint8_t>* lengthCodeLengths = nullptr);
  void Literal(uint8_t b);
  void Literals(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) Literal(b);
  }
  // A long match (symbols 271..298). `lowRepeat` writes the low-distance repeat code 16, which
  // requires the low four bits to equal the last low distance.
  void Match(uint32_t length, uint32_t distance, bool lowRepeat = false);
  void ShortMatch(uint32_t distance);                // length 2, distance 1..256
  void RepeatDistance(int k, uint32_t length);       // length 2..257
  void RepeatLast();
  // Block end: new tables follow (bit 1) or the entry ends (0, then whether the next entry
  // starts with a header).
  void NewTables(const LzTables& tables, bool keepPrevious = false);
  void EndEntry(bool nextHasHeader);
  // Symbol 257 with a raw flags byte and body.
  void FilterRecord(uint8_t flags, const std::vector<uint8_t>& body);
  void MainSymbol(uint32_t s) { PutCode(mainCodes, s); }

  // Takes the bytes written so far and starts a new packed stream (the model carries on, for the
  // next solid entry). Returns the entry's expected window output.
  std::vector<uint8_t> TakeStream();
  std::vector<uint8_t> TakeExpected();

  BitWriter w;
  uint32_t lastLowDistance = 0;
  uint32_t lowDistanceRepeats = 0;

private:
  void PutCode(const std::vector<CanonicalCode>& codes, uint32_t symbol);
  void CopyModel(uint32_t length, uint32_t distance);

  std::vector<CanonicalCode> lengthCodeCodes, mainCodes, distanceCodes, lowCodes, repeatCodes;
  std::vector<uint8_t> previousLengths;
  std::vector<uint8_t> window;
  uint32_t windowPos = 0;
  std::vector<uint8_t> expected;
  uint32_t recent[4] = {};
  uint32_t lastDistance = 0, lastLength = 0;
};

// The body of a filter record, and the flags that go with it.
struct FilterRecordSpec {
  int64_t numberField = -1;  // -1: none (reuse the last number); 0: discard all; n: number n - 1
  uint32_t offset = 0;
  bool plus258 = false;
  int64_t length = -1;  // -1: no length field
  std::map<int, uint32_t> registers;
  std::vector<uint8_t> code;  // written when not empty (a new number must carry code)
  std::vector<uint8_t> globalData;
  bool writeGlobal = false;
};
// Returns the flags byte (with the 16-bit body size form) and the body.
std::pair<uint8_t, std::vector<uint8_t>> EncodeFilterRecord(const FilterRecordSpec& record);

// Program assembler: one command at a time; Finish adds the check byte.
class VmAssembler {
public:
  struct Operand {
    enum Kind { Reg, Int, Mem, MemDisp, MemAbs } kind;
    uint32_t reg = 0;
    uint32_t value = 0;  // integer or displacement
  };
  static Operand R(uint32_t r) { return {Operand::Reg, r, 0}; }
  static Operand I(uint32_t v) { return {Operand::Int, 0, v}; }
  static Operand M(uint32_t r) { return {Operand::Mem, r, 0}; }
  static Operand M(uint32_t r, uint32_t d) { return {Operand::MemDisp, r, d}; }
  static Operand A(uint32_t d) { return {Operand::MemAbs, 0, d}; }

  VmAssembler();
  void StaticData(const std::vector<uint8_t>& data);  // before the first command
  VmAssembler& Op(int opcode, bool byteMode = false);
  VmAssembler& With(const Operand& op);
  std::vector<uint8_t> Finish();

private:
  BitWriter w;
  bool lastByteMode = false;
  bool started = false;
};

// Code bytes of `length` with a valid check byte whose CRC-32 is `crc`: what the recogniser of
// standard filters accepts. Built from a seed pattern with four bytes solved for the CRC.
std::vector<uint8_t> ForgeCode(uint32_t length, uint32_t crc);
std::vector<uint8_t> StandardFilterCode(int type);

// Decodes one entry with a fresh decoder.
std::vector<uint8_t> DecodeOnce(const std::vector<uint8_t>& packed, uint64_t expectedSize,
                                int version = 29, int chunk = 1 << 30);
