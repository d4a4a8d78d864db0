/*
 * Checks the text side of paths: splitting names, cleaning them, comparing them and matching them
 * against masks. Most tests are tables with one row per rule, and several run each row through the
 * narrow and the wide version, which must agree. The functions work on strings without needing the
 * files to exist. The lead-byte table is global state, so the test that changes it puts it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Charset.h"
#include "platform/Paths.h"

namespace {

// Widens byte by byte, which is right for ASCII text and not for UTF-8.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A colon separates as well as both slashes, so "C:readme.txt" has the name "readme.txt". A path
// ending in a separator has an empty name, not a null one.
TEST(NamePart, Table) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:readme.txt", "readme.txt"}, {"a/b\\c", "c"}, {"", ""},       {"dir\\", ""},
      {"plain", "plain"},             {"C:\\x\\y", "y"}, {"\\\\srv\\s", "s"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(NamePartOf(c.path), c.name) << c.path;
    const std::u16string w = Wide(c.path);
    EXPECT_EQ(std::u16string(NamePartOf(w.c_str())), Wide(c.name)) << c.path;
  }
}

// In double-byte character sets a backslash can be the second half of a character. With 0x81 as a
// lead byte, the one after it belongs to the name, so a scan has to step by characters.
TEST(NamePart, DoubleByteTrailBackslashIsNotASeparator) {
  // The table is shared by the whole program; it is saved here and restored at the end.
  const LeadByteTable saved = LeadBytes();
  LeadBytes().isLead[0x81] = 1;
  LeadBytes().multiByte = 1;
  const char path[] = "dir\\ab\x81\\cd";
  EXPECT_STREQ(NamePartOf(path), "ab\x81\\cd");
  const char tail[] = "x\x81\\";
  // The last character takes two bytes, so the result points to its lead byte and not to the final
  // backslash.
  EXPECT_EQ(LastCharOf(tail), tail + 1);
  char file[] = "\x81\\.txt";
  EXPECT_EQ(ExtensionOf(file), file + 2);
  LeadBytes() = saved;
}

// The copied folder part keeps its separator, while cutting drops it: "dir\name" gives "dir\" and
// "dir". At a root it stays, since "C:" and "C:\" mean different folders.
TEST(FolderParts, CopyAndCut) {
  struct Case {
    const char* path;
    const char* folder;
    const char* cut;
  } cases[] = {
      {"dir\\name", "dir\\", "dir"},   {"C:\\name", "C:\\", "C:\\"}, {"C:name", "C:", "C:"},
      {"\\name", "\\", "\\"},         {"name", "", ""},             {"a/b/c", "a/b/", "a/b"},
  };
  for (const Case& c : cases) {
    char out[kNameBufferSize];
    CopyFolderPart(c.path, out);
    EXPECT_STREQ(out, c.folder) << c.path;
    char cut[kNameBufferSize];
    std::strcpy(cut, c.path);
    CutNamePart(cut);
    EXPECT_STREQ(cut, c.cut) << c.path;
  }
}

// The dot in "a.b\c" belongs to the folder, so there is no extension. ExtensionIs takes the
// extension without its dot and ignores case, but needs a dot in the name.
TEST(Extension, FoundInTheNamePartOnly) {
  EXPECT_STREQ(ExtensionOf("a.b\\c.txt"), ".txt");
  EXPECT_EQ(ExtensionOf("a.b\\c"), nullptr);
  EXPECT_TRUE(ExtensionIs("x\\VOL.Exe", "exe"));
  EXPECT_FALSE(ExtensionIs("exe", "exe"));
}

// Every name an archive may carry must end up relative and inside the destination.
TEST(StripUnsafePathPrefix, HostileNames) {
  // Everything up to the last unsafe part is dropped and the rest kept as it stands: "a\..\..\x"
  // loses its climb and becomes "x". Dots inside a name, as in "file..txt", are no climb. A
  // doubled backslash takes server and share with it, while doubled forward slashes just lose the
  // slashes.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"..\\..\\x", "x"},
      {"C:\\x", "x"},
      {"\\\\srv\\share\\x", "x"},
      {"a\\..\\..\\x", "x"},
      {"./x", "x"},
      {"\\x", "x"},
      {"..", ""},
      {"a\\..", "a\\.."},
      {"..x", "..x"},
      {".abc", ".abc"},
      {"/etc/passwd", "etc/passwd"},
      {"a/../../x", "x"},
      {"a\\../..\\x", "x"},
      {"C:..\\x", "x"},
      {"C:x", "x"},
      {"C:\\C:\\..\\x", "x"},
      {"\\\\?\\C:\\x", "x"},
      {"//srv/share/x", "srv/share/x"},
      {"\\/\\./..\\x", "x"},
      {"a\\b\\..\\..\\..", ""},
      {"x\\..\\..", ""},
      {"...\\x", "x"},
      {".. \\x", "x"},         // Windows trims the space and climbs
      {"a\\.. \\x", "x"},
      {"a\\... \\..\\x", "x"},
      {".. ", ""},
      {"a\\b.\\c", "a\\b.\\c"},
      {"dir\\file..txt", "dir\\file..txt"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(StripUnsafePathPrefix(c.in), c.out) << c.in;
    const std::u16string w = Wide(c.in);
    EXPECT_EQ(std::u16string(StripUnsafePathPrefix(w.c_str())), Wide(c.out)) << c.in;
    char copy[kNameBufferSize];
    std::strcpy(copy, c.in);
    // Source and destination may be the same buffer, so the copy must cope with overlap.
    EXPECT_STREQ(StripUnsafePathPrefix(copy, copy), c.out) << c.in;  // in place
  }
}

// The 3000 letters left after the prefix must exceed kNameBufferSize for this to test the cut; one
// byte goes to the terminator.
TEST(StripUnsafePathPrefix, ResultIsCutToTheNameBuffer) {
  std::string longName(3000, 'a');
  char out[kNameBufferSize];
  StripUnsafePathPrefix(("..\\" + longName).c_str(), out);
  EXPECT_EQ(std::strlen(out), static_cast<size_t>(kNameBufferSize - 1));
}

// The basic set replaces wildcards and a colon outside the drive position; the extended one adds
// quotes, angle brackets, the bar and control characters. Each becomes one underscore, so the
// length stays the same. An empty name cannot be created, yet there is nothing to replace.
TEST(CreatableNames, TestAndReplace) {
  struct Case {
    const char* in;
    bool creatable;
    const char* extended;
    const char* basic;
  } cases[] = {
      {"C:\\a:b", false, "C:\\a_b", "C:\\a_b"},
      {"a<b>|c", false, "a_b__c", "a<b>|c"},
      {"C:\\x", true, "C:\\x", "C:\\x"},
      {"", false, "", ""},
      {"a?b*c", false, "a_b_c", "a_b_c"},
      {"tab\there", false, "tab_here", "tab\there"},
      {"q\"uote", false, "q_uote", "q\"uote"},
      {"ok name.txt", true, "ok name.txt", "ok name.txt"},
      {"a:", true, "a:", "a:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCreatableName(c.in), c.creatable) << c.in;
    char ext[64], basic[64];
    std::strcpy(ext, c.in);
    std::strcpy(basic, c.in);
    ReplaceUncreatableChars(ext, true);
    ReplaceUncreatableChars(basic, false);
    EXPECT_STREQ(ext, c.extended) << c.in;
    EXPECT_STREQ(basic, c.basic) << c.in;
  }
}

// A network root needs both server and share, so "\\srv" has none. The separator after the share
// is included when present.
TEST(Roots, DriveAndNetwork) {
  struct Case {
    const char* path;
    const char* root;
  } cases[] = {
      {"\\\\srv\\share", "\\\\srv\\share"}, {"\\\\srv", ""},       {"d:\\x", "d:\\"},
      {"\\\\srv\\share\\x\\y", "\\\\srv\\share\\"}, {"rel\\x", ""}, {"1:\\x", ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that a path without a root clears the output.
    char out[kNameBufferSize] = "garbage";
    RootOfPath(c.path, out);
    EXPECT_STREQ(out, c.root) << c.path;
  }
  EXPECT_TRUE(StartsWithDriveLetter("z:"));
  EXPECT_FALSE(StartsWithDriveLetter("z"));
}

// Returns the number after the semicolon and cuts the suffix if asked to; 0 means there is none.
TEST(VersionSuffix, NarrowThenWide) {
  char name[32] = "file.txt;12";
  EXPECT_EQ(SplitVersionSuffix(name, nullptr, false), 12u);
  EXPECT_STREQ(name, "file.txt;12");
  EXPECT_EQ(SplitVersionSuffix(name, nullptr, true), 12u);
  EXPECT_STREQ(name, "file.txt");

  // The narrow suffix is no number, so the 7 comes from the wide name. Both names are cut all the
  // same.
  char narrow[32] = "a;x";
  std::u16string wideText = u"a;7";
  EXPECT_EQ(SplitVersionSuffix(narrow, wideText.data(), true), 7u);
  EXPECT_STREQ(narrow, "a");
  EXPECT_EQ(wideText.c_str()[1], 0);
  char none[8] = "plain";
  EXPECT_EQ(SplitVersionSuffix(none, nullptr, true), 0u);
}

// Without an output buffer the text is changed in place. With one the source is left alone, and a
// text that does not fit gives an empty result, not a shortened one: "a\b\c" needs 6 bytes, not 4.
TEST(Slashes, ForwardToBack) {
  char s[16] = "a/b/c";
  EXPECT_STREQ(ForwardToBackSlashes(s, nullptr, 0), "a\\b\\c");
  char out[4];
  EXPECT_STREQ(ForwardToBackSlashes(s, out, sizeof out), "");  // does not fit
  char big[16];
  char src[] = "x/y";
  EXPECT_STREQ(ForwardToBackSlashes(src, big, sizeof big), "x\\y");
  EXPECT_STREQ(src, "x/y");
}

// Letters are folded as UTF-8 characters, beyond ASCII too. The sign gives the order, and the
// bounded versions ignore what follows the limit.
TEST(Compare, CaseInsensitiveAndBounded) {
  EXPECT_EQ(CompareTextNoCase("ReadMe.TXT", "readme.txt"), 0);
  EXPECT_EQ(CompareTextNoCase("caf\xC3\xA9", "CAF\xC3\x89"), 0);
  EXPECT_EQ(CompareTextNoCase("\xD0\xB4\xCE\xB1", "\xD0\x94\xCE\x91"), 0);  // Cyrillic de, Greek alpha
  EXPECT_NE(CompareTextNoCase("\xC3\xA9", "\xC3\xA8"), 0);
  EXPECT_NE(CompareTextNoCase("a\xFF", "a\xFE"), 0);  // malformed bytes compare as themselves
  EXPECT_NE(CompareTextNoCase("a", "b"), 0);
  EXPECT_LT(CompareTextNoCase("a", "b"), 0);
  EXPECT_EQ(CompareTextNoCaseN("abcX", "ABCy", 3), 0);
  EXPECT_NE(CompareTextNoCaseN("ab", "abc", 3), 0);  // shorter string differs
  EXPECT_EQ(CompareNameText("A", "a", false), 0);
  EXPECT_NE(CompareNameText("A", "a", true), 0);
  EXPECT_EQ(CompareNameTextN("abX", "abY", 2, true), 0);
}

// The rules are those of DOS masks: "*." fits names without an extension, and "*.*" fits "abc"
// although it has no dot. In "a.b.txt" the star must reach past the first dot for "*.txt" to
// match.
TEST(Wildcards, Table) {
  struct Case {
    const char* mask;
    const char* name;
    bool caseSensitive;
    bool match;
  } cases[] = {
      {"*.txt", "A.TXT", false, true},  {"*.txt", "A.TXT", true, false}, {"*.txt", "a.b.txt", false, true},
      {"*.", "abc", false, true},       {"*.", "abc.", false, true},     {"*.", "a.b", false, false},
      {"*.*", "abc", false, true},      {"a?c", "ac", false, false},     {"a?c", "abc", false, true},
      {"*", "dir\\file", false, true},  {"abc.*", "abc", false, true},   {"abc.", "abc", false, true},
      {"*.doc", "a.docx", false, false}, {"*x*", "abc", false, false},   {"*b*", "abc", false, true},
      {"", "", false, true},            {"", "a", false, false},         {"?", "", false, false},
      {"*.t?t", "a.b.txt", false, true}, {"a*c", "abbbc", false, true},  {"a*c", "abbb", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.mask, c.name, c.caseSensitive), c.match) << c.mask << " vs " << c.name;
}

// A mask without wildcards also covers what lies below that folder, but stops at whole names, so
// "docs" does not take "docsx". A wildcard in the name part reaches into subfolders. Names
// starting with "__qor" in any case are refused even by "*".
TEST(Masks, Table) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"docs", "docs\\a.txt", true},
      {"docs", "docs", true},
      {"DOCS", "docs/a.txt", true},
      {"docs", "docsx\\a.txt", false},
      {"docs\\*.txt", "docs\\sub\\a.txt", true},
      {"docs\\a.txt", "other\\a.txt", false},
      {"docs\\a.txt", "docs\\a.txt", true},
      {"*", "__QOR_tmp", false},
      {"*", "dir\\__qor_x.txt", false},
      {"*", "anything\\at\\all.bin", true},
      {"*.txt", "a\\b.txt", true},
      {"d*\\*.txt", "docs\\a.txt", true},
      {"docs\\", "docs\\a.txt", true},
      {"docs\\*.txt", "other\\a.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskMatchesName(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

// When a wide name is given it alone decides: a plain one hides the star in the narrow name. Two
// null names hold no wildcards.
TEST(Wildcards, DetectedInTheWideNameFirst) {
  const std::u16string wild = u"a*";
  const std::u16string plain = u"a";
  EXPECT_TRUE(ContainsWildcards("a", wild.c_str()));
  EXPECT_FALSE(ContainsWildcards("a*", plain.c_str()));
  EXPECT_TRUE(ContainsWildcards("a?", nullptr));
  EXPECT_FALSE(ContainsWildcards(nullptr, nullptr));
  EXPECT_TRUE(IsPrintableAscii("plain ~"));
  EXPECT_FALSE(IsPrintableAscii("caf\xC3\xA9"));
}

// The folders need not exist, because ".." simply removes the name before it and stops at the
// root.
TEST(FullPath, ResolvesDotsTextually) {
  char out[kNameBufferSize];
  ExpandToFullPath("/a/b/../c/./d", out);
  EXPECT_STREQ(out, "/a/c/d");
  ExpandToFullPath("/..", out);
  EXPECT_STREQ(out, "/");
  char same[kNameBufferSize] = "rel";
  // A relative name is placed below the current folder, here with input and output in one buffer.
  ExpandToFullPath(same, same);
  EXPECT_EQ(same[0], '/');
  EXPECT_STREQ(NamePartOf(same), "rel");
}

}  // namespace
