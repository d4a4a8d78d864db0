// Security descriptors and streams behind extracted files, with the system calls replaced by a
// recorder that plays an NT-family system. The archives come from the writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Support.h"
#include "archive/BlockFormat.h"
#include "extract/Extraction.h"
#include "extract/ServiceEntry.h"
#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/FindFile.h"
#include "platform/OsFile.h"
#include "platform/Security.h"
#include "tools/lib/archive/ArchiveWriter.h"
#include "tools/lib/lz/LzEncoder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

// What the recorder saw.
struct SecurityCall {
  std::string name;
  uint32_t information;
  Bytes descriptor;
};
// The flags are the answers the recorder gives and can be changed in mid-test; the vectors collect
// what it was asked, in call order.
struct Recorder {
  bool available = true;
  bool privilegeGranted = false;
  bool setSucceeds = true;
  std::vector<std::string> privileges;
  std::vector<SecurityCall> calls;
  std::vector<std::string> created;  // every name the file layer created, as UTF-8
};
// The operation tables hold plain function pointers without a context argument, so the callbacks
// reach the current test's recorder through this pointer. It is set only while a ServiceEntryTest
// object lives; a callback outside that time would dereference null.
Recorder* gRecorder = nullptr;

bool Available() { return gRecorder->available; }
// Even with privilegeGranted set, only SeSecurityPrivilege succeeds. The request for
// SeRestorePrivilege is refused in every test, so the wider information mask can depend on the
// first privilege alone.
bool EnablePrivilege(const char* p) {
  gRecorder->privileges.push_back(p);
  return gRecorder->privilegeGranted && std::string(p) == "SeSecurityPrivilege";
}
bool SetSecurity(const char* name, const WideChar* wide, uint32_t information, const uint8_t* d,
                 size_t size) {
  // One UTF-16 unit takes at most three bytes in UTF-8, hence the factor. The buffer stays unset
  // without a wide name and is not read then.
  char shown[kNameBufferSize * 3];
  if (wide) WideToUtf8(wide, shown, sizeof shown);
  gRecorder->calls.push_back({wide ? shown : name, information, Bytes(d, d + size)});
  return gRecorder->setSucceeds;
}
constexpr SecurityOps kRecordingOps = {Available, EnablePrivilege, SetSecurity};

// Records the name before passing the call on, so attempts that fail are listed as well. An empty
// wide name counts as none here, and the narrow one is recorded.
OsHandle CreateRecorded(const char* name, const WideChar* wide) {
  char shown[kNameBufferSize * 3];
  if (wide && wide[0]) WideToUtf8(wide, shown, sizeof shown);
  gRecorder->created.push_back(wide && wide[0] ? shown : name);
  return DefaultOsFileOps().createAlways(name, wide);
}

// A descriptor that owns itself: owner and group SIDs and an empty DACL, all inside.
Bytes Descriptor(uint8_t tag) {
  // The fixed header takes 20 bytes, and the parts are appended behind it: owner at 20, group at
  // 32, DACL at 44, 52 bytes in all. The header stores these offsets, so a change in the size of
  // one part moves those after it.
  Bytes d(20, 0);
  d[0] = 1;
  StoreU16At(d, 2, 0x8000 | 0x0004);  // self-relative, DACL present
  // Appends a 12-byte SID and returns the offset where it starts. The tag is the second byte of
  // the sub-authority, so tag 1 with rid 18 gives 18 + 256 = 274, and descriptors with different
  // tags differ in their bytes.
  auto sid = [&](uint32_t rid) {
    const uint32_t at = uint32_t(d.size());
    const Bytes s = {1, 1, 0, 0, 0, 0, 0, 5, uint8_t(rid), tag, 0, 0};
    d.insert(d.end(), s.begin(), s.end());
    return at;
  };
  StoreU32At(d, 4, sid(18));
  StoreU32At(d, 8, sid(32));
  // The size is taken before the ACL is appended, so it is the offset at which the ACL will start.
  StoreU32At(d, 16, uint32_t(d.size()));
  const Bytes acl = {2, 0, 8, 0, 0, 0, 0, 0};
  d.insert(d.end(), acl.begin(), acl.end());
  return d;
}

// UTF-16 with the low byte first and no terminator: ":s" becomes 3A 00 73 00. The length of the
// header alone tells where the name ends.
Bytes StreamName(const std::u16string& name) {
  Bytes out;
  for (char16_t c : name) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

struct Service {
  std::string kind;
  Bytes header;
  std::string data;
};
struct File {
  std::u16string name;
  std::string data;
  uint32_t attributes = kEntAttrArchive;
  std::vector<Service> services;
};

class ServiceEntryTest : public ::testing::Test {
protected:
  // The file table is a copy of the default one with a single entry replaced, so all other file
  // calls stay real. The service entry state outlives a test, so it is reset here and again in the
  // destructor; otherwise privileges requested in one test would not be requested in the next.
  ServiceEntryTest() {
    gRecorder = &recorder;
    previousSecurity = SetSecurityOps(&kRecordingOps);
    fileOps = DefaultOsFileOps();
    fileOps.createAlways = CreateRecorded;
    previousFiles = SetOsFileOps(&fileOps);
    ResetServiceEntryState();
    fs::create_directory("dest");
  }
  // The installed tables lead to members of this object, so the previous ones go back before the
  // members are destroyed.
  ~ServiceEntryTest() override {
    SetSecurityOps(previousSecurity);
    SetOsFileOps(previousFiles);
    gRecorder = nullptr;
    ResetServiceEntryState();
  }

  // Service entries carry no file name of their own; they belong to the file written just before
  // them, so the order here is what ties them together. A failed ASSERT leaves only this helper,
  // and the test itself goes on.
  void write(const std::vector<File>& files, const std::string& password = "",
             bool compress = false, bool solid = false) {
    WriterSettings s;
    s.archive = box.root / "t.qor";
    s.password = password;
    s.solid = solid;
    LzEncoder lz(3);
    ArchiveWriter w(s, compress ? &lz : nullptr);
    ASSERT_TRUE(w.begin());
    for (const File& f : files) {
      EntryInfo e;
      e.name = f.name;
      e.size = f.data.size();
      e.attributes = f.attributes;
      e.modified = LocalTime{2021, 3, 4, 5, 6, 8, 0};
      MemorySource source(f.data.data(), f.data.size());
      ASSERT_TRUE(w.addEntry(e, &source)) << w.error();
      for (const Service& sv : f.services)
        ASSERT_TRUE(w.addServiceEntry(sv.kind, sv.header, ToBytes(sv.data))) << w.error();
    }
    ASSERT_TRUE(w.finish()) << w.error();
  }
  // Flips a byte of the archive inside the first occurrence of `text`.
  void damage(const std::string& text) {
    // The text must appear in the archive as plain bytes, so this works only on entries that are
    // neither compressed nor encrypted. Flipping one bit ("payload" becomes "Payload") keeps the
    // length, so every offset in the archive still holds and only the data differ.
    std::string bytes = ReadText(box.root / "t.qor");
    const size_t at = bytes.find(text);
    ASSERT_NE(at, std::string::npos);
    std::string copy = bytes;
    copy[at] ^= 0x20;
    std::ofstream(box.root / "t.qor", std::ios::binary) << copy;
  }
  int extract(const char* password = "") {
    ExtractSettings settings;
    settings.fileMasks.add("*");
    settings.addArchiveName((box.root / "t.qor").c_str());
    settings.restoreSecurity = restoreSecurity;
    settings.setDestinationRoot("dest");
    std::snprintf(settings.password, sizeof settings.password, "%s", password);
    // Only the created names start afresh with each run. Security calls add up, so tests that
    // extract more than once clear them themselves.
    recorder.created.clear();
    return RunExtraction(settings);
  }
  // The names created other than the files themselves: the streams.
  std::vector<std::string> streamsCreated() const {
    // A colon is enough to tell a stream, because the destination is a relative path without a
    // drive letter.
    std::vector<std::string> out;
    for (const auto& n : recorder.created)
      if (n.find(':') != std::string::npos) out.push_back(n);
    return out;
  }

  Sandbox box;
  Harness harness;
  Recorder recorder;
  bool restoreSecurity = true;
  OsFileOps fileOps;
  const SecurityOps* previousSecurity;
  const OsFileOps* previousFiles;
};

TEST_F(ServiceEntryTest, DispatchByExactName) {
  struct Case {
    std::string kind;
    bool restoreSecurity;
    size_t securityCalls, streams;
  };
  const Case cases[] = {
      {"ACL", true, 1, 0}, {"ACL", false, 0, 0}, {"acl", true, 0, 0}, {"STM", true, 0, 1},
      {"STM", false, 0, 1}, {"stm", true, 0, 0}, {"ACLX", true, 0, 0}, {"CMT", true, 0, 0},
  };
  // Names are compared whole and with case: "acl" and "ACLX" do nothing and still end with 0.
  // Turning restoreSecurity off stops descriptors but not streams.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + (c.restoreSecurity ? " restoring" : " not restoring"));
    const bool acl = c.kind == "ACL" || c.kind == "acl";
    const Bytes d = Descriptor(1);
    // A descriptor is the entry's data; a stream's name is in its header.
    write({{u"f.txt", "data", kEntAttrArchive,
            {{c.kind, acl ? Bytes{} : StreamName(u":s"),
              acl ? std::string(d.begin(), d.end()) : "stream"}}}});
    recorder.calls.clear();
    restoreSecurity = c.restoreSecurity;
    EXPECT_EQ(extract(), 0);
    EXPECT_EQ(recorder.calls.size(), c.securityCalls);
    EXPECT_EQ(streamsCreated().size(), c.streams);
    if (c.securityCalls) {
      EXPECT_EQ(recorder.calls[0].name, "dest\\f.txt");
      EXPECT_EQ(recorder.calls[0].descriptor, Descriptor(1));
    }
    // The host treats the colon as an ordinary character, so the stream can be read back as a
    // second file beside its base.
    if (c.streams) EXPECT_EQ(ReadText("dest/f.txt:s"), "stream");
    EXPECT_EQ(ReadText("dest/f.txt"), "data");
    fs::remove_all("dest");
    fs::create_directory("dest");
  }
}

// Service entries between the files of a solid archive are not part of its stream: the files
// after them go on from the file before, however the service data were packed.
TEST_F(ServiceEntryTest, SolidStreamGoesOnPastServiceEntries) {
  // Every file repeats the same line, so packed data can refer back to the file before. If a
  // service entry disturbed the shared window, b.txt or c.txt would come out wrong. Two of the
  // three files have a descriptor, hence two calls.
  const Bytes d = Descriptor(3);
  const std::string text = "line of text that the next file repeats, line of text\n";
  write({{u"a.txt", text + "first", kEntAttrArchive,
          {{"ACL", Bytes{}, std::string(d.begin(), d.end())}, {"STM", StreamName(u":s"), text + "stream"}}},
         {u"b.txt", text + "second", kEntAttrArchive, {{"ACL", Bytes{}, std::string(d.begin(), d.end())}}},
         {u"c.txt", text + "third"}},
        "", true, true);
  EXPECT_EQ(extract(), 0);
  EXPECT_EQ(ReadText("dest/a.txt"), text + "first");
  EXPECT_EQ(ReadText("dest/b.txt"), text + "second");
  EXPECT_EQ(ReadText("dest/c.txt"), text + "third");
  EXPECT_EQ(ReadText("dest/a.txt:s"), text + "stream");
  EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST_F(ServiceEntryTest, StreamNameRules) {
  struct Case {
    std::u16string name;
    std::string created;  // "" when nothing is written
    int code;
    bool noted;
  };
  // Three outcomes: names that are written, names passed over in silence (no leading colon, or a
  // path separator inside), and names that cost a warning and one line (another stream type, more
  // parts, an empty name, an embedded null). The last case gives its length of 4, since the string
  // would otherwise end at the null.
  const Case cases[] = {
      {u":s", "dest\\f.txt:s", 0, false},
      {u":s:$DATA", "dest\\f.txt:s:$DATA", 0, false},
      {u":s:$data", "dest\\f.txt:s:$data", 0, false},
      {u":\u00e9t\u00e9", "dest\\f.txt:\xc3\xa9t\xc3\xa9", 0, false},
      {u"s", "", 0, false},
      {u"", "", 0, false},
      {u":a\\b", "", 0, false},
      {u":a/b", "", 0, false},
      {u":x:$INDEX_ALLOCATION", "", kExitWarning, true},
      {u":x:$BITMAP", "", kExitWarning, true},
      {u":x:$DATA:more", "", kExitWarning, true},
      {u"::$DATA", "", kExitWarning, true},
      {u":", "", kExitWarning, true},
      {std::u16string(u":a\0b", 4), "", kExitWarning, true},
  };
  for (const Case& c : cases) {
    char shown[200];
    WideToUtf8(reinterpret_cast<const WideChar*>(c.name.c_str()), shown, sizeof shown);
    SCOPED_TRACE(shown);
    write({{u"f.txt", "data", kEntAttrArchive, {{"STM", StreamName(c.name), "content"}}}});
    // The log keeps growing over the cases, so each one is judged by the difference.
    const int errorsBefore = harness.log.errorLines();
    EXPECT_EQ(extract(), c.code);
    const std::vector<std::string> streams = streamsCreated();
    if (c.created.empty()) {
      EXPECT_TRUE(streams.empty());
    } else {
      ASSERT_EQ(streams.size(), 1u);
      EXPECT_EQ(streams[0], c.created);
    }
    EXPECT_EQ(harness.log.errorLines() - errorsBefore, c.noted ? 1 : 0);
    fs::remove_all("dest");
    fs::create_directory("dest");
    // The exit status is global; it is cleared so that a warning from this case cannot show up in
    // the next.
    gExitStatus.Reset();
  }
  EXPECT_TRUE(harness.log.contains("Not a data stream, skipped: dest\\f.txt:x:$INDEX_ALLOCATION"));
}

TEST_F(ServiceEntryTest, OneCharacterNameIsNotADrive) {
  write({{u"a", "data", kEntAttrArchive, {{"STM", StreamName(u":s"), "x"}}}});
  // Without a destination root the output name is the bare entry name.
  ExtractSettings settings;
  settings.fileMasks.add("*");
  settings.addArchiveName((box.root / "t.qor").c_str());
  // The archive is given by its path from the sandbox root, so it is still found after the change
  // of folder. Without the ".\" in front, "a:s" would mean the file s on drive a.
  fs::current_path("dest");
  EXPECT_EQ(RunExtraction(settings), 0);
  EXPECT_EQ(streamsCreated(), (std::vector<std::string>{".\\a:s"}));
  EXPECT_EQ(ReadText("a:s"), "x");
}

TEST_F(ServiceEntryTest, StreamPathLengthLimit) {
  // "dest\f.txt" is 10 units. With the stream name, 1026 or more end with status 3 and no
  // message; shorter paths go to the file layer, which refuses names of 1024 units or more
  // itself. The host cannot hold components that long, so the stream's creation is only
  // recorded and refused here.
  struct Case {
    size_t nameUnits;
    int code;
    size_t asked;
    int errorLines;
  };
  // With the 10 units of the base path these make 1023, 1025, 1026 and 1210. The first reaches the
  // creation call and is refused there, the second is stopped by the file layer with one line, and
  // the last two end silently.
  const Case cases[] = {{1013, kExitCreate, 1, 1},
                        {1015, kExitCreate, 0, 1},
                        {1016, kExitCrc, 0, 0},
                        {1200, kExitCrc, 0, 0}};
  // The constructor has already installed fileOps, and the test relies on this later change taking
  // effect through it. A lambda that converts to a function pointer cannot capture, so it uses
  // gRecorder.
  fileOps.createAlways = [](const char* n, const WideChar* w) -> OsHandle {
    if (std::string(n).find(':') == std::string::npos) return DefaultOsFileOps().createAlways(n, w);
    gRecorder->created.push_back("stream");
    return kInvalidOsHandle;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameUnits);
    const std::u16string name = u":" + std::u16string(c.nameUnits - 1, u'n');
    write({{u"f.txt", "data", kEntAttrArchive, {{"STM", StreamName(name), "x"}}}});
    const int errorsBefore = harness.log.errorLines();
    EXPECT_EQ(extract(), c.code);
    size_t asked = 0;
    for (const auto& n : recorder.created) asked += n == "stream";
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(harness.log.errorLines() - errorsBefore, c.errorLines);
    EXPECT_EQ(ReadText("dest/f.txt"), "data");
    fs::remove_all("dest");
    fs::create_directory("dest");
    gExitStatus.Reset();
  }
}

TEST_F(ServiceEntryTest, ReadOnlyBaseKeepsItsAttributeAndTime) {
  // The stream comes after its base file in the archive, so writing it must neither fail on the
  // read-only attribute nor leave it or the time changed. The expected year and second are those
  // set in write().
  write({{u"f.txt", "data", kEntAttrArchive | kAttrReadOnly, {{"STM", StreamName(u":s"), "x"}}}});
  EXPECT_EQ(extract(), 0);
  EXPECT_EQ(ReadText("dest/f.txt:s"), "x");
  FoundFile found;
  ASSERT_TRUE(FindSingle("dest/f.txt", nullptr, found));
  EXPECT_TRUE(found.attributes & kAttrReadOnly);
  EXPECT_EQ(found.modificationTime.year, 2021);
  EXPECT_EQ(found.modificationTime.second, 8);
}

TEST_F(ServiceEntryTest, DamagedDataIsNotApplied) {
  const Bytes d = Descriptor(7);
  // The trailer lies behind the descriptor, where none of its offsets point. It gives damage() a
  // plain text to find, so the descriptor itself stays well formed and only the checksum can
  // reject it.
  write({{u"f.txt", "data", kEntAttrArchive,
          {{"STM", StreamName(u":s"), "stream content"},
           {"ACL", Bytes{}, std::string(d.begin(), d.end()) + "trailer"}}}});
  damage("stream content");
  damage("trailer");
  EXPECT_EQ(extract(), kExitCrc);
  EXPECT_TRUE(recorder.calls.empty());
  // The stream was created, failed its check and is gone again.
  EXPECT_EQ(streamsCreated().size(), 1u);
  EXPECT_FALSE(fs::exists("dest/f.txt:s"));
  EXPECT_EQ(ReadText("dest/f.txt"), "data");
  EXPECT_EQ(harness.log.errorLines(), 0);
}

// The failed check of bad.txt also drops the descriptor and the stream that follow it. The rule
// applies per file: good.txt, later in the same archive, still gets its descriptor.
TEST_F(ServiceEntryTest, OnlyAfterAnExtractedFile) {
  const Bytes d = Descriptor(2);
  const std::string acl(d.begin(), d.end());
  write({{u"bad.txt", "payload", kEntAttrArchive, {{"ACL", Bytes{}, acl}, {"STM", StreamName(u":s"), "x"}}},
         {u"good.txt", "ok", kEntAttrArchive, {{"ACL", Bytes{}, acl}}}});
  damage("payload");
  EXPECT_EQ(extract(), kExitCrc);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].name, "dest\\good.txt");
  EXPECT_TRUE(streamsCreated().empty());
}

TEST_F(ServiceEntryTest, EncryptedServiceDataOpensWithTheTypedPassword) {
  const Bytes d = Descriptor(3);
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    write({{u"f.txt", "secret file", kEntAttrArchive,
            {{"STM", StreamName(u":s"), std::string(300, 'q') + "stream"},
             {"ACL", Bytes{}, std::string(d.begin(), d.end())}}}},
          "pw", compress);
    // One typed answer is queued for three encrypted entries: the password given for the file has
    // to open its stream and descriptor too.
    harness.hooks.passwords = {"pw"};
    recorder.calls.clear();
    EXPECT_EQ(extract(), 0);
    EXPECT_EQ(ReadText("dest/f.txt"), "secret file");
    EXPECT_EQ(ReadText("dest/f.txt:s"), std::string(300, 'q') + "stream");
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].descriptor, d);
    // The run keeps the typed password. Clearing it makes the second round start without one, as
    // the first did.
    gRun.password[0] = 0;
    fs::remove_all("dest");
    fs::create_directory("dest");
  }
}

TEST_F(ServiceEntryTest, SecurityInformationAndPrivilegesOncePerProcess) {
  const Bytes d = Descriptor(4);
  const std::string acl(d.begin(), d.end());
  for (bool granted : {false, true}) {
    SCOPED_TRACE(granted);
    // Privileges are requested once until this reset, so without it the second round would record
    // no requests and keep the first round's outcome.
    ResetServiceEntryState();
    recorder.privilegeGranted = granted;
    recorder.privileges.clear();
    recorder.calls.clear();
    write({{u"a.txt", "1", kEntAttrArchive, {{"ACL", Bytes{}, acl}}},
           {u"b.txt", "2", kEntAttrArchive, {{"ACL", Bytes{}, acl}}}});
    EXPECT_EQ(extract(), 0);
    ASSERT_EQ(recorder.calls.size(), 2u);
    // 7 is owner, group and DACL (1 + 2 + 4); the granted privilege adds the SACL bit, 8, which
    // gives 15.
    EXPECT_EQ(recorder.calls[0].information, granted ? 15u : 7u);
    EXPECT_EQ(recorder.calls[1].information, granted ? 15u : 7u);
    // Two files, yet each privilege is requested once and in this order, also when the request was
    // refused.
    EXPECT_EQ(recorder.privileges,
              (std::vector<std::string>{"SeSecurityPrivilege", "SeRestorePrivilege"}));
    fs::remove_all("dest");
    fs::create_directory("dest");
  }
}

TEST_F(ServiceEntryTest, RefusedOrMalformedDescriptorWarnsWithoutALine) {
  Bytes outside = Descriptor(5);
  StoreU32At(outside, 8, 4000);  // the group lies past the end
  Bytes shortAcl = Descriptor(5);
  // The ACL starts at 44 of 52 bytes and its size field at 46, which is size() - 6. It now claims
  // 64 bytes where 8 remain.
  shortAcl[shortAcl.size() - 6] = 64;  // the DACL claims more bytes than there are
  struct Case {
    Bytes descriptor;
    bool setSucceeds;
    size_t calls;
  };
  // Only the first descriptor reaches the system call, which refuses it. The others are turned
  // down before any call: a group offset or an ACL size beyond the end, four bytes that stop
  // before the offsets, and no data at all.
  const Case cases[] = {{Descriptor(5), false, 1}, {outside, true, 0}, {shortAcl, true, 0},
                        {Bytes{1, 0, 0, 0x80}, true, 0}, {Bytes{}, true, 0}};
  for (const Case& c : cases) {
    recorder.setSucceeds = c.setSucceeds;
    recorder.calls.clear();
    write({{u"f.txt", "1", kEntAttrArchive,
            {{"ACL", Bytes{}, std::string(c.descriptor.begin(), c.descriptor.end())}}},
           {u"g.txt", "2", kEntAttrArchive, {}}});
    EXPECT_EQ(extract(), kExitWarning);
    EXPECT_EQ(recorder.calls.size(), c.calls);
    // The warning does not stop the run; the next file is still extracted.
    EXPECT_EQ(ReadText("dest/g.txt"), "2");
    EXPECT_EQ(harness.log.errorLines(), 0);
    gExitStatus.Reset();
    fs::remove_all("dest");
    fs::create_directory("dest");
  }
}

TEST_F(ServiceEntryTest, SkippedSilentlyWithoutTheSystem) {
  SetSecurityOps(nullptr);  // the host's own answer: no such system
  const Bytes d = Descriptor(6);
  write({{u"f.txt", "data", kEntAttrArchive,
          {{"ACL", Bytes{}, std::string(d.begin(), d.end())}, {"STM", StreamName(u":s"), "x"},
           {"STM", StreamName(u":t"), "y"}}}});
  EXPECT_EQ(extract(), 0);
  EXPECT_TRUE(streamsCreated().empty());
  // One descriptor and two streams: without the system, streams are skipped as well, and they are
  // counted instead of reported.
  EXPECT_EQ(SkippedServiceEntries(), 3);
  EXPECT_EQ(harness.log.errorLines(), 0);
  EXPECT_EQ(Sandbox::Files("dest"), (std::vector<std::string>{"f.txt"}));
}

}  // namespace
