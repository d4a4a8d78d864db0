#include "tools/lib/archive/ArchiveWriter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "report/Wipe.h"
#include "tools/lib/archive/StoredEncoder.h"
#include "platform/Types.h"
#include "tools/lib/archive/VolumeNames.h"
#include "crypt/Crc32.h"
#include "tools/lib/crypt/EntryEncryption.h"

namespace {

constexpr size_t kReadChunk = 1 << 20;
constexpr const char* kPartialSuffix = ".qorpack-partial";

unsigned long ProcessNumber() {
#ifdef _WIN32
  return static_cast<unsigned long>(_getpid());
#else
  return static_cast<unsigned long>(getpid());
#endif
}

// Compressed data may come out slightly larger than its input, and the header's size fields are
// fixed before the data is packed, so compressed entries take the 64-bit fields well before the
// 4 GiB mark.
constexpr uint64_t kCompressedLargeFrom = 0x80000000u;

std::string PathText(const std::filesystem::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

std::filesystem::path PathFromText(const std::string& s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

}  // namespace

bool ArchiveWriter::ModuleIsUsable(const std::vector<uint8_t>& module, std::string& error) {
  if (module.empty()) return true;
  // A reader looks for the marker at offset 0 or from offset 7 within its search window only.
  if (module.size() < kArchiveMarkerSize || module.size() > kMarkerSearchRead) {
    error = "the installer module must be between 7 and " + std::to_string(kMarkerSearchRead) +
            " bytes long";
    return false;
  }
  // A marker inside the module would be taken for the archive's start.
  auto hit = std::search(module.begin(), module.end(), kArchiveMarker,
                         kArchiveMarker + kArchiveMarkerSize);
  if (hit != module.end()) {
    error = "the installer module contains the archive marker at offset " +
            std::to_string(hit - module.begin());
    return false;
  }
  return true;
}

// Routes an encoder's output into the volumes, starting a new part when one is full.
class ArchiveWriter::PartSink final : public ByteSink {
public:
  explicit PartSink(ArchiveWriter& w) : w_(w) {}
  void write(const uint8_t* data, size_t size) override { w_.writePackedBytes(data, size); }

private:
  ArchiveWriter& w_;
};

// Encrypts whole cipher blocks on their way to the volumes; the last block is filled with zeros,
// which the reader drops because it knows the unpacked size.
class ArchiveWriter::EncryptingSink final : public ByteSink {
public:
  EncryptingSink(const AesCbcEncryptor& key, ByteSink& out) : cipher_(key), out_(out) {}
  void write(const uint8_t* data, size_t size) override {
    while (size) {
      const size_t n = std::min(size, sizeof pending_ - used_);
      std::memcpy(pending_ + used_, data, n);
      used_ += n;
      data += n;
      size -= n;
      if (used_ == sizeof pending_) emit(used_);
    }
  }
  void finish() {
    if (used_ % 16) {
      const size_t padded = (used_ + 15) & ~size_t(15);
      std::memset(pending_ + used_, 0, padded - used_);
      used_ = padded;
    }
    emit(used_);
  }

private:
  void emit(size_t n) {
    cipher_.encryptBlocks(pending_, n, pending_);
    out_.write(pending_, n);
    used_ = 0;
  }
  AesCbcEncryptor cipher_;
  ByteSink& out_;
  uint8_t pending_[1 << 16];
  size_t used_ = 0;
};

ArchiveWriter::ArchiveWriter(WriterSettings settings, EntryEncoder* encoder)
    : settings_(std::move(settings)), encoder_(encoder), stored_(new StoredEncoder) {}

ArchiveWriter::~ArchiveWriter() {
  if (!finished_) abandon();
  if (!settings_.password.empty()) SecureWipe(settings_.password.data(), settings_.password.size());
}

bool ArchiveWriter::fail(std::string message, WriteFailure kind) {
  if (!failed_) {
    error_ = std::move(message);
    failure_ = kind;
  }
  failed_ = true;
  return false;
}

bool ArchiveWriter::begin() {
  BuildCrc32Table();
  archiveFlags_ = 0;
  if (settings_.volumeSize) archiveFlags_ |= kArcFlagVolume;
  if (settings_.volumeSize && settings_.numberedVolumes) archiveFlags_ |= kArcFlagNumberedVolumes;
  if (settings_.solid && encoder_) archiveFlags_ |= kArcFlagSolid;
  std::string problem;
  if (!ModuleIsUsable(settings_.module, problem)) return fail(problem, WriteFailure::kLayout);
  if (settings_.password.size() > kMaxPasswordBytes)
    return fail("the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes",
                WriteFailure::kLayout);
  if (settings_.encryptHeaders) {
    if (settings_.password.empty()) return fail("encrypted headers need a password", WriteFailure::kLayout);
    archiveFlags_ |= kArcFlagEncryptedHeaders;
  }
  return openVolume();
}

uint64_t ArchiveWriter::headerImageSize(size_t headerSize) const {
  if (!settings_.encryptHeaders) return headerSize;
  return kEntSaltSize + EncryptedSize(headerSize);
}

bool ArchiveWriter::headerImage(const std::vector<uint8_t>& header, std::vector<uint8_t>& image) {
  if (!settings_.encryptHeaders) {
    image = header;
    return true;
  }
  // One salt for every header of a volume: a reader derives the header key once per volume (a
  // derivation takes many milliseconds). Each header restarts the chain from the same iv, but
  // its leading CRC makes two equal first cipher blocks unlikely.
  if (!volumeHeaderKey_) {
    volumeHeaderKey_ = std::make_unique<EntryEncryption>();
    if (!BeginEncryption(*volumeHeaderKey_, settings_.password.c_str(), false)) {
      volumeHeaderKey_.reset();
      return fail("no random bytes for the encryption salt", WriteFailure::kLayout);
    }
  }
  const EntryEncryption& key = *volumeHeaderKey_;
  image.assign(key.salt, key.salt + kSaltSize);
  image.insert(image.end(), header.begin(), header.end());
  image.resize(size_t(headerImageSize(header.size())), 0);
  AesCbcEncryptor cipher = key.cipher;  // every header, and every rewriting of one, starts afresh
  cipher.encryptBlocks(image.data() + kSaltSize, image.size() - kSaltSize, image.data() + kSaltSize);
  return true;
}

bool ArchiveWriter::openVolume() {
  std::filesystem::path name;
  if (finalNames_.empty()) {
    name = settings_.archive;
    if (settings_.volumeSize && settings_.numberedVolumes)
      name = PathFromText(FirstNumberedVolumeName(PathText(name)));
  } else {
    const std::string next = NextVolumeName(PathText(finalNames_.back()), !settings_.numberedVolumes);
    if (next.empty()) return fail("the volume name is too long: " + PathText(finalNames_.back()), WriteFailure::kLayout);
    name = PathFromText(next);
    // The extension scheme counts q00 … z99; after that it would reach characters such as
    // '{' and '|', which not every file system takes and no one would look for.
    const std::string ext = PathText(name.extension());
    if (!settings_.numberedVolumes && (ext.size() < 2 || !std::isalnum(uint8_t(ext[1]))))
      return fail("the extension naming ends at " + PathText(finalNames_.back().filename()) +
                      ": name the volumes by number (--volume-naming numbered) for more of them",
                  WriteFailure::kLayout);
  }
  // Volume numbers are 16 bits wide.
  if (finalNames_.size() > 0xFFFF) return fail("too many volumes", WriteFailure::kLayout);
  // The volume is written under a name of its own and renamed once whole. That name is made
  // new, never taken over: a file already there (the user's, or another run's partial volume)
  // is left alone and a name with this process's number is tried instead.
  std::filesystem::path temp;
  for (int attempt = 0;; attempt++) {
    temp = name;
    temp += kPartialSuffix;
    if (attempt > 0) temp += "-" + std::to_string(ProcessNumber()) + "-" + std::to_string(attempt);
    if (out_.createNew(temp)) break;
    if (errno != EEXIST || attempt == 100)
      return fail("cannot create " + PathText(temp) + ": " + std::strerror(errno), WriteFailure::kCreate);
  }
  finalNames_.push_back(name);
  tempNames_.push_back(temp);
  volumeHeaderKey_.reset();  // each volume's headers get a salt of their own

  bool ok = true;
  if (finalNames_.size() == 1 && !settings_.module.empty())
    ok = out_.write(settings_.module.data(), settings_.module.size());
  const std::vector<uint8_t> header = EncodeArchiveHeader(archiveFlags_);
  ok = ok && out_.write(kArchiveMarker, kArchiveMarkerSize) && out_.write(header.data(), header.size());
  if (!ok) return fail("write error in " + PathText(temp));

  dataLimit_ = UINT64_MAX;
  if (settings_.volumeSize) {
    const uint64_t endSize = headerImageSize(EncodeEndBlock(true, true, 0).size());
    dataLimit_ = settings_.volumeSize > endSize ? settings_.volumeSize - endSize : 0;
    if (out_.position() >= dataLimit_) return fail("the volume size is too small", WriteFailure::kLayout);
  }
  return true;
}

bool ArchiveWriter::closeVolume(bool nextFollows) {
  const std::vector<uint8_t> end =
      EncodeEndBlock(nextFollows, settings_.volumeSize != 0, uint16_t(finalNames_.size() - 1));
  std::vector<uint8_t> image;
  if (!headerImage(end, image)) return false;
  bool ok = out_.write(image.data(), image.size());
  ok = out_.close() && ok;
  if (!ok) return fail("write error in " + PathText(tempNames_.back()) + ": " + std::strerror(errno));
  return true;
}

uint64_t ArchiveWriter::roomLeft() const {
  const uint64_t pos = out_.position();
  return pos < dataLimit_ ? dataLimit_ - pos : 0;
}

bool ArchiveWriter::BuildEntryHeader(const EntryInfo& entry, WideNameForm form, uint8_t method,
                                     uint8_t version, uint16_t flags, bool largeSizes,
                                     EntryHeaderFields& f, std::string& error) {
  const std::string shown = WideToUtf8(entry.name);
  if (entry.name.empty()) {
    error = "empty entry name";
    return false;
  }
  // Readers keep names in 1024-unit buffers including the terminator.
  if (entry.name.size() >= size_t(kNameBufferSize)) {
    error = "name too long: " + shown;
    return false;
  }
  NameField name = BuildNameField(entry.name, form);
  f = EntryHeaderFields{};
  f.type = kBlockFile;
  f.flags = flags | (name.wide ? kEntFlagWideName : 0);
  f.largeSizes = largeSizes;
  f.unpackedSize = entry.size;
  f.hostSystem = kHostWin32;
  f.version = version;
  f.method = method;
  f.attributes = entry.attributes;
  f.name = std::move(name.bytes);
  EncodedTime t = EncodeModificationTime(entry.modified);
  f.dosTime = t.dos;
  f.extendedTime = std::move(t.extended);
  std::vector<uint8_t> probe;
  if (!EncodeEntryHeader(f, probe)) {
    error = "entry header does not fit: " + shown;
    return false;
  }
  return true;
}

bool ArchiveWriter::addComment(const std::vector<uint8_t>& text, bool utf16) {
  if (failed_) return false;
  // A reader takes the size of service data from the low word of its size field alone.
  if (text.size() > 0xFFFFFFF0u) return fail("the comment is too large", WriteFailure::kLayout);
  // Packed with the archive's method, but never as part of a solid stream: the reader unpacks
  // the comment on its own, before any file, and the first file starts the stream afresh.
  EntryEncoder* encoder = text.empty() || !encoder_ ? stored_.get() : encoder_;
  const bool compressed = encoder->methodByte() != kMethodStored;
  EntryHeaderFields f;
  f.type = kBlockService;
  f.name.assign(kServiceComment, kServiceComment + std::strlen(kServiceComment));
  f.attributes = utf16 ? kServiceFlagUnicodeComment : 0;
  f.unpackedSize = text.size();
  f.method = encoder->methodByte();
  f.version = compressed ? encoder->unpackVersion() : kVersionLz29;
  f.largeSizes = NeedsLargeSizes(text.size());
  entryKey_.reset();
  // An installer reads its script before it asks for any password, so with encrypted file data
  // alone the script stays readable. Behind encrypted headers the password is known before the
  // comment is reached, and a script in clear would give away what the headers hide.
  if (settings_.encryptHeaders && !text.empty()) {
    entryKey_ = std::make_unique<EntryEncryption>();
    if (!BeginEncryption(*entryKey_, settings_.password.c_str(), false))
      return fail("no random bytes for the encryption salt", WriteFailure::kLayout);
    f.flags |= kEntFlagEncrypted;
    f.salt.assign(entryKey_->salt, entryKey_->salt + kSaltSize);
  }
  MemorySource source(text.data(), text.size());
  return writeBlock(f, &source, encoder, false, "comment", {});
}

bool ArchiveWriter::addServiceEntry(const std::string& name, const std::vector<uint8_t>& headerData,
                                    const std::vector<uint8_t>& data) {
  if (failed_) return false;
  // The reader takes the size of service data from the low word alone, and the header cannot
  // carry the high words beside in-header data.
  if (data.size() > 0xFFFFFFF0u) return fail("service data too large: " + name, WriteFailure::kLayout);
  // In a solid archive the encoder holds the solid stream's state, which packing the service
  // data would start afresh while the reader goes on from the file before: there they are
  // stored (descriptors and most streams are small).
  EntryEncoder* encoder = data.empty() || !encoder_ || settings_.solid ? stored_.get() : encoder_;
  const bool compressed = encoder->methodByte() != kMethodStored;
  EntryHeaderFields f;
  f.type = kBlockService;
  f.name.assign(name.begin(), name.end());
  f.serviceData = headerData;
  f.unpackedSize = data.size();
  f.method = encoder->methodByte();
  f.version = compressed ? encoder->unpackVersion() : kVersionLz29;
  entryKey_.reset();
  if (!settings_.password.empty() && !data.empty()) {
    entryKey_ = std::make_unique<EntryEncryption>();
    if (!BeginEncryption(*entryKey_, settings_.password.c_str(), false))
      return fail("no random bytes for the encryption salt", WriteFailure::kLayout);
    f.flags |= kEntFlagEncrypted;
    f.salt.assign(entryKey_->salt, entryKey_->salt + kSaltSize);
  }
  std::vector<uint8_t> probe;
  if (!EncodeEntryHeader(f, probe)) return fail("service entry header does not fit: " + name, WriteFailure::kLayout);
  MemorySource source(data.data(), data.size());
  return writeBlock(f, &source, encoder, false, name, {});
}

bool ArchiveWriter::addEntry(const EntryInfo& entry, EntrySource* data,
                             const std::function<void(uint64_t)>& progress, EntryEncoder* packer) {
  if (failed_) return false;
  std::string problem;
  EntryHeaderFields f;
  if (entry.directory) {
    EntryInfo dir = entry;
    dir.size = 0;
    dir.attributes |= kEntAttrDirectory;
    if (!BuildEntryHeader(dir, settings_.wideForm, kMethodStored, kVersionLz29, kEntDirectoryMask,
                          false, f, problem))
      return fail(problem, WriteFailure::kLayout);
    return writeBlock(f, nullptr, stored_.get(), false, WideToUtf8(entry.name), progress);
  }
  // Empty files are stored: there is nothing for a decoder to do.
  EntryEncoder* encoder = entry.size && encoder_ ? (packer && !settings_.solid ? packer : encoder_) : stored_.get();
  const bool compressed = encoder->methodByte() != kMethodStored;
  const bool solid = compressed && settings_.solid && anyCompressed_;
  const bool large =
      compressed ? entry.size >= kCompressedLargeFrom : NeedsLargeSizes(entry.size);
  if (!BuildEntryHeader(entry, settings_.wideForm, encoder->methodByte(),
                        compressed ? encoder->unpackVersion() : kVersionLz29,
                        solid ? kEntFlagSolid : 0, large, f, problem))
    return fail(problem, WriteFailure::kLayout);
  if (compressed) anyCompressed_ = true;
  entryKey_.reset();
  if (!settings_.password.empty() && entry.size) {
    // A salt of its own for every entry: under a shared one, files that begin alike would
    // begin alike in the archive too.
    entryKey_ = std::make_unique<EntryEncryption>();
    if (!BeginEncryption(*entryKey_, settings_.password.c_str(), false))
      return fail("no random bytes for the encryption salt", WriteFailure::kLayout);
    f.flags |= kEntFlagEncrypted;
    f.salt.assign(entryKey_->salt, entryKey_->salt + kSaltSize);
    // Padding to whole cipher blocks can take a size across the 32-bit limit.
    f.largeSizes = f.largeSizes || NeedsLargeSizes(EncryptedSize(entry.size));
  }
  return writeBlock(f, data, encoder, solid, WideToUtf8(entry.name), progress);
}

bool ArchiveWriter::startPart() {
  std::vector<uint8_t> header;
  block_->packedSize = 0;
  if (!EncodeEntryHeader(*block_, header)) return fail("entry header does not fit", WriteFailure::kLayout);
  const uint64_t needed =
      headerImageSize(header.size()) + (block_->unpackedSize ? (encrypted() ? 16 : 1) : 0);
  if (roomLeft() < needed) return fail("the volume size is too small", WriteFailure::kLayout);
  headerPos_ = out_.position();
  if (!headerImage(header, headerBytes_)) return false;
  partPacked_ = 0;
  partCrc_ = 0xFFFFFFFFu;
  return out_.write(headerBytes_.data(), headerBytes_.size()) || fail("write error");
}

bool ArchiveWriter::finishPart(bool continues) {
  block_->packedSize = partPacked_;
  if (continues) {
    block_->flags |= kEntFlagContinuesInNext;
    block_->dataCrc = ~partCrc_;
  } else {
    block_->flags &= ~kEntFlagContinuesInNext;
    block_->dataCrc = ~dataCrc_;
  }
  std::vector<uint8_t> header, image;
  if (!EncodeEntryHeader(*block_, header) || !headerImage(header, image) ||
      image.size() != headerBytes_.size())
    return fail("packed size exceeds the entry's size fields", WriteFailure::kLayout);
  if (!out_.rewrite(headerPos_, image.data(), image.size())) return fail("write error");
  return true;
}

bool ArchiveWriter::writePackedBytes(const uint8_t* data, size_t size) {
  while (size && !failed_) {
    uint64_t room = roomLeft();
    // An encrypted part ends on a cipher block boundary, so each volume's share decrypts alone.
    if (encrypted()) room &= ~uint64_t(15);
    if (room == 0) {
      // This volume is full: end the part here and go on in a new volume.
      if (!finishPart(true) || !closeVolume(true) || !openVolume()) return false;
      block_->flags = uint16_t((block_->flags & ~kEntFlagContinuesInNext) | kEntFlagContinuedFromPrev);
      if (!startPart()) return false;
      room = roomLeft();
      if (encrypted()) room &= ~uint64_t(15);
      if (room == 0) return fail("the volume size is too small", WriteFailure::kLayout);
    }
    const size_t n = size_t(std::min<uint64_t>(room, size));
    if (!out_.write(data, n)) return fail("write error in " + PathText(tempNames_.back()));
    // Only a part that continues in another volume carries the CRC of its packed bytes.
    if (settings_.volumeSize) partCrc_ = Crc32Update(partCrc_, data, n);
    partPacked_ += n;
    data += n;
    size -= n;
  }
  return !failed_;
}

void ArchiveWriter::storeInstead(EntryHeaderFields& fields) const {
  fields.method = kMethodStored;
  fields.version = kVersionLz29;
  fields.flags &= uint16_t(~kEntFlagSolid);
  fields.largeSizes = NeedsLargeSizes(fields.unpackedSize);
  if (!fields.salt.empty())
    fields.largeSizes = fields.largeSizes || NeedsLargeSizes(EncryptedSize(fields.unpackedSize));
}

bool ArchiveWriter::writeBlock(EntryHeaderFields& fields, EntrySource* data, EntryEncoder* encoder,
                               bool solidEntry, const std::string& shownName,
                               const std::function<void(uint64_t)>& progress, Probe look) {
  // A service entry is never part of the solid stream, so it may be stored even there.
  const bool inSolidStream = settings_.solid && fields.type == kBlockFile;
  // Data that packing would make no smaller (compressed or encrypted files) is stored from the
  // start, at the speed of a copy, when its first chunk shows nothing to pack: the chunks after it
  // are watched, and one that could be packed starts the entry over, packed. Only where nothing
  // depends on the packed form, as for the fall-back below; a source that cannot be read again
  // is packed without a look.
  if (look == Probe::kFirst && encoder != stored_.get() && !inSolidStream &&
      fields.unpackedSize > kReadChunk / 16 && data->rewind()) {
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(kReadChunk, fields.unpackedSize)));
    const int64_t got = data->read(head.data(), head.size());
    if (!data->rewind()) return fail("read error in " + shownName, WriteFailure::kRead);
    probe_.reset();
    if (got > 0 && probe_.looksIncompressible(head.data(), size_t(got))) {
      EntryHeaderFields packed = fields;
      storeInstead(fields);
      restartPacked_ = false;
      const bool ok = writeBlock(fields, data, stored_.get(), false, shownName, progress, Probe::kWatching);
      if (!ok || !restartPacked_) return ok;
      restartPacked_ = false;
      fields = packed;
      return writeBlock(fields, data, encoder, solidEntry, shownName, progress, Probe::kNone);
    }
  }
  block_ = &fields;
  dataCrc_ = 0xFFFFFFFFu;
  // A header that does not fit into what is left of this volume starts the next one.
  std::vector<uint8_t> probe;
  EncodeEntryHeader(fields, probe);
  const uint64_t needed =
      headerImageSize(probe.size()) + (fields.unpackedSize ? (encrypted() ? 16 : 1) : 0);
  if (roomLeft() < needed && (!closeVolume(true) || !openVolume())) return false;
  if (!startPart()) return false;

  if (fields.unpackedSize) {
    PartSink parts(*this);
    std::unique_ptr<EncryptingSink> encrypting;
    if (encrypted()) encrypting = std::make_unique<EncryptingSink>(entryKey_->cipher, parts);
    ByteSink& sink = encrypting ? static_cast<ByteSink&>(*encrypting) : parts;
    encoder->beginEntry(solidEntry, fields.unpackedSize, shownName.c_str());
    // No larger than the entry: a zeroed megabyte for every small file cost more than packing it.
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(kReadChunk, fields.unpackedSize)));
    uint64_t done = 0;
    while (done < fields.unpackedSize && !failed_) {
      const size_t want = size_t(std::min<uint64_t>(buffer.size(), fields.unpackedSize - done));
      const int64_t got = data->read(buffer.data(), want);
      if (got < 0) return fail("read error in " + shownName, WriteFailure::kRead);
      if (got == 0) return fail(shownName + ": file shrank while it was being read", WriteFailure::kRead);
      if (look == Probe::kWatching && done > 0 && !probe_.looksIncompressible(buffer.data(), size_t(got)) &&
          !(fields.flags & kEntFlagContinuedFromPrev) && data->rewind()) {
        if (!out_.truncate(headerPos_)) return fail("write error in " + PathText(tempNames_.back()));
        block_ = nullptr;
        restartPacked_ = true;
        return true;
      }
      dataCrc_ = Crc32Update(dataCrc_, buffer.data(), size_t(got));
      encoder->feed(buffer.data(), size_t(got), sink);
      done += uint64_t(got);
      if (progress) progress(done);
    }
    if (failed_) return false;
    encoder->endEntry(sink);
    if (encrypting) encrypting->finish();
    if (failed_) return false;
    // Data that packing made no smaller is stored instead: decoding it would only cost time.
    // Only where nothing depends on the packed form: not in a solid stream, whose next entry
    // continues the encoder's state, and not once a part went out in an earlier volume.
    const bool inOneVolume = !(fields.flags & kEntFlagContinuedFromPrev);
    if (encoder != stored_.get() && !inSolidStream && inOneVolume &&
        partPacked_ >= (encrypted() ? EncryptedSize(fields.unpackedSize) : fields.unpackedSize) &&
        data->rewind()) {
      if (!out_.truncate(headerPos_)) return fail("write error in " + PathText(tempNames_.back()));
      storeInstead(fields);
      return writeBlock(fields, data, stored_.get(), false, shownName, progress, Probe::kNone);
    }
  }
  const bool ok = finishPart(false);
  block_ = nullptr;
  return ok;
}

bool ArchiveWriter::finish() {
  if (failed_ || finished_) return false;
  if (!closeVolume(false)) return false;
  for (size_t i = 0; i < tempNames_.size(); i++) {
    std::error_code ec;
    std::filesystem::rename(tempNames_[i], finalNames_[i], ec);
    if (ec) {
      fail("cannot rename " + PathText(tempNames_[i]) + ": " + ec.message());
      // Volumes already renamed are part of an incomplete set: remove them as well.
      for (size_t j = 0; j < i; j++) std::filesystem::remove(finalNames_[j], ec);
      tempNames_.erase(tempNames_.begin(), tempNames_.begin() + i);
      abandon();
      return false;
    }
  }
  tempNames_.clear();
  finished_ = true;
  return true;
}

void ArchiveWriter::abandon() {
  out_.close();
  std::error_code ec;
  for (const auto& p : tempNames_) std::filesystem::remove(p, ec);
  tempNames_.clear();
  if (!finished_) failed_ = true;
}

int64_t MemorySource::read(uint8_t* buffer, size_t size) {
  const size_t n = std::min(size, size_ - pos_);
  if (n != 0) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return int64_t(n);
}
