/*
 * Parses a version resource into a tree of nodes, changes strings and fixed numbers in that tree,
 * and serialises all of it again, so that each length field is computed afresh. SetVersionStrings
 * drives this: ParseNode builds the tree from the caller's bytes, StringTable picks the table to
 * edit and WriteNode produces the new bytes. The edits touch the tree alone and the caller's
 * vector is replaced in the last step, so a failure at a later pair leaves no earlier one behind.
 */
#include "tools/lib/pe/VersionInfo.h"

#include <cstring>

const char* const kVersionKeys[6] = {"ProductName", "ProductVersion", "FileDescription",
                                     "FileVersion", "CompanyName",    "LegalCopyright"};

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BDu;

// One node of the resource: wLength, wValueLength, wType, the key, the value, the children, each
// part starting on 4 bytes.
struct VersionNode {
  std::u16string key;
  uint16_t type = 0;         // 1: the value is text
  std::vector<uint8_t> value;
  std::vector<VersionNode> children;
};

// Little-endian and without a bounds check: the caller makes sure that at + 1 is inside the
// buffer.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
size_t Align4(size_t v) { return (v + 3) & ~size_t(3); }

// Reads the node at `at`, which must not lie past `end`. Alignment counts from the start of the
// buffer, not of the node. A child gets its parent's end as its limit, so its length cannot reach
// outside the enclosing node.
bool ParseNode(const std::vector<uint8_t>& b, size_t at, size_t end, VersionNode& node) {
  if (end - at < 6) return false;
  const size_t length = Get16(b, at), valueLength = Get16(b, at + 2);
  node.type = Get16(b, at + 4);
  if (length < 6 || length > end - at) return false;
  const size_t nodeEnd = at + length;
  size_t p = at + 6;
  for (;; p += 2) {
    if (p + 2 > nodeEnd) return false;
    const char16_t c = Get16(b, p);
    if (c == 0) break;
    node.key.push_back(c);
  }
  p = Align4(p + 2);
  // wValueLength counts UTF-16 units for text and bytes otherwise: 4 means 8 bytes when the type
  // is 1.
  const size_t valueBytes = node.type == 1 ? 2 * valueLength : valueLength;
  if (valueBytes > 0) {
    if (p > nodeEnd || valueBytes > nodeEnd - p) return false;
    node.value.assign(b.begin() + p, b.begin() + p + valueBytes);
    p += valueBytes;
  }
  for (p = Align4(p); p < nodeEnd; p = Align4(p)) {
    VersionNode child;
    if (!ParseNode(b, p, nodeEnd, child)) return false;
    // ParseNode has checked that this length is at least 6, so the loop advances. A child of 14
    // bytes at 40 ends at 54, and the next one starts at 56.
    p += Get16(b, p);
    node.children.push_back(std::move(child));
  }
  return true;
}

void WriteNode(const VersionNode& node, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  auto put16 = [&](uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  // Holds the place of wLength, which is known only after the children are written.
  put16(0);
  put16(uint32_t(node.type == 1 ? node.value.size() / 2 : node.value.size()));
  put16(node.type);
  for (char16_t c : node.key) put16(c);
  put16(0);
  out.resize(Align4(out.size()), 0);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const VersionNode& child : node.children) {
    // This padding comes before the child's start, so it counts in the parent's length but not in
    // the child's.
    out.resize(Align4(out.size()), 0);
    WriteNode(child, out);
  }
  const size_t length = out.size() - start;
  out[start] = uint8_t(length);
  out[start + 1] = uint8_t(length >> 8);
}

std::u16string Ascii16(const char* s) { return std::u16string(s, s + std::strlen(s)); }

bool Utf8ToUtf16(const std::string& in, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < in.size();) {
    const uint8_t c = uint8_t(in[i]);
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + size_t(extra) >= in.size()) return false;
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; k++) {
      const uint8_t d = uint8_t(in[i + size_t(k)]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as C0 80 for 0, and surrogates coded as characters.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    if (cp >= 0x10000) {
      // U+1F600 becomes 0xD83D 0xDE00. The low half needs no subtraction because the low ten bits
      // of 0x10000 are clear.
      out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += size_t(extra) + 1;
  }
  return true;
}

// "1.2.3" as the two 32-bit halves of a fixed version; false unless one to four dotted numbers.
bool DottedVersion(const std::string& text, uint32_t& high, uint32_t& low) {
  uint32_t part[4] = {0, 0, 0, 0};
  size_t n = 0, digits = 0;
  for (size_t i = 0; i <= text.size(); i++) {
    // The end of the text closes a number as a dot does, so "", "1." and "1..2" fail for want of
    // digits.
    if (i == text.size() || text[i] == '.') {
      if (digits == 0 || ++n > 4) return false;
      digits = 0;
      continue;
    }
    if (text[i] < '0' || text[i] > '9' || ++digits > 5) return false;
    part[n] = part[n] * 10 + uint32_t(text[i] - '0');
    if (part[n] > 0xFFFF) return false;
  }
  // Numbers not given stay 0: "1.2.3" gives 0x00010002 and 0x00030000.
  high = part[0] << 16 | part[1];
  low = part[2] << 16 | part[3];
  return true;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

VersionNode* StringTable(VersionNode& root) {
  for (VersionNode& c : root.children)
    if (c.key == u"StringFileInfo" && !c.children.empty()) return &c.children[0];
  return nullptr;
}

}  // namespace

bool SetVersionStrings(std::vector<uint8_t>& data, const std::vector<std::pair<std::string, std::string>>& values,
                       std::string& error) {
  VersionNode root;
  // The 52 bytes asked of the root's value cover the offsets 8 to 23 that Put32 writes below
  // without a check of its own.
  if (data.empty() || !ParseNode(data, 0, data.size(), root) || root.key != u"VS_VERSION_INFO" ||
      root.value.size() < 52 || Get16(root.value, 0) != (kFixedSignature & 0xFFFF)) {
    error = "the module's version resource cannot be read";
    return false;
  }
  // Points into `root`, whose own list of children does not change below, so it stays valid while
  // the table grows.
  VersionNode* table = StringTable(root);
  if (!table) {
    error = "the module's version resource has no string table";
    return false;
  }
  for (const auto& [key, value] : values) {
    const char* known = nullptr;
    for (const char* k : kVersionKeys)
      if (key == k) known = k;
    if (!known) {
      error = "unknown version key '" + key + "' (ProductName, ProductVersion, FileDescription, FileVersion, "
              "CompanyName, LegalCopyright)";
      return false;
    }
    std::u16string text;
    if (!Utf8ToUtf16(value, text)) {
      error = "the value of " + key + " is not UTF-8 text";
      return false;
    }
    // Counted before the terminator is added; a character outside the BMP counts as two.
    if (text.size() > kVersionValueLimit) {
      error = "the value of " + key + " is too long (" + std::to_string(text.size()) + " characters, at most " +
              std::to_string(kVersionValueLimit) + ")";
      return false;
    }
    // Looked up anew for each pair, since adding an entry can move the others in memory.
    VersionNode* entry = nullptr;
    for (VersionNode& c : table->children)
      if (c.key == Ascii16(known)) entry = &c;
    if (!entry) {
      table->children.push_back(VersionNode{Ascii16(known), 1, {}, {}});
      entry = &table->children.back();
    }
    // WriteNode halves the byte count for type 1 only, so an entry that had another type must
    // become text here.
    entry->type = 1;
    entry->value.clear();
    text.push_back(0);
    for (char16_t c : text) {
      entry->value.push_back(uint8_t(c));
      entry->value.push_back(uint8_t(c >> 8));
    }
    // A value such as "1.2 beta" changes the string alone and leaves the fixed numbers as they
    // were.
    uint32_t high, low;
    // VS_FIXEDFILEINFO: signature, structure version, file version (2), product version (2), ...
    if (key == "FileVersion" && DottedVersion(value, high, low)) {
      Put32(root.value, 8, high);
      Put32(root.value, 12, low);
    }
    if (key == "ProductVersion" && DottedVersion(value, high, low)) {
      Put32(root.value, 16, high);
      Put32(root.value, 20, low);
    }
  }
  std::vector<uint8_t> out;
  WriteNode(root, out);
  // The root encloses all other nodes, so when its size fits 16 bits, the lengths WriteNode stored
  // for them do too.
  if (out.size() > 0xFFFF) {
    error = "the version strings are too long together";
    return false;
  }
  data = std::move(out);
  return true;
}
