/*
 * Reads the headers of a 32-bit executable into file offsets and section records, and edits the
 * file's bytes through them. ResourceSection works with an image its caller has parsed, while
 * ReplaceResourceSection parses the bytes again itself, assembles a new file beside the old one
 * and swaps it in at the end. StampChecksum works on a file on disk instead, passing it block by
 * block through PeChecksum. It sums every byte, so it has to run after the last change to the
 * file.
 */
#include "tools/lib/pe/PeImage.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Rounds up to a multiple of a, which must not be zero but need not be a power of two: 0x201 with
// 0x200 gives 0x400, and 0 stays 0.
uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

constexpr size_t kSectionHeaderSize = 40;

}  // namespace

int PeImage::sectionOf(uint32_t rva) const {
  for (size_t i = 0; i < sections.size(); i++) {
    const PeSection& s = sections[i];
    // The larger of the two sizes counts, since either may exceed the other: raw data is padded to
    // the file alignment, and memory may extend past the raw data. The first test keeps the
    // subtraction from wrapping.
    if (rva >= s.virtualAddress && rva - s.virtualAddress < std::max(s.virtualSize, s.rawSize)) return int(i);
  }
  return -1;
}

bool ParsePeImage(const std::vector<uint8_t>& file, PeImage& image, std::string& error) {
  error = "not a 32-bit Windows executable";
  if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') return false;
  image.ntHeaders = Get32(file, 0x3C);
  // 24 bytes are the signature and the file header, 96 the fixed part of the PE32 optional header;
  // the fixed-offset reads below rely on both being present.
  if (image.ntHeaders > file.size() || file.size() - image.ntHeaders < 24 + 96 ||
      std::memcmp(&file[image.ntHeaders], "PE\0\0", 4) != 0)
    return false;
  const size_t count = Get16(file, image.ntHeaders + 6);
  const size_t optionalSize = Get16(file, image.ntHeaders + 20);
  image.optionalHeader = image.ntHeaders + 24;
  if (Get16(file, image.optionalHeader) != 0x10B) return false;
  image.sectionTable = image.optionalHeader + optionalSize;
  if (optionalSize < 96 || image.sectionTable + count * kSectionHeaderSize > file.size()) return false;
  image.sectionAlignment = Get32(file, image.optionalHeader + 32);
  image.fileAlignment = Get32(file, image.optionalHeader + 36);
  image.numberOfDirectories = Get32(file, image.optionalHeader + 92);
  // At least six directories are required (indexes 0 to 5, so 96 + 8 * 6 = 144 bytes of optional
  // header). The callers can then access the resource, certificate and relocation entries without
  // further checks.
  if (image.fileAlignment == 0 || image.sectionAlignment == 0 ||
      96 + 8 * uint64_t(image.numberOfDirectories) > optionalSize || image.numberOfDirectories <= kDirRelocations)
    return false;
  image.sections.clear();
  image.imageEnd = image.sectionTable + count * kSectionHeaderSize;
  for (size_t i = 0; i < count; i++) {
    const size_t at = image.sectionTable + i * kSectionHeaderSize;
    // Zeroing the record also terminates the name: 8 bytes are copied into an array of 9.
    PeSection s{};
    std::memcpy(s.name, &file[at], 8);
    s.virtualSize = Get32(file, at + 8);
    s.virtualAddress = Get32(file, at + 12);
    s.rawSize = Get32(file, at + 16);
    s.rawPointer = Get32(file, at + 20);
    // A section without raw data occupies nothing in the file, so its pointer is not checked and
    // does not count towards imageEnd.
    if (s.rawSize != 0) {
      if (uint64_t(s.rawPointer) + s.rawSize > file.size()) return false;
      image.imageEnd = std::max(image.imageEnd, size_t(s.rawPointer) + s.rawSize);
    }
    image.sections.push_back(s);
  }
  error.clear();
  return true;
}

bool ResourceSection(const std::vector<uint8_t>& file, const PeImage& image, uint32_t& rva,
                     std::vector<uint8_t>& bytes) {
  rva = Get32(file, image.directoryOffset(kDirResources));
  const int index = image.sectionOf(rva);
  // The directory must begin exactly at its section's start; resources embedded further inside
  // another section are refused.
  if (rva == 0 || index < 0 || image.sections[size_t(index)].virtualAddress != rva) return false;
  const PeSection& s = image.sections[size_t(index)];
  // The smaller size leaves out the padding at the end of the raw data and never reads beyond what
  // the file stores.
  bytes.assign(file.begin() + s.rawPointer, file.begin() + s.rawPointer + std::min(s.rawSize, s.virtualSize));
  return true;
}

bool ReplaceResourceSection(std::vector<uint8_t>& file, const std::vector<uint8_t>& section,
                            std::string& error) {
  PeImage image;
  if (!ParsePeImage(file, image, error)) return false;
  const uint32_t rva = Get32(file, image.directoryOffset(kDirResources));
  const int index = image.sectionOf(rva);
  if (rva == 0 || index < 0 || image.sections[size_t(index)].virtualAddress != rva) {
    error = "the module has no resource section of its own";
    return false;
  }
  // Sections behind the resources move; code or data there could be addressed from elsewhere,
  // the relocation table cannot (the loader finds it through its directory entry alone).
  const uint32_t relocRva = Get32(file, image.directoryOffset(kDirRelocations));
  const PeSection rsrc = image.sections[size_t(index)];
  std::vector<size_t> behind;
  for (size_t i = 0; i < image.sections.size(); i++) {
    const PeSection& s = image.sections[i];
    // Skips the resource section itself along with those at lower addresses.
    if (s.virtualAddress <= rsrc.virtualAddress) continue;
    // A section behind the resources may stay only if the relocation directory points at its start
    // and its raw data does not precede theirs, because it is appended after them below.
    if (s.virtualAddress != relocRva || s.rawPointer < rsrc.rawPointer) {
      error = "the module has sections behind its resources that cannot be moved";
      return false;
    }
    behind.push_back(i);
  }

  const uint32_t newRaw = AlignUp(uint32_t(section.size()), image.fileAlignment);
  const uint32_t newVirtual = AlignUp(uint32_t(section.size()), image.sectionAlignment);
  // Signed, since the section may shrink: going from 0x600 raw bytes to 0x250 at an alignment of
  // 0x200 gives 0x400 - 0x600 = -0x200.
  const int64_t rawDelta = int64_t(newRaw) - int64_t(rsrc.rawSize);
  const int64_t virtualDelta =
      int64_t(newVirtual) - int64_t(AlignUp(std::max(rsrc.virtualSize, rsrc.rawSize), image.sectionAlignment));

  // The data behind the image (a certificate table, appended bytes) does not belong to the
  // module any more once its resources change.
  std::vector<uint8_t> out(file.begin(), file.begin() + rsrc.rawPointer);
  out.insert(out.end(), section.begin(), section.end());
  // Pads with zeros to the file alignment, so that the following section starts at an aligned
  // offset.
  out.resize(size_t(rsrc.rawPointer) + newRaw, 0);
  for (size_t i : behind) {
    const PeSection& s = image.sections[i];
    out.insert(out.end(), file.begin() + s.rawPointer, file.begin() + s.rawPointer + s.rawSize);
  }
  auto header = [&](size_t i) { return image.sectionTable + i * kSectionHeaderSize; };
  // The virtual size is the exact length, the raw size the padded one. The header edits can use
  // the old offsets because everything before the resources was copied unchanged.
  Put32(out, header(size_t(index)) + 8, uint32_t(section.size()));
  Put32(out, header(size_t(index)) + 16, newRaw);
  for (size_t i : behind) {
    const PeSection& s = image.sections[i];
    Put32(out, header(i) + 12, uint32_t(int64_t(s.virtualAddress) + virtualDelta));
    Put32(out, header(i) + 20, uint32_t(int64_t(s.rawPointer) + rawDelta));
  }
  const size_t opt = image.optionalHeader;
  Put32(out, opt + 8, uint32_t(int64_t(Get32(file, opt + 8)) + rawDelta));  // SizeOfInitializedData
  Put32(out, opt + 56, uint32_t(int64_t(Get32(file, opt + 56)) + virtualDelta));  // SizeOfImage
  Put32(out, image.directoryOffset(kDirResources) + 4, uint32_t(section.size()));
  if (relocRva != 0 && !behind.empty())
    Put32(out, image.directoryOffset(kDirRelocations), uint32_t(int64_t(relocRva) + virtualDelta));
  // Both the certificate table's position and its size are cleared, as its bytes were not copied.
  Put32(out, image.directoryOffset(kDirCertificates), 0);
  Put32(out, image.directoryOffset(kDirCertificates) + 4, 0);
  file = std::move(out);
  return true;
}

void PeChecksum::feed(const uint8_t* data, size_t size) {
  // The position carries over between calls, so a piece may end in the middle of a 16-bit word.
  for (size_t i = 0; i < size; i++, at_++) {
    // Unsigned arithmetic makes this one test enough: positions before the field wrap to huge
    // values, and only the field's four bytes give 0 to 3.
    if (at_ - field_ < 4) continue;
    // Words are little-endian, so a byte at an odd position is the high half: 0x34 then 0x12 adds
    // 0x1234.
    sum_ += (at_ & 1) ? uint64_t(data[i]) << 8 : data[i];
  }
}

// Carries are folded here at once instead of after each word, with the same result: 0x2FFFF
// becomes 0xFFFF + 2 = 0x10001, then 2. The file length is added last, unfolded.
uint32_t PeChecksum::finish() const {
  uint64_t s = sum_;
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  return uint32_t(s + at_);
}

bool StampChecksum(const std::filesystem::path& path) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) return false;
  std::vector<uint8_t> head(4096);
  f.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  head.resize(size_t(f.gcount()));
  // A file shorter than the buffer leaves the stream in a failed state, which would block the
  // seeks and reads below.
  f.clear();
  // Only the headers are parsed here: sections need not lie inside what was read.
  if (head.size() < 0x40 || head[0] != 'M' || head[1] != 'Z') return true;
  const size_t nt = Get32(head, 0x3C);
  // The checksum occupies bytes 64 to 67 of the optional header, so 68 of them must have been
  // read.
  if (nt + 24 + 68 > head.size() || std::memcmp(&head[nt], "PE\0\0", 4) != 0) return true;
  const uint64_t field = nt + 24 + 64;
  PeChecksum sum(field);
  f.seekg(0);
  std::vector<uint8_t> chunk(1 << 20);
  while (f) {
    // The last read usually comes up short and fails the stream; gcount still tells how many bytes
    // to feed before the loop ends.
    f.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(chunk.size()));
    sum.feed(chunk.data(), size_t(f.gcount()));
  }
  // Stopping for a reason other than the end of the file is a read error, and a partial sum must
  // not be written.
  if (!f.eof()) return false;
  f.clear();
  const uint32_t value = sum.finish();
  const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
  f.seekp(std::streamoff(field));
  f.write(bytes, 4);
  // Flushing makes a failed write show in the state returned below.
  f.flush();
  return bool(f);
}
