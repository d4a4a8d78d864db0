// Writes an archive (optionally behind an installer module, optionally as a set of volumes)
// entry by entry. Volumes are written under temporary names and renamed only when the whole set
// is complete, so a failed or interrupted run leaves nothing that looks like an archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/lib/archive/BlockEncoding.h"
#include "tools/lib/archive/EntryEncoder.h"
#include "tools/lib/archive/EntryTime.h"
#include "tools/lib/archive/IncompressibleProbe.h"
#include "tools/lib/archive/NameField.h"
#include "tools/lib/archive/OutputFile.h"

// What kind of failure stopped the writer, so that a front end can pick its exit code.
enum class WriteFailure { kNone, kCreate, kWrite, kRead, kLayout };

struct WriterSettings {
  std::filesystem::path archive;  // the first volume's final name
  uint64_t volumeSize = 0;        // 0: one file; otherwise the most bytes per volume file
  bool numberedVolumes = false;   // name scheme of the further volumes
  bool solid = false;             // compressed entries continue the previous entry's state
  WideNameForm wideForm = WideNameForm::kCompact;
  std::vector<uint8_t> module;    // installer module written in front of the first volume
  std::string password;           // not empty: file data is encrypted
  bool encryptHeaders = false;    // headers too (names, sizes, times); needs the password
};

struct EntryInfo {
  std::u16string name;  // relative path, folders separated by '\'
  bool directory = false;
  uint64_t size = 0;
  uint32_t attributes = 0;  // MS-DOS/Windows attribute bits
  LocalTime modified;
};

// The bytes of one file; read returns the count delivered, 0 at the end, -1 on an error.
class EntrySource {
public:
  virtual ~EntrySource() = default;
  virtual int64_t read(uint8_t* buffer, size_t size) = 0;
  // Back to the first byte, for storing an entry that did not get smaller when packed.
  virtual bool rewind() { return false; }
};

// Bytes already in memory (the script, tests' file contents); they must outlive the source.
class MemorySource final : public EntrySource {
public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  int64_t read(uint8_t* buffer, size_t size) override;
  bool rewind() override {
    pos_ = 0;
    return true;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct EntryEncryption;

class ArchiveWriter {
public:
  // `encoder` packs file data (null: everything is stored); it must outlive the writer.
  ArchiveWriter(WriterSettings settings, EntryEncoder* encoder);
  ~ArchiveWriter();  // abandons an unfinished archive

  bool begin();
  // The archive comment (an installer's script), before any entry.
  bool addComment(const std::vector<uint8_t>& text, bool utf16);
  // A service entry that belongs to the entry added last: `name` (kServiceAcl, kServiceStream or
  // any other), `headerData` kept in its header (a stream's name as UTF-16LE), `data` packed
  // like a file's data (never as part of the solid stream) and encrypted when file data is.
  bool addServiceEntry(const std::string& name, const std::vector<uint8_t>& headerData,
                       const std::vector<uint8_t>& data);
  // `progress` receives the number of the entry's bytes read so far.
  // `packer`, when given, stands in for the writer's encoder for this entry (an entry packed
  // ahead of time; see PrepackedEncoder). Only outside solid archives, where every entry packs
  // on its own.
  bool addEntry(const EntryInfo& entry, EntrySource* data,
                const std::function<void(uint64_t)>& progress = {}, EntryEncoder* packer = nullptr);
  // Writes the end block and gives every volume its final name.
  bool finish();
  // Removes everything written so far.
  void abandon();

  const std::string& error() const { return error_; }
  WriteFailure failure() const { return failure_; }
  // Final names of the volumes written (valid after finish).
  const std::vector<std::filesystem::path>& volumes() const { return finalNames_; }

  // Header bytes of a block about to be written; exposed for the writer's tests.
  static bool BuildEntryHeader(const EntryInfo& entry, WideNameForm form, uint8_t method,
                               uint8_t version, uint16_t flags, bool largeSizes,
                               EntryHeaderFields& fields, std::string& error);

  // A module can sit in front of an archive only if a reader still finds the archive behind it.
  static bool ModuleIsUsable(const std::vector<uint8_t>& module, std::string& error);

private:
  class PartSink;
  class EncryptingSink;
  friend class PartSink;

  bool openVolume();
  bool closeVolume(bool nextFollows);
  uint64_t roomLeft() const;
  // How a compressed entry's data is first looked at: probed for data no method packs (which is
  // then stored while each further chunk is watched), or packed without a look.
  enum class Probe { kFirst, kWatching, kNone };
  bool writeBlock(EntryHeaderFields& fields, EntrySource* data, EntryEncoder* encoder,
                  bool solidEntry, const std::string& narrowName,
                  const std::function<void(uint64_t)>& progress, Probe look = Probe::kFirst);
  void storeInstead(EntryHeaderFields& fields) const;
  bool encrypted() const { return block_ && !block_->salt.empty(); }
  // A header as it goes into the file: as it is, or behind the volume's header salt and
  // encrypted in whole cipher blocks.
  bool headerImage(const std::vector<uint8_t>& header, std::vector<uint8_t>& image);
  uint64_t headerImageSize(size_t headerSize) const;
  bool writePackedBytes(const uint8_t* data, size_t size);
  bool startPart();
  bool finishPart(bool continues);
  bool fail(std::string message, WriteFailure kind = WriteFailure::kWrite);

  WriterSettings settings_;
  EntryEncoder* encoder_;
  std::unique_ptr<EntryEncoder> stored_;
  IncompressibleProbe probe_;
  bool restartPacked_ = false;  // a watched stored entry found data worth packing
  // The current entry's salt and key; each encrypting pass over its data starts from a copy.
  std::unique_ptr<EntryEncryption> entryKey_;
  OutputFile out_;
  std::vector<std::filesystem::path> finalNames_;
  std::vector<std::filesystem::path> tempNames_;
  std::string error_;
  WriteFailure failure_ = WriteFailure::kNone;
  bool failed_ = false;
  bool finished_ = false;
  bool anyCompressed_ = false;
  uint16_t archiveFlags_ = 0;
  uint64_t dataLimit_ = 0;  // where the packed data of this volume must end

  // The block being written: its header is rewritten at `headerPos_` when a part ends.
  EntryHeaderFields* block_ = nullptr;
  std::vector<uint8_t> headerBytes_;  // as written, so encrypted when headers are
  // The salt and key of every header in the current volume, made with its first header.
  std::unique_ptr<EntryEncryption> volumeHeaderKey_;
  uint64_t headerPos_ = 0;
  uint64_t partPacked_ = 0;
  uint32_t partCrc_ = 0xFFFFFFFFu;
  uint32_t dataCrc_ = 0xFFFFFFFFu;
};
