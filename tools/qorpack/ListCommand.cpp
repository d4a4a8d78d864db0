/*
 * Prints what an archive holds, as a table with totals or as one JSON object per entry. RunList
 * owns the password buffer and wipes it after ListArchive returns; ListArchive opens the first
 * volume and walks the blocks from there. A file block is not printed when it is met: it becomes
 * the pending row, because later parts of a split file and the service entries behind it still add
 * to that row. The next file block, or the end of the walk, flushes it. The exit code is collected
 * in gExitStatus along the way and passes through ReportUnmatched last.
 */
#include <cinttypes>
#include <cstdio>
#include <string>

#include "ArchivePath.h"
#include "Commands.h"
#include "NtfsData.h"
#include "PathText.h"
#include "Selection.h"
#include "TerminalHooks.h"
#include "VolumeWalk.h"
#include "archive/ArchiveReader.h"
#include "extract/Comment.h"
#include "extract/ExtractSettings.h"
#include "crypt/Crc32.h"
#include "platform/Charset.h"
#include "report/Wipe.h"

namespace {

// The entry's name as text, not yet made printable.
std::string EntryName(const EntryHeader& e) {
  // One UTF-16 unit takes at most three bytes of UTF-8, hence the factor.
  char text[kNameBufferSize * 3];
  // The wide name is preferred; the narrow one serves when there is no wide name or it does not
  // convert.
  if (e.wideName[0] && WideToUtf8(e.wideName, text, int(sizeof text))) {
  } else {
    OemToAnsi(e.name, text, int(sizeof text));
  }
  std::string s = text;
#ifndef _WIN32
  // Stored separators are shown in the system's own form: docs\a.txt becomes docs/a.txt.
  for (char& c : s)
    if (c == '\\') c = '/';
#endif
  return s;
}

// `between` parts date and time: a space for the table, 'T' for JSON, as in 2024-03-05T07:08:09.
std::string TimeText(const TimeFields& t, char between) {
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d%c%02d:%02d:%02d", int(t.year), int(t.month), int(t.day), between,
                int(t.hour), int(t.minute), int(t.second));
  return when;
}

// Five fixed places, D R H S A, with '-' for a clear bit: attributes 0x21 give "-R--A".
std::string AttributeText(const EntryHeader& e, bool directory) {
  std::string s = "-----";
  // Above kHostWin32 the bits are not read as DOS attributes, so only the folder mark is shown.
  if (e.hostSystem > kHostWin32) return directory ? "D----" : "-----";
  if (directory || (e.attributes & 0x10)) s[0] = 'D';
  if (e.attributes & 0x01) s[1] = 'R';
  if (e.attributes & 0x02) s[2] = 'H';
  if (e.attributes & 0x04) s[3] = 'S';
  if (e.attributes & 0x20) s[4] = 'A';
  return s;
}

// The level is the distance from kMethodStored: three above it, solid and encrypted, gives "m3s*".
std::string MethodText(const EntryHeader& e) {
  std::string s = e.method == kMethodStored ? "store" : "m" + std::to_string(e.method - kMethodStored);
  if (e.hasFlag(kEntFlagSolid)) s += "s";
  if (e.hasFlag(kEntFlagEncrypted)) s += "*";
  return s;
}

// Holds copies of the header's values, since the row is printed only after further blocks have
// been read into the reader.
struct Row {
  std::string attributes, time, method, name;
  std::string rawName;  // as stored, for --json
  uint64_t size = 0, packed = 0;
  bool directory = false;
  uint32_t attributeBits = 0;
  uint32_t crc = 0;  // of the whole file: a split file's last part carries it
  uint16_t flags = 0;
  uint8_t methodByte = 0;
  TimeFields modified{}, created{}, accessed{};
  NtfsMarks marks;  // the service entries that follow the entry
};

// The marks come last because their verbose form begins with a line break and adds indented lines
// below the row.
void PrintRow(const Row& r, bool verbose) {
  std::printf("%s %14" PRIu64 " %14" PRIu64 "  %s  %-6s %s%s\n", r.attributes.c_str(), r.size,
              r.packed, r.time.c_str(), r.method.c_str(), r.name.c_str(),
              r.marks.text(verbose).c_str());
}

// A JSON string: UTF-8 passes, control characters and bytes that are not UTF-8 are escaped
// (such a byte as the Latin-1 character of its value, so that the line stays valid JSON).
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = uint8_t(text[i]);
    // The lead byte's top bits give the length of the sequence: 0xC3 >> 5 is 6, so two bytes. Zero
    // stands for a byte that cannot begin one.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Each following byte must look like 10xxxxxx. Setting the length to zero marks the sequence
    // as broken and also ends this loop.
    for (size_t k = 1; k < length; k++)
      if (i + k >= text.size() || (uint8_t(text[i + k]) >> 6) != 2) length = 0;
    char escape[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F || length == 0) {
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
      out += escape;
      length = 1;
    } else {
      out.append(text, i, length);
    }
    // Steps over a whole sequence, or its continuation bytes would be taken for stray ones and
    // escaped.
    i += length == 0 ? 1 : length;
  }
  return out + "\"";
}

// One line per entry, for scripts: every field a program may want, in plain units.
void PrintJson(const Row& r) {
  // Takes the raw name, not the printable one: JsonString does its own escaping, and a script gets
  // the name as stored.
  std::string line = "{\"name\":" + JsonString(r.rawName) + ",\"type\":" + (r.directory ? "\"folder\"" : "\"file\"") +
                     ",\"size\":" + std::to_string(r.size) + ",\"packed\":" + std::to_string(r.packed) +
                     ",\"method\":" + JsonString(r.methodByte == kMethodStored ? "store" : "m" + std::to_string(r.methodByte - kMethodStored)) +
                     ",\"modified\":" + JsonString(TimeText(r.modified, 'T'));
  // A zero year means that the time is not there; the key is then left out instead of showing a
  // date of zeros.
  if (r.created.year) line += ",\"created\":" + JsonString(TimeText(r.created, 'T'));
  if (r.accessed.year) line += ",\"accessed\":" + JsonString(TimeText(r.accessed, 'T'));
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", unsigned(r.crc));
  // A folder gets an empty "crc" string. "split" is true when the entry continues in either
  // direction; the flags of its parts were merged while the row was pending.
  line += ",\"attributes\":" + std::to_string(r.attributeBits) + ",\"attributesText\":" + JsonString(r.attributes) +
          ",\"crc\":" + JsonString(r.directory ? "" : crc) + ",\"flags\":{\"solid\":" +
          (r.flags & kEntFlagSolid ? "true" : "false") + ",\"encrypted\":" +
          (r.flags & kEntFlagEncrypted ? "true" : "false") + ",\"split\":" +
          (r.flags & (kEntFlagContinuesInNext | kEntFlagContinuedFromPrev) ? "true" : "false") +
          "},\"security\":" + (r.marks.security ? "true" : "false") +
          ",\"streams\":" + std::to_string(r.marks.streams.size()) + "}";
  std::printf("%s\n", line.c_str());
}

}  // namespace

namespace {

int ListArchive(const Options& o, ExtractSettings& settings);

}  // namespace

// The buffer lives in this frame so that a single wipe covers every return of ListArchive.
int RunList(const Options& o) {
  ExtractSettings settings;
  // Run has already refused an empty password and one above kMaxPasswordBytes.
  if (o.havePassword) std::snprintf(settings.password, sizeof settings.password, "%s", o.password.c_str());
  const int code = ListArchive(o, settings);
  // The reader may also have stored a password typed at its prompt.
  SecureWipe(settings.password, sizeof settings.password);
  return code;
}

namespace {

int ListArchive(const Options& o, ExtractSettings& settings) {
  // Must come first: both the member range and the archive name below need at least one operand.
  if (o.operands.empty()) {
    std::fprintf(stderr, "qorpack: list needs an archive name\n");
    return kExitFatal;
  }
  MemberSelection members({o.operands.begin() + 1, o.operands.end()});
  BuildCrc32Table();
  BuildLeadByteTable();
  // The result is read from this shared status at the end, so it has to start clean.
  gExitStatus.Reset();
  Options quietOptions = o;
  quietOptions.quiet = true;  // listing shows the table, not progress
  // The copy holds the password too; wiped once the session that reads it is gone.
  struct WipeOnExit {
    std::string& s;
    ~WipeOnExit() { WipeString(s); }
  } wipeCopy{quietOptions.password};
  // Locals are destroyed in reverse order. Declared above wipeCopy, the session would outlive the
  // password text in its options.
  TerminalSession session(quietOptions);

  // The reader works on the very buffer that RunList wipes.
  ArchiveReader reader(settings.password);
  ArchivePath archive = MakeArchivePath(o.operands[0]);
  if (!archive.fits()) {
    std::fprintf(stderr, "qorpack: archive path too long\n");
    return kExitOpen;
  }
  std::string note, error;
  if (!StartAtFirstVolume(archive, o, note, error)) {
    std::fprintf(stderr, "qorpack: %s\n", error.c_str());
    return kExitOpen;
  }
  // Notes go to stderr, so that standard output carries nothing but the listing.
  if (!note.empty()) std::fprintf(stderr, "qorpack: %s\n", note.c_str());
  if (!reader.openChecked(archive.narrow.c_str(), archive.wideName())) {
    // A file that opens but holds no archive is the damaged-archive case, as in the module.
    return archive.exists() ? kExitFatal : kExitOpen;
  }

  // Skipped for --json, where plain text would break the rule of one object per line.
  if (reader.hasComment && !o.json) {
    // An installer's script: shown first, as the module reads it first.
    GrowArray<uint8_t> text;
    if (ReadArchiveComment(reader, text)) {
      std::printf("Comment:\n");
      const std::string shown =
          Printable(std::string(reinterpret_cast<const char*>(text.data()), text.size()), true);
      std::fwrite(shown.data(), 1, shown.size(), stdout);
      if (shown.back() != '\n') std::printf("\n");
      std::printf("\n");
    }
  }
  if (!o.json) std::printf("Attr            Size         Packed  Modified             Method Name\n");
  uint64_t files = 0, folders = 0, totalSize = 0, totalPacked = 0;
  Row pending;
  bool havePending = false;
  bool ended = false;
  // Prints the pending row once and forgets it. With nothing pending it does nothing, so the first
  // entry needs no special case.
  auto flush = [&] {
    if (!havePending) return;
    if (o.json) PrintJson(pending);
    else PrintRow(pending, o.verbose);
    havePending = false;
  };
  while (reader.readNextBlock()) {
    if (reader.blockType == kBlockEnd) {
      // Only an end block without the next-volume flag ends the archive. At the others the pending
      // row is kept, so a file split across volumes stays one row.
      if (!(reader.endHeader.flags & kEndFlagNextVolume)) {
        ended = true;
        break;
      }
      // Leaves `ended` false, which brings the warning about the missing end block below unless an
      // error is already recorded.
      if (!reader.switchToNextVolume()) break;
      reader.seek(int64_t(reader.blockPos), SeekOrigin::Begin);
      continue;
    }
    // A later part of a split service entry is passed over, or a stream crossing a volume border
    // would be listed twice. With no row pending, the entry belongs to a file that was not
    // selected.
    if (reader.blockType == kBlockService && havePending &&
        !reader.serviceEntry.hasFlag(kEntFlagContinuedFromPrev)) {
      const EntryHeader& s = reader.serviceEntry;
      NoteServiceEntry(pending.marks, s.name, s.serviceData, s.serviceDataSize, s.fullUnpackedSize);
    }
    if (reader.blockType == kBlockFile) {
      const EntryHeader& e = reader.fileEntry;
      totalPacked += e.fullPackedSize;
      if (e.hasFlag(kEntFlagContinuedFromPrev) && havePending) {
        // Parts packed to 1000 and 400 bytes show as 1400. The unpacked size is not added, since
        // the first part's header already gave it.
        pending.packed += e.fullPackedSize;
        pending.crc = e.dataCrc;
        pending.flags |= e.flags;
      } else if (char narrow[kNameBufferSize]; OemToAnsi(e.name, narrow, kNameBufferSize), !members.selects(narrow)) {
        // The earlier row is finished here too; left pending, it would collect the service entries
        // of the entry being skipped.
        flush();
      } else {
        flush();
        Row r;
        r.directory = reader.isDirectory();
        r.attributes = AttributeText(e, r.directory);
        r.time = TimeText(e.modificationTime, ' ');
        r.modified = e.modificationTime;
        r.created = e.creationTime;
        r.accessed = e.accessTime;
        r.method = MethodText(e);
        r.methodByte = e.method;
        r.rawName = EntryName(e);
        r.name = Printable(r.rawName);
        r.attributeBits = e.attributes;
        r.crc = e.dataCrc;
        r.flags = e.flags;
        r.size = e.fullUnpackedSize;
        r.packed = e.fullPackedSize;
        pending = r;
        havePending = true;
        if (r.directory) {
          folders++;
        } else {
          files++;
          // Reached only when a row is begun, so a split file counts once.
          totalSize += r.size;
        }
      }
    }
    reader.seekToNextBlock();
  }
  // No file block follows the last entry to push it out.
  flush();
  if (!o.json) {
    std::printf("%" PRIu64 " files, %" PRIu64 " folders, %" PRIu64 " bytes, %" PRIu64 " packed\n", files,
                folders, totalSize, totalPacked);
    // Headers that did not decrypt are not an empty archive.
    if (files == 0 && folders == 0 && session.sink().errorLines() == 0) std::printf("The archive is empty.\n");
  }
  std::fflush(stdout);
  session.sink().finish();
  // A reader cannot tell an archive cut at an entry boundary from a whole one but by its end.
  if (!ended && gExitStatus.code == kExitSuccess) {
    std::fflush(stdout);
    std::fprintf(stderr, "qorpack: %s\n", kNoEndBlockWarning);
    gExitStatus.SetCode(kExitWarning);
  }
  return ReportUnmatched(members, gExitStatus.code);
}
}  // namespace
