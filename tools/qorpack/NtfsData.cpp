/*
 * Carries NTFS security descriptors and named streams between the file system, the archive and the
 * listing. For create, NtfsOptionsUsable refuses what the system cannot read, then AddNtfsData
 * writes one service entry per stream and one for the descriptor. For list, NoteServiceEntry turns
 * such entries back into NtfsMarks, whose text() is printed behind the name. Writing and listing
 * must agree on the header of a stream entry, which is its name as UTF-16LE.
 */
#include "NtfsData.h"

#include <cstdio>

#include "PathText.h"
#include "archive/BlockFormat.h"
#include "platform/Charset.h"
#include "platform/Security.h"

namespace fs = std::filesystem;

namespace {

// An empty file succeeds with empty `out`; a failed open or read gives false.
bool ReadWhole(const fs::path& p, std::vector<uint8_t>& out) {
#ifdef _WIN32
  std::FILE* f = _wfopen(p.c_str(), L"rb");
#else
  std::FILE* f = std::fopen(p.c_str(), "rb");
#endif
  if (!f) return false;
  out.clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  // fread returns zero both at the end and on an error, so the error mark is read before fclose
  // takes the stream away.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::string StreamText(const std::u16string& name) {
  char text[kNameBufferSize * 3];
  // A name that does not convert still gets its line, as "?".
  if (!WideToUtf8(reinterpret_cast<const WideChar*>(name.c_str()), text, int(sizeof text))) return "?";
  return Printable(text);
}

}  // namespace

bool NtfsOptionsUsable(const Options& o, std::string& error) {
  if (!o.ntfsSecurity && !o.ntfsStreams) return true;
  if (CanReadNtfsData()) return true;
  // With both options given, the message names --ntfs-security.
  error = std::string(o.ntfsSecurity ? "--ntfs-security" : "--ntfs-streams") +
          " needs Windows: this system keeps neither NTFS security descriptors nor named streams";
  return false;
}

// Failing to read the source costs a warning, and the rest goes on; only a failing writer gives
// false.
bool AddNtfsData(ArchiveWriter& writer, const fs::path& source, const Options& o,
                 std::vector<std::string>& warnings) {
  // Only Windows gets this far with an option set; a POSIX name need not even convert.
  if (!o.ntfsSecurity && !o.ntfsStreams) return true;
  const std::u16string path = source.u16string();
  const WideChar* wide = reinterpret_cast<const WideChar*>(path.c_str());
  if (o.ntfsStreams) {
    std::vector<std::u16string> names;
    auto collect = [](void* context, const NamedStream& s) {
      static_cast<std::vector<std::u16string>*>(context)->emplace_back(
          reinterpret_cast<const char16_t*>(s.name));
    };
    if (!ListNamedStreams(wide, collect, &names))
      warnings.push_back("cannot list the streams of " + Shown(source));
    for (const std::u16string& name : names) {
      std::vector<uint8_t> data;
      // The stream name is appended as it was listed, so it has to bring its own leading colon.
      if (!ReadWhole(fs::path(path + name), data)) {
        warnings.push_back("cannot read the stream " + StreamText(name) + " of " + Shown(source));
        continue;
      }
      std::vector<uint8_t> header;
      for (char16_t c : name) {
        // Low byte first: 'A' is stored as 41 00.
        header.push_back(uint8_t(c));
        header.push_back(uint8_t(c >> 8));
      }
      if (!writer.addServiceEntry(kServiceStream, header, data)) return false;
    }
  }
  if (o.ntfsSecurity) {
    std::vector<uint8_t> descriptor(512);
    size_t needed = 0;
    size_t size = ReadFileSecurity(wide, descriptor.data(), descriptor.size(), &needed);
    // 512 bytes are a first try; when the call reports that it needs more, it is repeated once
    // with that size.
    if (size == 0 && needed > descriptor.size()) {
      descriptor.resize(needed);
      size = ReadFileSecurity(wide, descriptor.data(), descriptor.size(), &needed);
    }
    if (size == 0) {
      warnings.push_back("cannot read the security descriptor of " + Shown(source));
    } else {
      // Cut to the bytes really filled, so the unused rest of the buffer is not stored.
      descriptor.resize(size);
      if (!writer.addServiceEntry(kServiceAcl, {}, descriptor)) return false;
    }
  }
  return true;
}

std::string NtfsMarks::text(bool verbose) const {
  std::string out;
  if (!verbose) {
    if (!any()) return out;
    // One descriptor and two streams give "  [security, 2 streams]".
    out = "  [";
    if (security) out += "security";
    if (!streams.empty()) {
      if (security) out += ", ";
      out += std::to_string(streams.size()) + (streams.size() == 1 ? " stream" : " streams");
    }
    return out + "]";
  }
  for (const auto& [name, size] : streams)
    out += "\n    stream " + name + ", " + std::to_string(size) + " bytes";
  if (security) out += "\n    security descriptor, " + std::to_string(securitySize) + " bytes";
  return out;
}

void NoteServiceEntry(NtfsMarks& marks, const char* name, const uint8_t* headerData,
                      size_t headerSize, uint64_t size) {
  // Service entries of other names leave the marks as they are.
  if (std::string(name) == kServiceAcl) {
    marks.security = true;
    marks.securitySize = uint32_t(size);
  } else if (std::string(name) == kServiceStream) {
    std::u16string stream;
    // Takes whole byte pairs only; an odd last byte is dropped rather than read past the end.
    for (size_t i = 0; i + 1 < headerSize; i += 2)
      stream.push_back(char16_t(headerData[i] | headerData[i + 1] << 8));
    marks.streams.emplace_back(StreamText(stream), size);
  }
}

std::string SkippedNtfsNote(int skipped) {
  if (skipped == 0) return "";
  return std::to_string(skipped) + (skipped == 1 ? " security descriptor or stream was" :
                                                   " security descriptors and streams were") +
         " not restored: this system has neither";
}
