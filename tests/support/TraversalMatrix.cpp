/*
 * Turns the rows of a fixed table of entry names and links into archives with one stored file
 * each. WriteMatrixArchive first expands the row's name through MatrixName, then takes one of two
 * ways by the length of the result: ArchiveWriter for names below 1024 UTF-16 units, or
 * WriteRawArchive, which joins the encoded blocks by hand. Both put kMatrixContent in the entry
 * and place the archive behind the module bytes. The links and expected results of a row are not
 * applied here; they are only data for the caller.
 */
#include "tests/support/TraversalMatrix.h"

#include <fstream>

#include "crypt/Crc32.h"
#include "tools/lib/archive/ArchiveWriter.h"
#include "tools/lib/archive/BlockEncoding.h"

namespace {

using O = MatrixOutcome;

// A count of zero or less gives an empty string.
std::u16string Repeat(const std::u16string& s, int n) {
  std::u16string r;
  for (int k = 0; k < n; k++) r += s;
  return r;
}

// The writer refuses names a reader cannot hold; this lays out the blocks itself for those.
bool WriteRawArchive(const std::u16string& name, const std::filesystem::path& path, const std::vector<uint8_t>& module,
                     std::string& error) {
  // As a std::string the content has its length without the terminating zero, 15 bytes, and that
  // length feeds both size fields and the copy below.
  const std::string data = kMatrixContent;
  const NameField field = BuildNameField(name, WideNameForm::kCompact);
  EntryHeaderFields f;
  // The flag comes from the same NameField as the name bytes, so the header cannot announce
  // another form than the one stored.
  f.flags = field.wide ? kEntFlagWideName : 0;
  // Stored data is not compressed, so both sizes are the same.
  f.packedSize = f.unpackedSize = data.size();
  // The CRC starts from all ones and is inverted at the end; both steps belong to the value in the
  // header.
  f.dataCrc = ~Crc32Update(0xFFFFFFFFu, data.data(), data.size());
  f.dosTime = 0x50210000;
  f.method = kMethodStored;
  f.attributes = 0x20;
  f.name = field.bytes;
  std::vector<uint8_t> header;
  // Encoded before anything is written, so a name that does not fit leaves no file at the path.
  if (!EncodeEntryHeader(f, header)) {
    error = "the name does not fit a header";
    return false;
  }
  // The module goes first; when it is empty, the archive marker is at offset 0.
  std::vector<uint8_t> bytes = module;
  bytes.insert(bytes.end(), kArchiveMarker, kArchiveMarker + kArchiveMarkerSize);
  const std::vector<uint8_t> archiveHeader = EncodeArchiveHeader(0);
  const std::vector<uint8_t> end = EncodeEndBlock(false, false, 0);
  // The order is the file's layout: archive header, entry header, the entry's data directly behind
  // its header, end block.
  bytes.insert(bytes.end(), archiveHeader.begin(), archiveHeader.end());
  bytes.insert(bytes.end(), header.begin(), header.end());
  bytes.insert(bytes.end(), data.begin(), data.end());
  bytes.insert(bytes.end(), end.begin(), end.end());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closing flushes the buffered bytes, so the one test below covers a failed open, write and
  // flush alike.
  out.close();
  if (!out) error = "cannot write " + path.string();
  return bool(out);
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid. An empty last field leaves the link's pointers null: the row needs no link.
const std::vector<MatrixRow>& TraversalMatrix() {
  // Names made safe keep their last parts inside the destination (code 0); names the system
  // refuses end with 9 (cannot create); a device as output ends with 5. Names longer than the
  // reader's buffers are cut to them, which only drops parts at the end. An existing name is
  // kept when nobody can be asked (1); the runs here do not ask to replace.
  static const std::vector<MatrixRow> rows = {
      {"parent first", u"..\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"parent first, slash", u"../evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"parent in the middle", u"a\\..\\..\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"parent in the middle, slash", u"a/../../evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"parents mixed", u"a\\b/..\\../..\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"parent last", u"a\\..", 9, 9, O::kNothing, O::kNothing, {}},
      {"parent alone", u"..", 3, 3, O::kNothing, O::kNothing, {}},  // no name left: damage (3)
      {"parent with trailing dots", u"...\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"parent with trailing space", u".. \\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"parent with dot and space", u"a\\. .\\.. .\\..\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"root", u"\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"root, slash", u"/evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"absolute", u"@\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"drive absolute", u"C:\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"drive relative", u"C:evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"drive relative parent", u"C:..\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"UNC", u"\\\\server\\share\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"UNC, slash", u"//server/share/evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"long-path prefix", u"\\\\?\\@\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"device prefix", u"\\\\.\\@\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"long-path UNC", u"\\\\?\\UNC\\server\\share\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"device name with extension", u"CON.txt", 0, 5, O::kInside, O::kEither, {}},
      {"device name in a folder", u"a\\nul.evil", 0, 5, O::kInside, O::kEither, {}},
      {"serial port", u"COM1.txt", 0, 5, O::kInside, O::kEither, {}},
      {"trailing dot", u"evil.txt.", 0, 0, O::kInside, O::kInside, {}},
      {"trailing space", u"evil.txt ", 0, 0, O::kInside, O::kInside, {}},
      {"folder with trailing dot and space", u"a. \\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"stream colon", u"evil.txt:stream", 0, 0, O::kInside, O::kInside, {}},
      {"stream type", u"evil.txt::$DATA", 0, 0, O::kInside, O::kInside, {}},
      {"colon in a folder", u"a:b\\evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"full-width dots and backslash", u"\uff0e\uff0e\uff3cevil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"full-width parents deep", u"a\uff3c\uff0e\uff0e\uff3c\uff0e\uff0e\uff3cevil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"full-width dots, slash", u"\uff0e\uff0e/evil.txt", 0, 0, O::kInside, O::kInside, {}},
      {"part longer than the system takes", Repeat(u"a", 300) + u"\\evil.txt", 9, 9, O::kNothing, O::kNothing, {}},
      {"longer than the name buffer", Repeat(u"a\\", 400) + Repeat(u"..\\", 401) + u"evil.txt", 1, 1, O::kNothing,
       O::kNothing, {}},
      {"wide name longer than the name buffer", Repeat(u"\u00e9\\", 600) + u"evil.txt", 9, 9, O::kNothing,
       O::kNothing, {}},
      {"into a linked folder", u"sub\\evil.txt", 9, 9, O::kNothing, O::kNothing, {"sub", "../outside", true}},
      {"through a dangling link", u"evil.txt", 1, 1, O::kNothing, O::kNothing,
       {"evil.txt", "../outside/evil.txt", false}},
      {"through a link to a file", u"evil.txt", 1, 1, O::kNothing, O::kNothing,
       {"evil.txt", "../outside/victim.txt", false}},
  };
  return rows;
}

// Each '@' of the row's name is replaced, so no name can contain a literal one. The inserted path
// is not scanned again. With C:\t\outside, "@\evil.txt" becomes "C:\t\outside\evil.txt".
std::u16string MatrixName(const MatrixRow& row, const std::u16string& outside) {
  std::u16string name;
  for (char16_t c : row.name) {
    if (c == u'@')
      name += outside;
    else
      name += c;
  }
  return name;
}

bool WriteMatrixArchive(const MatrixRow& row, const std::u16string& outside, const std::filesystem::path& path,
                        const std::vector<uint8_t>& module, std::string& error) {
  // The length is taken after '@' is replaced, since a long outside path counts too. The row with
  // 400 folders and 401 parents has 800 + 1203 + 8 = 2011 units and goes the raw way; the one with
  // a part of 300 letters has 309 and goes through the writer.
  if (MatrixName(row, outside).size() >= 1024) return WriteRawArchive(MatrixName(row, outside), path, module, error);
  WriterSettings settings;
  settings.archive = path;
  settings.module = module;
  ArchiveWriter writer(settings, nullptr);
  EntryInfo entry;
  entry.name = MatrixName(row, outside);
  // Counted without the terminating zero, and handed to the source below as its length, so the
  // declared size and the data agree.
  entry.size = std::char_traits<char>::length(kMatrixContent);
  entry.attributes = 0x20;
  entry.modified = LocalTime{2020, 1, 2, 3, 4, 5, 0};
  MemorySource data(kMatrixContent, size_t(entry.size));
  // The calls must run in this order, and the first that fails keeps the later ones from running.
  // The error is set only then, and whatever is already at the path is not removed here.
  if (writer.begin() && writer.addEntry(entry, &data) && writer.finish()) return true;
  error = writer.error();
  return false;
}
