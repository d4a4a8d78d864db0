/*
 * Answers questions about an archive by walking its block headers without unpacking: where a
 * volume set begins, whether it is closed by an end block, and which selected names occur in it.
 * Each walk runs inside a Probe, which mutes the global log and puts the global exit status back
 * afterwards. StartAtFirstVolume probes the given file, derives names for the first volume and
 * probes those in turn; the other two functions follow the set from volume to volume.
 */
#include "VolumeWalk.h"

#include <cstdio>
#include <system_error>

#include "PathText.h"
#include "archive/ArchiveReader.h"
#include "extract/ExtractSettings.h"
#include "platform/Charset.h"
#include "report/ExitStatus.h"
#include "report/MessageLog.h"
#include "report/Wipe.h"

namespace {

// Both are negative, so neither can be taken for volume 0, the first, or for the positive number
// of a later one.
constexpr int kUnknownVolume = -1;
constexpr int kSomeLaterVolume = -2;

class Silent final : public LogSink {
public:
  void addLine(const char*, bool) override {}
};

// A reader over one file with the command line's password (the header walk needs it when the
// headers are encrypted). It only looks: what it meets is reported when the run meets it.
struct Probe {
  explicit Probe(const Options& o) : Probe(o.havePassword ? o.password.c_str() : "") {}
  // Members are initialised in declaration order: silent exists before its address goes to
  // SetLogSink, and settings before its buffer goes to reader. The password is copied in only
  // afterwards, cut if longer than the buffer.
  explicit Probe(const char* password)
      : previous(SetLogSink(&silent)), saved(gExitStatus), reader(settings.password) {
    std::snprintf(settings.password, sizeof settings.password, "%s", password);
  }
  ~Probe() {
    SecureWipe(settings.password, sizeof settings.password);
    SetLogSink(previous);
    gExitStatus = saved;
  }
  Silent silent;
  LogSink* previous;
  ExitStatus saved;
  ExtractSettings settings;
  ArchiveReader reader;
};

// Which volume of its set the open file is: the number its end block carries, or "a later one"
// when its first entry goes on from a previous volume; unknown when neither says.
int VolumeNumberOf(ArchiveReader& r) {
  bool first = true;
  while (r.readNextBlock()) {
    if (r.blockType == kBlockEnd)
      return (r.endHeader.flags & kEndFlagVolumeNumber) ? int(r.endHeader.volumeNumber) : kUnknownVolume;
    const EntryHeader& e = r.blockType == kBlockService ? r.serviceEntry : r.fileEntry;
    if (first && (r.blockType == kBlockFile || r.blockType == kBlockService)) {
      // This settles the answer before the end block is reached, so a continued volume gives
      // kSomeLaterVolume even if it carries a number.
      if (e.hasFlag(kEntFlagContinuedFromPrev)) return kSomeLaterVolume;
      first = false;
    }
    r.seekToNextBlock();
  }
  return kUnknownVolume;
}

// When the file cannot be opened, `numbered` is left untouched, so callers initialise it.
int VolumeNumberOf(const ArchivePath& a, const Options& o, bool& isVolume, bool& numbered) {
  Probe p(o);
  int n = kUnknownVolume;
  isVolume = false;
  if (p.reader.openChecked(a.narrow.c_str(), a.wideName())) {
    isVolume = p.reader.isVolume;
    numbered = (p.reader.archiveHeader.flags & kArcFlagNumberedVolumes) != 0;
    if (isVolume) n = VolumeNumberOf(p.reader);
  }
  return n;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Names the first volume could have, derived from a later one's.
std::vector<std::string> FirstVolumeNames(const std::string& name, bool numbered) {
  const size_t part = name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1;
  std::vector<std::string> out;
  if (numbered) {
    // The number the scheme counts is the last run of digits in the name part.
    size_t end = name.size();
    while (end > part && !IsDigit(name[end - 1])) end--;
    size_t begin = end;
    while (begin > part && IsDigit(name[begin - 1])) begin--;
    if (begin == end) return out;
    std::string first = name;
    // The digit count is kept: "set.part012.qor" gives "set.part001.qor", then "set.part001.exe".
    for (size_t i = begin; i < end; i++) first[i] = i + 1 == end ? '1' : '0';
    out.push_back(first);
    const std::string ext = first.substr(first.rfind('.') + 1);
    if (first.rfind('.') > part && ext != "exe") out.push_back(first.substr(0, first.rfind('.') + 1) + "exe");
    return out;
  }
  // Without numbering the stem is shared and only the extension differs: "set.r05" gives
  // "set.qor", "set.exe" and "set.sfx". A dot inside a folder name does not count.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < part) return out;
  for (const char* ext : {"qor", "exe", "sfx"}) out.push_back(name.substr(0, dot + 1) + ext);
  return out;
}

}  // namespace

bool StartAtFirstVolume(ArchivePath& archive, const Options& o, std::string& note, std::string& error) {
  bool isVolume = false, numbered = false;
  const int number = VolumeNumberOf(archive, o, isVolume, numbered);
  // An archive that cannot be opened, or whose number is unknown, also passes here unchanged.
  if (!isVolume || number == 0 || number == kUnknownVolume) return true;
  const std::string given = PathText(archive.path);
  std::string looked;
  for (const std::string& candidate : FirstVolumeNames(given, numbered)) {
    // The given file is already known to be a later volume, whatever its name says.
    if (candidate == given) continue;
    ArchivePath first = MakeArchivePath(candidate);
    if (!looked.empty()) looked += " or ";
    looked += Printable(candidate);
    if (!first.fits() || !first.exists()) continue;
    bool firstIsVolume = false, firstNumbered = false;
    const int n = VolumeNumberOf(first, o, firstIsVolume, firstNumbered);
    // A candidate must use the same numbering scheme. Number 0 and kUnknownVolume (-1) are both
    // accepted, since a first volume's end block need not carry a number.
    if (!firstIsVolume || firstNumbered != numbered || n == kSomeLaterVolume || n > 0) continue;
    note = Printable(given) + " is not the first volume of its set; starting from " + Printable(candidate);
    archive = first;
    return true;
  }
  error = Printable(given) + " is not the first volume of its set" +
          (looked.empty() ? std::string(", and no first volume can be derived from its name")
                          : "; its first volume " + looked + " was not found") +
          "; name the first volume";
  return false;
}

bool EndsWithEndBlock(const ArchivePath& archive, const Options& o, uint64_t* entries) {
  if (entries) *entries = 0;
  Probe p(o);
  ArchiveReader& r = p.reader;
  bool ended = false;
  if (r.openChecked(archive.narrow.c_str(), archive.wideName())) {
    while (r.readNextBlock()) {
      if (r.blockType == kBlockEnd) {
        if (!(r.endHeader.flags & kEndFlagNextVolume)) {
          ended = true;
          break;
        }
        if (!r.switchToNextVolume()) break;
        // The position is set for the new volume, so `continue` must bypass seekToNextBlock, which
        // belongs to the block just left.
        r.seek(int64_t(r.blockPos), SeekOrigin::Begin);
        continue;
      }
      // An entry split over three volumes has two continued parts, which are passed over, and
      // counts once.
      if (entries && r.blockType == kBlockFile && !r.fileEntry.hasFlag(kEntFlagContinuedFromPrev)) ++*entries;
      r.seekToNextBlock();
    }
  }
  return ended;
}

void MatchMembers(const ArchivePath& archive, const char* password, MemberSelection& selection) {
  Probe p(password);
  ArchiveReader& r = p.reader;
  if (!r.openChecked(archive.narrow.c_str(), archive.wideName())) return;
  while (r.readNextBlock()) {
    if (r.blockType == kBlockEnd) {
      if (!(r.endHeader.flags & kEndFlagNextVolume) || !r.switchToNextVolume()) break;
      r.seek(int64_t(r.blockPos), SeekOrigin::Begin);
      continue;
    }
    if (r.blockType == kBlockFile && !r.fileEntry.hasFlag(kEntFlagContinuedFromPrev)) {
      char name[kNameBufferSize];
      OemToAnsi(r.fileEntry.name, name, kNameBufferSize);
      // Called for its effect on the selection, which marks the member that matched; the result is
      // not needed.
      selection.selects(name);
    }
    r.seekToNextBlock();
  }
}
