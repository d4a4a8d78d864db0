// Translations as a translator makes them: qorpack writes the template, the edited file goes
// into an installer with --translation, and the module's reader finds the block there.
#include <gtest/gtest.h>

#include "TreeUtil.h"
#include "report/Texts.h"
#include "shell/MessageTable.h"

namespace {

const std::string kQorpack = QORPACK_BINARY;

RunResult Qorpack(const std::string& args) { return RunCommand(Quote(kQorpack) + " " + args); }

std::string Key(const std::string& text, const char* prefix, char kind) {
  char key[9];
  MessageKey(text.c_str(), prefix, kind, key);
  return key;
}

std::string Translated(const std::string& text, const char* prefix, char kind) {
  char out[kDialogTextSize];
  Translate(text.c_str(), out, sizeof out, prefix, kind);
  return out;
}

// Replaces the text of the entry for `key` in a template.
void SetEntry(std::string& file, const std::string& key, const std::string& text) {
  const size_t at = file.find("\n" + key + "=\"");
  ASSERT_NE(at, std::string::npos) << key;
  const size_t end = file.find('\r', at + 1);
  file.replace(at + 1, end - at - 1, key + "=\"" + text + "\"");
}

class TranslationCli : public ::testing::Test {
 protected:
  ScratchDir dir;
  void SetUp() override {
    WriteFile(dir / "src/readme.txt", "inside\n");
    WriteFile(dir / "module.exe", FakeModule(40002));
  }
  void TearDown() override { ClearMessageTable(); }
  RunResult Create(const std::string& translation, const std::string& extra = "") {
    WriteFile(dir / "tr.txt", translation);
    return Qorpack("c -q --sfx " + Quote(dir / "module.exe") + " --translation " + Quote(dir / "tr.txt") + " " +
                   extra + " " + Quote(dir / "setup.exe") + " -C " + Quote(dir / "src") + " .");
  }
};

TEST_F(TranslationCli, TheTemplateListsEveryTextWithItsKey) {
  const RunResult r = Qorpack("translation-template");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("***messages***\r\n", 0), 0u);
  for (int id = 100; id < kTextIdEnd; id++) {
    const std::string text = EnglishText(id);
    if (text.empty() || text.find_first_of("\n\t\"") != std::string::npos) continue;
    EXPECT_NE(r.out.find("; " + text + "\r\n" + Key(text, nullptr, 's') + "=\"" + text + "\"\r\n"),
              std::string::npos) << id;
  }
  // Texts with line breaks and quotes are written with the block's escapes.
  EXPECT_NE(r.out.find(Key(EnglishText(kTextErrorsEncountered), nullptr, 's') +
                       "=\"Errors encountered while performing the operation\\nLook at"),
            std::string::npos);
  EXPECT_NE(r.out.find(Key(EnglishText(kTextHeaderCorrupt), nullptr, 's') + "=\"The file \\\"%s\\\" header"),
            std::string::npos);
  EXPECT_NE(r.out.find(Key(EnglishText(kTextSwitches1), nullptr, 's') + "=\"-s, /s\\n    install"), std::string::npos);
  // Dialog texts from the module's templates, keyed by template; size factors; direction.
  EXPECT_NE(r.out.find(Key("Install", "STARTDLG", '$') + "=\"Install\""), std::string::npos);
  EXPECT_NE(r.out.find(Key("Decline", "LICENSEDLG", '$') + "=\"Decline\""), std::string::npos);
  EXPECT_NE(r.out.find(Key("Yes to &All", "REPLACEFILEDLG", '$') + "=\"Yes to &All\""), std::string::npos);
  EXPECT_NE(r.out.find("press \\\"OK\\\" to try again"), std::string::npos);
  EXPECT_NE(r.out.find("3478d231=\"100*100\""), std::string::npos);
  EXPECT_NE(r.out.find("2c263b59=\"LTR\""), std::string::npos);
  // Empty control texts have no entry: their key would be the size factors'.
  EXPECT_EQ(r.out.find(Key("", "STARTDLG", '$') + "=\"\""), std::string::npos);

  ASSERT_EQ(Qorpack("translation-template " + Quote(dir / "t.txt")).code, 0);
  EXPECT_EQ(ReadFile(dir / "t.txt"), r.out);
}

TEST_F(TranslationCli, AnEditedTemplateTranslatesTheInstaller) {
  std::string file = Qorpack("translation-template").out;
  SetEntry(file, "28968711", "Schlie\xC3\x9F" "en");
  SetEntry(file, Key("Install", "STARTDLG", '$'), "Installieren");
  SetEntry(file, "3478d231", "120*110");
  SetEntry(file, "2c263b59", "RTL");
  ASSERT_EQ(Create(file).code, 0);

  LoadMessageTable((dir / "setup.exe").c_str(), nullptr);
  EXPECT_STREQ(LoadText(kTextClose), "Schlie\xC3\x9F" "en");
  EXPECT_STREQ(LoadText(kTextError), "Error");  // an unedited entry keeps the English text
  EXPECT_STREQ(LoadText(kTextErrorsEncountered), EnglishText(kTextErrorsEncountered));
  EXPECT_STREQ(LoadText(kTextHeaderCorrupt), EnglishText(kTextHeaderCorrupt));
  EXPECT_EQ(Translated("Install", "STARTDLG", '$'), "Installieren");
  EXPECT_EQ(Translated("Cancel", "STARTDLG", '$'), "Cancel");
  int x = 0, y = 0;
  DialogSizeFactors("STARTDLG", &x, &y);
  EXPECT_EQ(x * 1000 + y, 120110);
  DialogSizeFactors("RENAMEDLG", &x, &y);
  EXPECT_EQ(x * 1000 + y, 100100);
  EXPECT_TRUE(MessageTableRtl());
  // The archive behind the block is still found.
  ASSERT_EQ(Qorpack("x " + Quote(dir / "setup.exe") + " -C " + Quote(dir / "dst")).code, 0);
  EXPECT_EQ(ReadFile(dir / "dst/readme.txt"), "inside\n");
}

TEST_F(TranslationCli, TheMarkerAndTheLastLineEndAreAdded) {
  ASSERT_EQ(Create("28968711=\"Zu\"").code, 0);
  const std::string image = ReadFile(dir / "setup.exe");
  EXPECT_EQ(image.substr(40002, 31), "***messages***\r\n28968711=\"Zu\"\r\n");
  LoadMessageTable((dir / "setup.exe").c_str(), nullptr);
  EXPECT_STREQ(LoadText(kTextClose), "Zu");
  // A byte-order mark is dropped; a marker already there is kept.
  ASSERT_EQ(Create("\xEF\xBB\xBF***messages***\n28968711=\"Zu\"\n").code, 0);
  EXPECT_EQ(ReadFile(dir / "setup.exe").substr(40002, 30), "***messages***\n28968711=\"Zu\"\nQ");
}

TEST_F(TranslationCli, BlocksTheModuleCouldNotReadAreRefused) {
  std::string exact = "***messages***\r\n";
  exact += std::string(65536 - exact.size() - 2, ';') + "\r\n";
  EXPECT_EQ(Create(exact).code, 0);
  EXPECT_EQ(Create(exact + ";").code, 2);
  EXPECT_EQ(Create(std::string("28968711=\"Qor!\x1a\x07\"\r\n")).code, 2);
  EXPECT_EQ(Create(std::string("28968711=\"a\0b\"\r\n", 17)).code, 2);
  EXPECT_EQ(Create("28968711=\"Zu\"", "--translation-codepage 0").code, 2);
  // Without an installer module there is nothing to translate.
  WriteFile(dir / "tr.txt", "x");
  EXPECT_EQ(Qorpack("c --translation " + Quote(dir / "tr.txt") + " " + Quote(dir / "a.qor") + " -C " +
                    Quote(dir / "src") + " .").code, 2);
  // A module the search could not see past.
  WriteFile(dir / "module.exe", FakeModule(600002));
  EXPECT_EQ(Create("28968711=\"Zu\"").code, 2);
  WriteFile(dir / "module.exe", FakeModule(1000) + "***messages***" + std::string(100, 'm'));
  EXPECT_EQ(Create("28968711=\"Zu\"").code, 2);
}

// A translated message that reads other arguments than the English one is refused with its key
// and both texts; one that reads the same may reorder its words and pad.
TEST_F(TranslationCli, TranslationsMustReadTheArgumentsOfTheEnglishText) {
  const std::string key = Key("Extracting %s", nullptr, 's');
  const RunResult r = Create(key + "=\"%s%s%s%s%s%s%s%s%s%s\"\r\n");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find(key), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"Extracting %s\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"%s%s%s%s%s%s%s%s%s%s\""), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "setup.exe"));
  // Read with the block's escapes, as the module reads it; dialog texts are looked at too.
  EXPECT_EQ(Create(key + "=\"\\\"%d\\\"\"\r\n").code, 2);
  EXPECT_EQ(Create(Key("Install", "STARTDLG", '$') + "=\"%s\"\r\n").code, 2);
  EXPECT_EQ(Create(key + "=\"%-20s wird entpackt (100%%)\"\r\n28968711=\"Zu %%\"\r\n").code, 0);
}

TEST_F(TranslationCli, Utf8IsStoredInTheNamedCodePage) {
  ASSERT_EQ(Create("28968711=\"Schlie\xC3\x9F" "en\"\r\n", "--translation-codepage 1252").code, 0);
  EXPECT_EQ(ReadFile(dir / "setup.exe").substr(40002, 38), "***messages***\r\n28968711=\"Schlie\xDF" "en\"\r\n");
  EXPECT_EQ(Create("28968711=\"\xE6\x97\xA5\"\r\n", "--translation-codepage 1252").code, 2);
  EXPECT_EQ(Create("28968711=\"\xFF\"\r\n", "--translation-codepage 1252").code, 2);
}

}  // namespace
