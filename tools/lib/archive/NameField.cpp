#include "tools/lib/archive/NameField.h"

namespace {

bool IsAscii(const std::u16string& name) {
  for (char16_t c : name)
    if (c >= 0x80) return false;
  return true;
}

// Collects the 2-bit opcodes four to a flag byte, flag byte first, as the decoder reads them.
class OpcodeWriter {
public:
  explicit OpcodeWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Opcodes fill a flag byte from the top bits down. The flag byte is reserved when its first
  // opcode arrives, so the data bytes of up to four opcodes follow it. Call this before writing
  // the opcode's own data.
  void op(unsigned code) {
    if (shift_ == 0) {
      flagAt_ = out_.size();
      out_.push_back(0);
      shift_ = 8;
    }
    shift_ -= 2;
    out_[flagAt_] |= uint8_t(code << shift_);
  }
  void byte(uint8_t b) { out_.push_back(b); }

private:
  std::vector<uint8_t>& out_;
  size_t flagAt_ = 0;
  // Bits still free in the current flag byte; 0 makes the next opcode start a new one.
  int shift_ = 0;
};

// The high byte that the most characters share and that the plain-byte opcode cannot express.
uint8_t MostCommonHighByte(const std::u16string& name) {
  unsigned counts[256] = {};
  for (char16_t c : name)
    if (c >= 0x100) counts[c >> 8]++;
  // Stays 0 when no character reaches 0x100, and then the shared-high-byte opcode is not used. On
  // a tie the lower value wins.
  unsigned best = 0;
  for (unsigned h = 1; h < 256; h++)
    if (counts[h] > counts[best]) best = h;
  return uint8_t(best);
}

}  // namespace

std::string NarrowStandIn(const std::u16string& name) {
  std::string narrow;
  narrow.reserve(name.size());
  for (char16_t c : name) narrow.push_back(c < 0x80 ? char(c) : '_');
  return narrow;
}

// For "ab" followed by U+00E9 the narrow name is "ab_" and the result is 00 C0 00 E9: high byte 0,
// a flag byte holding opcodes 3 and 0, a run of two stored as 0, then the literal E9.
std::vector<uint8_t> EncodeCompactWideName(const std::u16string& name, const std::string& narrow) {
  std::vector<uint8_t> out;
  const uint8_t high = MostCommonHighByte(name);
  out.push_back(high);
  OpcodeWriter w(out);
  const size_t n = name.size();
  // Characters equal to the narrow byte at their position; runs of two or more are copied.
  auto copies = [&](size_t i) { return i < narrow.size() && name[i] == uint8_t(narrow[i]); };
  size_t i = 0;
  while (i < n) {
    size_t run = 0;
    while (i + run < n && run < 129 && copies(i + run)) run++;
    // The length is stored less two, so 129 characters become 127. A single match cannot be
    // expressed this way and falls through to a literal.
    if (run >= 2) {
      w.op(3);
      w.byte(uint8_t(run - 2));
      i += run;
      continue;
    }
    const char16_t c = name[i];
    if (c < 0x100) {
      w.op(0);
      w.byte(uint8_t(c));
    } else if ((c >> 8) == high) {
      w.op(1);
      w.byte(uint8_t(c));
    } else {
      w.op(2);
      w.byte(uint8_t(c));
      w.byte(uint8_t(c >> 8));
    }
    i++;
  }
  return out;
}

std::string WideToUtf8(const std::u16string& name) {
  std::string out;
  // Three bytes per unit is the upper bound, since a surrogate pair turns two units into four
  // bytes.
  out.reserve(name.size() * 3);
  for (size_t i = 0; i < name.size(); i++) {
    uint32_t c = name[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] < 0xE000) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
      // increment skips the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | c >> 6));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | c >> 12));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | c >> 18));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool Utf8ToWide(const std::string& text, std::u16string& out) {
  out.clear();
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = s[i];
    uint32_t c;
    size_t len;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      len = 4;
    } else {
      return false;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end is refused
    // without reading past it.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; k++) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      c = c << 6 | (s[i + k] & 0x3F);
    }
    static constexpr uint32_t kMinForLength[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Bytes C0 80 decode to 0, below the two-byte minimum of 0x80, and are refused as overlong.
    if (c < kMinForLength[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
    i += len;
  }
  return true;
}

std::u16string HostNameToWide(const std::string& bytes, bool& reread) {
  reread = false;
  std::u16string out;
  std::u16string piece;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t b = uint8_t(bytes[i]);
    const size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len && i + len <= bytes.size() && Utf8ToWide(bytes.substr(i, len), piece)) {
      out += piece;
      i += len;
      continue;
    }
    // Only one byte is consumed, so the next one may still start a valid sequence. For bytes E9
    // 74, E9 announces three bytes that are not there and becomes U+00E9; 74 is then read as "t".
    out.push_back(char16_t(b));
    reread = true;
    i++;
  }
  return out;
}

NameField BuildNameField(const std::u16string& name, WideNameForm form) {
  NameField field;
  if (IsAscii(name)) {
    field.bytes.assign(name.begin(), name.end());
    return field;
  }
  field.wide = true;
  if (form == WideNameForm::kUtf8) {
    const std::string utf8 = WideToUtf8(name);
    field.bytes.assign(utf8.begin(), utf8.end());
    return field;
  }
  const std::string narrow = NarrowStandIn(name);
  field.bytes.assign(narrow.begin(), narrow.end());
  field.bytes.push_back(0);
  const std::vector<uint8_t> encoded = EncodeCompactWideName(name, narrow);
  field.bytes.insert(field.bytes.end(), encoded.begin(), encoded.end());
  return field;
}
