#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "report/Texts.h"
#include "shell/MessageTable.h"

namespace {

namespace fs = std::filesystem;

const std::string kArchiveMarker("Qor!\x1a\x07\x00", 7);

std::string Key(const std::string& text, const char* prefix, char kind) {
  char key[9];
  MessageKey(text.c_str(), prefix, kind, key);
  return key;
}

std::string T(const std::string& text, const char* prefix = nullptr, char kind = kKindString,
              int capacity = kDialogTextSize) {
  std::string out(size_t(capacity) + 16, '\x5a');
  Translate(text.c_str(), out.data(), capacity, prefix, kind);
  for (size_t i = size_t(capacity); i < out.size(); i++) EXPECT_EQ(out[i], '\x5a') << "overrun";
  return out.c_str();
}

class MessageTableTest : public ::testing::Test {
 protected:
  fs::path file_;
  void SetUp() override {
    file_ = fs::temp_directory_path() /
            ("qor-msg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".exe");
  }
  void TearDown() override {
    ClearMessageTable();
    fs::remove(file_);
  }
  // A module image: `before` bytes of code, the bytes given, then an archive.
  void Load(const std::string& bytes, size_t before = 3000) {
    std::string image(before, '\x90');
    image += bytes;
    image += kArchiveMarker + std::string(500, '\x01');
    std::ofstream(file_, std::ios::binary).write(image.data(), std::streamsize(image.size()));
    LoadMessageTable(file_.c_str(), nullptr);
  }
  static std::string Block(const std::string& entries) { return "***messages***\r\n" + entries; }
};

TEST(MessageKey, IsTheCrcOfKindPrefixAndText) {
  EXPECT_EQ(Key("Close", nullptr, kKindString), "28968711");
  EXPECT_EQ(Key("", "STARTDLG", kKindDialog), "3478d231");
  EXPECT_EQ(Key("LTR", nullptr, kKindDialog), "2c263b59");
  // The prefix is part of the key, the kind too.
  EXPECT_NE(Key("OK", "GETPASSWORD1", kKindDialog), Key("OK", "RENAMEDLG", kKindDialog));
  EXPECT_NE(Key("OK", nullptr, kKindDialog), Key("OK", nullptr, kKindString));
}

TEST_F(MessageTableTest, WithoutABlockEverythingStaysEnglish) {
  Load("no block here");
  EXPECT_EQ(T("Close"), "Close");
  EXPECT_STREQ(LoadText(kTextClose), "Close");
  EXPECT_FALSE(MessageTableRtl());
  int x = 0, y = 0;
  DialogSizeFactors("STARTDLG", &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
  // A file that cannot be opened.
  LoadMessageTable((file_.string() + ".missing").c_str(), nullptr);
  EXPECT_STREQ(LoadText(kTextClose), "Close");
}

TEST_F(MessageTableTest, EntriesTranslateLoadTextAndDialogTexts) {
  Load(Block("; a comment line\r\n"
             "28968711=\"Schlie\xC3\x9F" "en\"\r\n"
             "\r\n\n" +
             Key("Install", "STARTDLG", kKindDialog) + "=\"Installieren\"\n" +
             Key("Extracting %s", nullptr, kKindString) + "=\"Entpacke %s\"\r"));
  EXPECT_STREQ(LoadText(kTextClose), "Schlie\xC3\x9F" "en");
  EXPECT_STREQ(LoadText(kTextExtracting), "Entpacke %s");
  EXPECT_STREQ(LoadText(kTextError), "Error");
  EXPECT_EQ(T("Install", "STARTDLG", kKindDialog), "Installieren");
  // Another template or kind has another key.
  EXPECT_EQ(T("Install", "LICENSEDLG", kKindDialog), "Install");
  EXPECT_EQ(T("Install"), "Install");
  // In place.
  char text[kDialogTextSize] = "Install";
  Translate(text, text, sizeof text, "STARTDLG", kKindDialog);
  EXPECT_STREQ(text, "Installieren");
}

// A translation that reads other arguments than the English text would make the formatter read
// what no caller passed; the English text is shown instead. Others of the block still count.
TEST_F(MessageTableTest, TranslationsThatReadOtherArgumentsStayEnglish) {
  const std::string extracting = Key("Extracting %s", nullptr, kKindString);
  for (const std::string bad : {"%s%s%s%s%s%s%s%s%s%s", "Entpacke %d", "Entpacke", "%*s"}) {
    Load(Block(extracting + "=\"" + bad + "\"\r\n28968711=\"Zu\"\r\n"));
    EXPECT_STREQ(LoadText(kTextExtracting), "Extracting %s") << bad;
    EXPECT_STREQ(LoadText(kTextClose), "Zu") << bad;
  }
  Load(Block(extracting + "=\"%-12s wird entpackt (100%%)\"\r\n"));
  EXPECT_STREQ(LoadText(kTextExtracting), "%-12s wird entpackt (100%%)");
}

TEST_F(MessageTableTest, EntryShapes) {
  struct Case {
    std::string line;   // after the key of "Close"
    std::string shown;  // what "Close" becomes
  } cases[] = {
      {"=\"a \"quoted\" word\"", "a \"quoted\" word"},  // runs to the last quote of the line
      {"=\"no end", "no end"},                          // to the end of the line
      {"=\"\"", ""},
      {"=\"tab\\there\"", "tab\there"},
      {"=\"one\\ntwo\\r\\\\ \\\" \\x\"", "one\ntwo\r\\ \" \\x"},
      {"=\"x\" trailing", "x"},
      {"= \"space\"", "Close"},   // not "=" directly followed by a quote
      {"\"missing =\"", "Close"},
      {"1=\"nine digits\"", "Close"},
  };
  for (const Case& c : cases) {
    Load(Block("28968711" + c.line + "\r\n"));
    EXPECT_EQ(T("Close"), c.shown) << c.line;
  }
  // Keys of the wrong length or case.
  for (const std::string key : {"2896871", "28968711a", "2896871 ", "2896871g", "X28968711"}) {
    Load(Block(key + "=\"wrong\"\r\n"));
    EXPECT_EQ(T("Close"), "Close") << key;
  }
  Load(Block(Key("Error", nullptr, kKindString) + "=\"Fehler\"\r\n").substr(0) + "28968711=\"E\"");
  EXPECT_EQ(T("Close"), "E");  // the last line needs no line end
}

TEST_F(MessageTableTest, AnEscapeAtTheVeryEndStaysABackslash) {
  // The block ends where the archive begins, so the last backslash has nothing after it.
  Load(Block("28968711=\"x\\"));
  EXPECT_EQ(T("Close"), "x\\");
  Load(Block("28968711=\"x\\\\"));
  EXPECT_EQ(T("Close"), "x\\");
}

TEST_F(MessageTableTest, LongTranslationsAreCutToTheBuffer) {
  const std::string longText(5000, 'L');
  Load(Block("28968711=\"" + longText + "\"\r\n" + Key("OK", "X", kKindDialog) + "=\"" + longText + "\"\n"));
  EXPECT_EQ(std::string(LoadText(kTextClose)), longText.substr(0, kTranslatedTextSize - 1));
  EXPECT_EQ(T("OK", "X", kKindDialog), longText.substr(0, kDialogTextSize - 1));
  EXPECT_EQ(T("Close", nullptr, kKindString, 8), "LLLLLLL");
  EXPECT_EQ(T("Close", nullptr, kKindString, 1), "");
  // The English text is cut the same way.
  EXPECT_EQ(T("Untranslated", nullptr, kKindString, 4), "Unt");
}

TEST_F(MessageTableTest, TheSearchStopsAtTheArchive) {
  // A marker behind the archive marker belongs to the archive's data.
  std::string image = kArchiveMarker + Block("28968711=\"late\"\r\n");
  Load(image);
  EXPECT_EQ(T("Close"), "Close");
  // Only the first six bytes of the archive marker count.
  Load(std::string("Qor!\x1a\x07", 6) + Block("28968711=\"after\"\r\n"));
  EXPECT_EQ(T("Close"), "Close");
  Load(std::string("Qor!\x1a\x08", 6) + Block("28968711=\"found\"\r\n"));
  EXPECT_EQ(T("Close"), "found");
}

TEST_F(MessageTableTest, MarkersAcrossSearchBlocksAndBeyondTheSearch) {
  for (size_t before : {8192 - 7, 8192 - 16, 8192 - 17, 8176 * 2 - 5}) {
    Load(Block("28968711=\"across\"\r\n"), before);
    EXPECT_EQ(T("Close"), "across") << before;
  }
  // 64 blocks that overlap by 16 bytes are searched.
  Load(Block("28968711=\"far\"\r\n"), 64 * 8176 - 200);
  EXPECT_EQ(T("Close"), "far");
  Load(Block("28968711=\"too far\"\r\n"), 64 * 8176 + 100);
  EXPECT_EQ(T("Close"), "Close");
  // A file too short for a search block.
  std::ofstream(file_, std::ios::binary) << "***messages***\n";
  LoadMessageTable(file_.c_str(), nullptr);
  EXPECT_EQ(T("Close"), "Close");
}

TEST_F(MessageTableTest, AtMost64KiBFromTheMarkerAreRead) {
  const std::string entry = "28968711=\"last\"\r\n";
  std::string block = Block("");
  const std::string filler = "; " + std::string(97, '.') + "\r\n";
  while (block.size() + filler.size() + entry.size() + 2 <= kMessageBlockLimit) block += filler;
  block += std::string(kMessageBlockLimit - block.size() - entry.size() - 2, ';') + "\r\n";
  block += entry;
  ASSERT_EQ(block.size(), kMessageBlockLimit);
  Load(block);
  EXPECT_EQ(T("Close"), "last");

  // Bytes more and the entry's line end, then its closing quote fall outside: the text runs
  // to the limit.
  const std::string marker = Block("");
  for (const auto& [extra, shown] : {std::pair{2, "last"}, {3, "last"}, {4, "las"}}) {
    Load(marker + std::string(size_t(extra), ';') + block.substr(marker.size()));
    EXPECT_EQ(T("Close"), shown) << extra;
  }
  // Entries wholly behind the limit are not seen.
  Load(Block("") + std::string(kMessageBlockLimit, ';') + "\r\n" + entry);
  EXPECT_EQ(T("Close"), "Close");
  // A line that has no end before the archive and none within the limit.
  Load(Block("28968711=\"open\"" + std::string(2 * kMessageBlockLimit, 'z')));
  EXPECT_EQ(T("Close"), "open");
  Load(Block("28968711=\"open" + std::string(2 * kMessageBlockLimit, 'z')));
  EXPECT_EQ(T("Close"), "open" + std::string(kDialogTextSize - 5, 'z'));
}

TEST_F(MessageTableTest, LayoutDirectionAndSizeFactors) {
  Load(Block("2c263b59=\"RTL\"\r\n3478d231=\"120*110\"\r\n"));
  EXPECT_TRUE(MessageTableRtl());
  int x = 0, y = 0;
  DialogSizeFactors("STARTDLG", &x, &y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 110);

  struct Case {
    const char* factors;
    int x, y;
  } cases[] = {{"150", 100, 100}, {"90*", 90, 0}, {"*80", 0, 80}, {"130x*125y", 130, 125},
               {"99999999999*1", 999999, 1}};
  for (const Case& c : cases) {
    Load(Block(Key("", "RENAMEDLG", kKindDialog) + "=\"" + c.factors + "\"\r\n"));
    DialogSizeFactors("RENAMEDLG", &x, &y);
    EXPECT_EQ(x, c.x) << c.factors;
    EXPECT_EQ(y, c.y) << c.factors;
    EXPECT_FALSE(MessageTableRtl());
  }
  for (const char* direction : {"rtl", "RTL ", "LTR"}) {
    Load(Block(std::string("2c263b59=\"") + direction + "\"\r\n"));
    EXPECT_FALSE(MessageTableRtl()) << direction;
  }
}

TEST_F(MessageTableTest, LoadTextRotatesEightBuffers) {
  Load(Block("28968711=\"Schliessen\"\r\n"));
  const char* first = LoadText(kTextClose);
  for (int i = 0; i < 7; i++) LoadText(kTextError);
  EXPECT_STREQ(first, "Schliessen");
  LoadText(kTextError);
  EXPECT_STREQ(first, "Error");
  // Ids without a text give an empty one, translated or not.
  EXPECT_STREQ(LoadText(122), "");
  ClearMessageTable();
  EXPECT_STREQ(LoadText(kTextClose), "Close");
}

}  // namespace
