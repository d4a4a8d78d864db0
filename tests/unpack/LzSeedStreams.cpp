/*
 * Builds two packed streams by driving an LzStreamWriter: a header first, then items and filter
 * records, and an end mark before the bytes are taken. Filter records pass through
 * EncodeFilterRecord, with code that is either made by StandardFilterCode or assembled here. Only
 * the packed bytes are returned; the output the writer models alongside is dropped.
 */
#include "LzSeedStreams.h"

#include "UnpackTestSupport.h"
#include "unpack/FilterVm.h"
#include "unpack/StandardFilters.h"

namespace {

using A = VmAssembler;
using Bytes = std::vector<uint8_t>;

void Record(LzStreamWriter& s, const FilterRecordSpec& record) {
  auto [flags, body] = EncodeFilterRecord(record);
  s.FilterRecord(flags, body);
}

}  // namespace

Bytes SeedWithFilters() {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  Bytes text;
  for (int i = 0; i < 600; ++i) text.push_back(uint8_t("filters and more "[i % 17]));
  FilterRecordSpec delta;
  delta.numberField = 1;
  delta.code = StandardFilterCode(kFilterDelta);
  delta.length = 64;
  delta.registers = {{0, 3}};
  Record(s, delta);
  s.Literals(Bytes(text.begin(), text.begin() + 100));
  A prog;
  prog.StaticData({9, 8, 7});
  // Loops until R0 reaches R4, XORing the byte at R0 with 0x55. Jump operands are 256 plus an
  // instruction index counted from this mov: 1 is the compare, 7 lies just past the last jump and
  // leaves the loop.
  prog.Op(kVmMov).With(A::R(0)).With(A::I(0));
  prog.Op(kVmCmp).With(A::R(0)).With(A::R(4));
  prog.Op(kVmJae).With(A::I(256 + 7));
  prog.Op(kVmXor, true).With(A::M(0)).With(A::I(0x55));
  prog.Op(kVmAdd).With(A::R(0)).With(A::I(1));
  prog.Op(kVmPush).With(A::M(0, 0x3C000));
  prog.Op(kVmJmp).With(A::I(256 + 1));
  FilterRecordSpec vmRecord;
  vmRecord.numberField = 2;
  vmRecord.code = prog.Finish();
  vmRecord.offset = 10;
  vmRecord.length = 200;
  vmRecord.writeGlobal = true;
  vmRecord.globalData = {1, 2, 3, 4, 5};
  Record(s, vmRecord);
  s.Literals(Bytes(text.begin() + 100, text.end()));
  for (int i = 0; i < 40; ++i) s.Match(3 + i * 5, 1 + i * 13);
  FilterRecordSpec rgb;
  rgb.numberField = 3;
  rgb.code = StandardFilterCode(kFilterRgb);
  rgb.length = 300;
  rgb.registers = {{0, 30}, {1, 1}};
  Record(s, rgb);
  FilterRecordSpec audio;
  audio.numberField = 4;
  audio.code = StandardFilterCode(kFilterAudio);
  audio.length = 300;
  audio.registers = {{0, 2}};
  Record(s, audio);
  FilterRecordSpec e8;
  e8.numberField = 5;
  e8.code = StandardFilterCode(kFilterX86CallJump);
  e8.length = 100;
  Record(s, e8);
  s.Literals(Bytes(text.begin(), text.begin() + 300));
  s.EndEntry(false);
  return s.TakeStream();
}

Bytes SeedWithBlocks() {
  LzStreamWriter s;
  s.Header(LzTables::Uniform(), false, true);
  for (int i = 0; i < 300; ++i) s.Literal(uint8_t(i * 7));
  s.Match(100, 77);
  s.ShortMatch(3);
  s.RepeatDistance(1, 30);
  s.Match(50, 0x50);
  // The low-distance repeat needs equal low bits: 0x50 - 1 and 0x60 - 1 both end in 15.
  s.Match(20, 0x60, true);
  LzTables t = LzTables::Uniform();
  for (int i = 0; i < 299; ++i) t.main[i] = uint8_t(i >= 256 ? 8 : (i % 2 ? 0 : 9));
  t.main[0] = 15;
  s.NewTables(t);
  // The new table codes only even literals, so these stay on 2 to 200; an odd one would fail in
  // PutCode.
  for (int i = 0; i < 100; ++i) s.Literal(uint8_t(2 + 2 * i));
  s.RepeatLast();
  s.NewTables(LzTables::Uniform(), true);
  s.Match(258, 0x300000);
  s.EndEntry(true);
  return s.TakeStream();
}

