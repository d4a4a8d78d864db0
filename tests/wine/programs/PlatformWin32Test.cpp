// The Windows backend against the real system calls (run under Wine or on Windows): the same
// operations the host tests pin down, checked where the two backends could disagree.
#include <cstdio>
#include <cstring>

#include "file/DiskFile.h"
#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/FindFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "report/ExitStatus.h"

namespace {

// Runs text conversion, file, folder-scan, attribute, time and exit-status calls in sequence and
// compares each result with a known value. The file steps share one scratch folder under the temp
// folder, and later steps count on what earlier ones left there, so adding or removing a file
// changes the scan totals. A failed check is printed and counted but does not stop the run, and
// the total decides the exit code.
int gFailures = 0;

void Check(bool ok, const char* what, int line) {
  if (!ok) {
    std::printf("FAILED line %d: %s\n", line, what);
    gFailures++;
  }
}
// A macro, so that the text of the condition and the line of the caller reach the report.
#define CHECK(x) Check((x), #x, __LINE__)

// Starts at -1 so that a hook that never ran cannot pass for a recorded code.
int gExitCode = -1;
void RecordExit(int code) { gExitCode = code; }

// Adds no separator: folder must already end in one, as root does. out must hold kNameBufferSize
// characters.
void Join(char* out, const char* folder, const char* name) {
  CopyText(out, folder, kNameBufferSize);
  AppendText(out, name, kNameBufferSize);
}

}  // namespace

int main() {
  BuildLeadByteTable();
  CHECK(IsNtPlatform() >= 4);

  WideChar wide[64];
  char narrow[64];
  CHECK(AnsiToWide("abc", wide, 64) && wide[2] == 'c' && wide[3] == 0);
  CHECK(WideToAnsi(wide, narrow, 64) && std::strcmp(narrow, "abc") == 0);
  // Six letters and a terminator do not fit in three units, so the call must report failure.
  CHECK(!AnsiToWide("abcdef", wide, 3));
  CHECK(CompareTextNoCase("ReadMe.TXT", "readme.txt") == 0);
  CHECK(CompareTextNoCase("a", "b") < 0);
  CHECK(CompareTextNoCaseN("abcX", "ABCy", 3) == 0);
  CHECK(CompareTextNoCaseN("ab", "abc", 3) != 0);
  CHECK(AnsiUpperChar('q') == 'Q');
  CHECK(OemUpperChar('q') == 'Q');
  CHECK(WildcardMatch("*.txt", "A.TXT", false));
  char oem[8] = "A\x82z";  // e-acute in every OEM code page of the Latin family
  char ansi[8];
  OemToAnsi(oem, ansi, sizeof ansi);
  CHECK(std::strlen(ansi) == 3 && ansi[0] == 'A' && ansi[2] == 'z');
  // Source and target are the same buffer here, so the conversion has to work in place.
  AnsiToOem(ansi, ansi, sizeof ansi);
  CHECK(std::strcmp(ansi, oem) == 0);
  CHECK(std::strcmp(OemToAnsiShared("plain"), "plain") == 0);

  char temp[kNameBufferSize];
  GetTempFolder(temp, kNameBufferSize);
  CHECK(temp[0] != 0);
  char root[kNameBufferSize];
  Join(root, temp, "qor_smoke\\");
  char deep[kNameBufferSize];
  Join(deep, root, "a\\b\\c");
  CreateFolderPath(deep, nullptr, true);
  char ab[kNameBufferSize];
  Join(ab, root, "a\\b");
  CHECK(IsFolderAttribute(GetAttributes(ab)));
  // The folder exists already. That must come back as a plain failure, distinct from the missing
  // parent tested next.
  CHECK(CreateFolder(ab, nullptr, 0) == kFolderFailed);
  char missing[kNameBufferSize];
  Join(missing, root, "missing\\new");
  CHECK(CreateFolder(missing, nullptr, 0) == kFolderParentMissing);

  char file[kNameBufferSize];
  Join(file, root, "f.bin");
  {
    DiskFile f;
    CHECK(f.create(file));
    CHECK(f.write("0123456789", 10));
    // Three back from the end of ten bytes is offset 7, which holds '7'. Reading it moves to 8,
    // and asking for the length must leave the position there.
    CHECK(f.seek(-3, SeekOrigin::End));
    CHECK(f.tell() == 7);
    CHECK(f.readByte() == '7');
    CHECK(f.fileLength() == 10 && f.tell() == 8);
    CHECK(f.isDevice() == false);
    TimeFields mod;
    mod.year = 1999, mod.month = 12, mod.day = 31, mod.hour = 23, mod.minute = 59, mod.second = 58;
    mod.subSecond = 1234567;
    // Set before close, so the check below also proves that closing does not replace the time.
    f.setTimes(&mod, nullptr, nullptr);
    CHECK(f.close());
    FoundFile found;
    CHECK(FindSingle(file, nullptr, found));
    CHECK(found.size == 10 && !found.isFolder);
    CHECK(TimeFieldsEqual(found.modificationTime, mod));
    CHECK(found.wideName[0] == 0);
    CHECK(std::strcmp(found.name, file) == 0);
  }
  {
    DiskFile f;  // released while open: deleted
    char gone[kNameBufferSize];
    Join(gone, root, "gone.bin");
    CHECK(f.create(gone));
    f.write("x", 1);
  }
  {
    char gone[kNameBufferSize];
    Join(gone, root, "gone.bin");
    // Stands in a block of its own, after the DiskFile above has been destroyed.
    CHECK(!PathExists(gone));
  }

  // A name outside printable ASCII, created through its wide form.
  WideChar wideFile[kNameBufferSize];
  CHECK(AnsiToWide(root, wideFile, kNameBufferSize));
  const WideChar tail[] = {0x0444, 'i', 'l', 'e', '.', 't', 'x', 't', 0};  // Cyrillic ef
  WideAppend(wideFile, tail);
  {
    DiskFile f;
    CHECK(f.create("", wideFile));
    f.write("w", 1);
    // Without this close the destructor would delete the file, and the scan below would miss it.
    f.close();
  }
  char mask[kNameBufferSize];
  Join(mask, root, "*");
  FolderScanner scanner;
  scanner.SetMask(mask);
  FoundFile found;
  int files = 0, folders = 0, wideNames = 0;
  while (scanner.Next(found)) {
    found.isFolder ? folders++ : files++;
    if (found.wideName[0] != 0) wideNames++;
  }
  // The files are f.bin and the Cyrillic one, the folder is a. Its subfolder b must not be
  // counted, and only the Cyrillic name needs a wide form.
  CHECK(files == 2 && folders == 1 && wideNames == 1);
  CHECK(FindSingle("", wideFile, found));

  CHECK(SetAttributes(file, nullptr, kAttrReadOnly));
  CHECK((GetAttributes(file) & kAttrReadOnly) != 0);
  CHECK(ClearAttributes(file));
  CHECK(SetAttributes(ab, nullptr, kAttrReadOnly));
  // Some systems (Wine among them) keep no read-only flag on folders; check only where it sticks.
  const bool folderReadOnly = (GetAttributes(ab) & kAttrReadOnly) != 0;
  TimeFields when;
  when.year = 2001, when.month = 2, when.day = 3, when.hour = 4, when.minute = 5, when.second = 6;
  SetFolderTimes(ab, &when, nullptr, nullptr);
  // Setting the times must not cost the folder its read-only flag.
  CHECK(!folderReadOnly || (GetAttributes(ab) & kAttrReadOnly) != 0);
  Join(mask, root, "a\\b");
  CHECK(FindSingle(mask, nullptr, found) && TimeFieldsEqual(found.modificationTime, when));
  ClearAttributes(ab);

  char full[kNameBufferSize];
  ExpandToFullPath("x\\..\\y", full);
  CHECK(std::strcmp(NamePartOf(full), "y") == 0 && full[1] == ':');

  SetProcessExitHook(RecordExit);
  {
    DiskFile out;
    char partial[kNameBufferSize];
    Join(partial, root, "partial");
    CHECK(out.create(partial));
    gExitStatus.Reset();
    // The hook returns instead of ending the process, so the test goes on. out is still in scope
    // below, so Fatal itself must have removed the partial file.
    gExitStatus.Fatal(kExitCrc);
    CHECK(gExitCode == kExitCrc);
    CHECK(!PathExists(partial));
  }

  // Clean up.
  DeletePath(file);
  DeletePath("", wideFile);
  char c[kNameBufferSize];
  // Innermost first, since a folder must be empty to be removed.
  Join(c, root, "a\\b");
  RemoveFolder(c);
  Join(c, root, "a");
  RemoveFolder(c);
  RemoveFolder(root);
  std::printf("%s (%d failures)\n", gFailures == 0 ? "OK" : "FAILED", gFailures);
  return gFailures == 0 ? 0 : 1;
}
