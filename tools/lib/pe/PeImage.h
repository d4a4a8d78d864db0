// The parts of a 32-bit Windows executable that a builder of installers touches: the headers,
// the section table, the resource section and the checksum. Offsets are file offsets unless
// named RVA (relative to the image base once loaded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct PeSection {
  char name[9];
  uint32_t virtualSize;
  uint32_t virtualAddress;
  uint32_t rawSize;
  uint32_t rawPointer;
};

struct PeImage {
  size_t ntHeaders;       // "PE\0\0"
  size_t optionalHeader;  // PE32 optional header
  size_t sectionTable;
  uint32_t sectionAlignment;
  uint32_t fileAlignment;
  uint32_t numberOfDirectories;
  std::vector<PeSection> sections;
  size_t imageEnd;  // end of the last section's raw data: what follows is appended data

  size_t checksumOffset() const { return optionalHeader + 64; }
  size_t directoryOffset(int index) const { return optionalHeader + 96 + 8 * size_t(index); }
  // The section that holds `rva`, or -1.
  int sectionOf(uint32_t rva) const;
};

inline constexpr int kDirResources = 2;
inline constexpr int kDirCertificates = 4;
inline constexpr int kDirRelocations = 5;

// False with `error` when `file` is not a PE32 image whose headers and sections lie inside it.
bool ParsePeImage(const std::vector<uint8_t>& file, PeImage& image, std::string& error);

// Replaces the resource section's contents with `section`, built for the section's RVA, moving
// the sections behind it (only the relocations may follow: nothing refers into them by
// address) and fixing the section table, SizeOfImage, SizeOfInitializedData and the resource
// and relocation directories. A certificate table is dropped: it no longer signs the module.
// False with `error` when the layout does not allow it; `file` is then unchanged.
bool ReplaceResourceSection(std::vector<uint8_t>& file, const std::vector<uint8_t>& section,
                            std::string& error);

// The resource section's RVA and contents; false when the image has none.
bool ResourceSection(const std::vector<uint8_t>& file, const PeImage& image, uint32_t& rva,
                     std::vector<uint8_t>& bytes);

// The image checksum the loader and signing tools expect in the optional header: 16-bit sums
// with carry over the whole file, the field itself counted as zero, plus the file's length.
// Fed in pieces of any length, in order.
class PeChecksum {
public:
  explicit PeChecksum(uint64_t checksumOffset) : field_(checksumOffset) {}
  void feed(const uint8_t* data, size_t size);
  uint32_t finish() const;

private:
  uint64_t field_;
  uint64_t at_ = 0;
  uint64_t sum_ = 0;
};

// Writes the checksum of the whole file `path` (an executable, anything appended to it
// included) into its checksum field; a file that is no executable is left alone. False when
// the file cannot be read or written.
bool StampChecksum(const std::filesystem::path& path);
