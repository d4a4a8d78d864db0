/*
 * Turns the command line into an Options object and holds the usage text. ParseOptions walks the
 * arguments once: it looks each option up in kOptions, works out whether its value is attached or
 * is the next argument, and hands both to Apply, which checks the value and sets the field. The
 * first plain word is the command, the later ones are operands. Failures travel back as false with
 * a message for the caller to print. Rules that span two options are checked after the walk, and a
 * missing command is not an error here.
 */
#include "Options.h"

#include <cstdlib>
#include <cstring>

// Run prints this to standard output for --help, and to stderr with a fatal code when no command
// was given. It is written by hand, so a change to kOptions, to the limits in Apply or to a
// default has to be repeated here.
const char kUsageText[] =
    "Usage: qorpack COMMAND [OPTIONS] ARCHIVE [PATH...]\n"
    "\n"
    "Commands:\n"
    "  c, create ARCHIVE PATH...   pack folders and files (recursively) into ARCHIVE\n"
    "  l, list ARCHIVE [MEMBER...] show the entries of ARCHIVE\n"
    "  t, test ARCHIVE [MEMBER...] decode every entry and check its CRC\n"
    "  x, extract ARCHIVE [MEMBER...]\n"
    "                              extract ARCHIVE into the current folder (or -C DIR)\n"
    "  MEMBER is a name or a pattern ('docs/*', '*.txt'); a folder takes what it holds.\n"
    "  A MEMBER that matches nothing is named and the run ends with code 2.\n"
    "  translation-template [FILE] write a translation template for the installer module\n"
    "                              (every English text with its key) to FILE or standard output\n"
    "\n"
    "Options for create:\n"
    "  -C, --directory DIR         store names relative to DIR instead of the current folder\n"
    "      --exclude PATTERN       leave out names matching PATTERN ('*.o', 'docs/html');\n"
    "                              matched against the stored path and each part of it,\n"
    "                              case kept; may be given more than once\n"
    "      --exclude-from FILE     the patterns of FILE, one a line ('#' starts a comment)\n"
    "      --dereference           store what symbolic links point to (otherwise each link\n"
    "                              is skipped with a warning and the run ends with code 1)\n"
    "  -m, --method METHOD         store, lz (the default), ppm or auto (ppm for text, lz\n"
    "                              for the rest, by each file's first bytes; a solid archive\n"
    "                              follows its first file); ppm:ORDER[:MB] sets the model\n"
    "                              order (2..64) and memory (1..256 MB)\n"
    "  -l, --level N               compression level 1 (fastest) to 5 (best)\n"
    "      --solid, --no-solid     pack all files as one continuous stream, or each apart\n"
    "  -j, --jobs N                pack up to N files at once (default: as many as the\n"
    "                              processors qorpack may use); the archive is the same\n"
    "                              for every N\n"
    "  -v, --volume-size SIZE      split into volumes of SIZE bytes (suffixes k, m, g)\n"
    "      --volume-naming SCHEME  ext (a.qor, a.q00, a.q01...) or numbered (a.part1.qor...)\n"
    "      --sfx MODULE            put the installer module MODULE in front (makes an installer);\n"
    "                              'default' is the module installed with qorpack. Without -l\n"
    "                              and -m an installer is solid, level 5, method auto: on a\n"
    "                              26 MB payload 2.3% smaller than NSIS solid lzma in about\n"
    "                              half its build time; -m lz -l 3 --solid builds 3-5 times\n"
    "                              faster for 9% more, a plain non-solid -m lz -l 3 is 28% larger\n"
    "      --script FILE           installer script, stored as the archive comment and packed\n"
    "                              with the chosen method; readable without the password\n"
    "                              unless --encrypt-headers is given\n"
    "      --script-utf16          store a plain-text (UTF-8) script as UTF-16 text\n"
    "      --elevation LEVEL       with --sfx: the rights the installer asks for: user, admin\n"
    "                              or highest (default: admin when the script's Path lies\n"
    "                              below the program files folder, else user)\n"
    "      --icon FILE.ico         with --sfx: the installer's icon (every image of FILE)\n"
    "      --version-info KEY=VALUE\n"
    "                              with --sfx: a version string of the installer (ProductName,\n"
    "                              ProductVersion, FileDescription, FileVersion, CompanyName,\n"
    "                              LegalCopyright); may be repeated\n"
    "  -D, --define NAME=VALUE     replace ${NAME} in the script by VALUE when it is stored\n"
    "                              (the module's %NAME% stays for run time); a ${NAME}\n"
    "                              without its -D is an error\n"
    "      --strict                the script's problems (unknown commands, 'Path =', open\n"
    "                              blocks, values out of range) are errors, not warnings\n"
    "      --translation FILE      with --sfx: the module's texts and dialogs translated (a\n"
    "                              file made from translation-template), at most 64 KB\n"
    "      --translation-codepage CP\n"
    "                              FILE is UTF-8: store it in Windows code page CP (e.g. 1252)\n"
    "                              instead of byte for byte\n"
    "      --encrypt-headers       with a password: encrypt names, sizes, times and the\n"
    "                              script as well\n"
    "      --ntfs-security         (Windows) store each file's security descriptor (owner,\n"
    "                              group, DACL); the installer and extract restore it\n"
    "      --ntfs-streams          (Windows) store each file's named data streams\n"
    "\n"
    "Options for list:\n"
    "      --verbose               show the names and sizes of stored streams and descriptors\n"
    "      --json                  one JSON object per entry, one a line (for scripts)\n"
    "\n"
    "Options for extract:\n"
    "  -C, --directory DIR         extract into DIR\n"
    "  -o, --overwrite             replace existing files without asking\n"
    "  -k, --skip-existing         keep existing files without asking\n"
    "\n"
    "Common options:\n"
    "  -p PASSWORD, --password=PASSWORD\n"
    "                              create: encrypt file data; list/test/extract: the password\n"
    "                              of an encrypted archive (asked on the terminal when needed)\n"
    "      --password              ask for the password on the terminal without showing it\n"
    "                              (create asks twice); fails when there is no terminal\n"
    "  -q, --quiet                 no progress and no per-entry lines\n"
    "  -h, --help                  show this text\n"
    "      --version               show the version\n"
    "\n"
    "Exit codes: 0 success, 1 warning, 2 fatal error (also a bad command line), 3 CRC error,\n"
    "5 write error, 6 open error, 8 out of memory, 9 create error, 255 interrupted.\n";

namespace {

// How an option is spelled and whether it takes a value; what it does is up to Apply, by its id.
struct OptionRow {
  const char* longName;
  // Zero means no short form. It cannot match by accident, because the character compared comes
  // from an argument of at least two characters.
  char shortName;
  bool takesValue;
  // Rows may share an id, which makes the second one an alias, as "comment" is for "script".
  int id;
  // The long form takes its value only after '=' and means something of its own without one.
  bool longValueAttachedOnly = false;
};

// The ids serve only as labels between kOptions and Apply, so their order is free. kOptAskPassword
// has no row of its own: ParseOptions makes one when --password stands without a value.
enum OptionId {
  kOptDirectory, kOptMethod, kOptLevel, kOptSolid, kOptVolumeSize, kOptVolumeNaming, kOptSfx,
  kOptScript, kOptScriptUtf16, kOptEncryptHeaders, kOptWideNames, kOptOverwrite, kOptSkipExisting, kOptPassword, kOptQuiet, kOptHelp,
  kOptVersion, kOptAskPassword, kOptTranslation, kOptTranslationCodePage, kOptJobs,
  kOptNtfsSecurity, kOptNtfsStreams, kOptVerbose, kOptElevation, kOptIcon, kOptVersionInfo,
  kOptJson, kOptNoSolid, kOptExclude, kOptExcludeFrom, kOptDereference, kOptDefine, kOptStrict,
};

// Both lookups run through the whole table and keep the last match, so a long or short name must
// not appear twice.
constexpr OptionRow kOptions[] = {
    {"directory", 'C', true, kOptDirectory},
    {"method", 'm', true, kOptMethod},
    {"level", 'l', true, kOptLevel},
    {"solid", 0, false, kOptSolid},
    {"no-solid", 0, false, kOptNoSolid},
    {"jobs", 'j', true, kOptJobs},
    {"volume-size", 'v', true, kOptVolumeSize},
    {"volume-naming", 0, true, kOptVolumeNaming},
    {"sfx", 0, true, kOptSfx},
    {"script", 0, true, kOptScript},
    {"comment", 0, true, kOptScript},
    {"script-utf16", 0, false, kOptScriptUtf16},
    {"translation", 0, true, kOptTranslation},
    {"translation-codepage", 0, true, kOptTranslationCodePage},
    {"encrypt-headers", 0, false, kOptEncryptHeaders},
    {"wide-names", 0, true, kOptWideNames},  // for tests: which of the two wide forms to write
    {"overwrite", 'o', false, kOptOverwrite},
    {"skip-existing", 'k', false, kOptSkipExisting},
    {"password", 'p', true, kOptPassword, true},
    {"quiet", 'q', false, kOptQuiet},
    {"help", 'h', false, kOptHelp},
    {"version", 0, false, kOptVersion},
    {"ntfs-security", 0, false, kOptNtfsSecurity},
    {"ntfs-streams", 0, false, kOptNtfsStreams},
    {"verbose", 0, false, kOptVerbose},
    {"elevation", 0, true, kOptElevation},
    {"icon", 0, true, kOptIcon},
    {"version-info", 0, true, kOptVersionInfo},
    {"json", 0, false, kOptJson},
    {"exclude", 0, true, kOptExclude},
    {"exclude-from", 0, true, kOptExcludeFrom},
    {"dereference", 0, false, kOptDereference},
    {"define", 'D', true, kOptDefine},
    {"strict", 0, false, kOptStrict},
};

struct CommandName {
  const char* name;
  Command command;
};

// Words are compared whole: "c" and "create" are known, "cr" is not.
constexpr CommandName kCommands[] = {
    {"c", Command::kCreate}, {"create", Command::kCreate},   {"l", Command::kList},
    {"list", Command::kList}, {"t", Command::kTest},          {"test", Command::kTest},
    {"x", Command::kExtract}, {"extract", Command::kExtract}, {"help", Command::kHelp},
    {"translation-template", Command::kTranslationTemplate},
};

// Carries out one option. A repeated option replaces the earlier value, except for version
// strings, excludes, exclude files and defines, which add up. `value` is empty for options that
// take none. On false, `error` holds the message.
bool Apply(const OptionRow& row, const std::string& value, Options& o, std::string& error) {
  switch (row.id) {
    case kOptDirectory: o.directory = value; return true;
    // Kept as typed, parameters included; the name is not checked at this point.
    case kOptMethod:
      o.method = value;
      return true;
    case kOptLevel: {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      // The whole text must be the number: "3x" leaves `end` at the x and is refused. A number too
      // large for long comes back as the largest long and fails the range test.
      if (value.empty() || *end || n < 1 || n > 5) {
        error = "the level must be a number from 1 to 5";
        return false;
      }
      o.level = int(n);
      return true;
    }
    // Two separate flags, so that giving neither can be told from giving either one.
    case kOptSolid: o.solid = true; return true;
    case kOptNoSolid: o.notSolid = true; return true;
    case kOptJobs: {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || n < 1 || n > 256) {
        error = "the number of jobs must be from 1 to 256";
        return false;
      }
      o.jobs = int(n);
      return true;
    }
    case kOptVolumeSize:
      // ParseSize accepts zero, which is no usable volume size, so it is refused here.
      if (!ParseSize(value, o.volumeSize) || o.volumeSize == 0) {
        error = "bad volume size '" + value + "'";
        return false;
      }
      return true;
    case kOptVolumeNaming:
      if (value == "ext") o.numberedVolumes = false;
      else if (value == "numbered") o.numberedVolumes = true;
      else {
        error = "the volume naming is 'ext' or 'numbered'";
        return false;
      }
      return true;
    case kOptSfx: o.sfxModule = value; return true;
    case kOptElevation:
      if (value != "user" && value != "admin" && value != "highest") {
        error = "the elevation is 'user', 'admin' or 'highest'";
        return false;
      }
      o.elevation = value;
      return true;
    case kOptIcon: o.icon = value; return true;
    case kOptVersionInfo: {
      // Splits at the first '=': "FileVersion=1=2" gives the key FileVersion and the value "1=2".
      // The value may be empty, the key may not.
      const size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = "--version-info takes KEY=VALUE, e.g. ProductName=\"My Program\"";
        return false;
      }
      o.versionInfo.emplace_back(value.substr(0, eq), value.substr(eq + 1));
      return true;
    }
    case kOptScript: o.script = value; return true;
    case kOptScriptUtf16: o.scriptUtf16 = true; return true;
    case kOptTranslation: o.translation = value; return true;
    case kOptTranslationCodePage: {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      // 65001 and 1200 are the Windows numbers for UTF-8 and UTF-16, so they are refused although
      // they lie within the range.
      if (value.empty() || *end || n < 1 || n > 65535 || n == 65001 || n == 1200) {
        error = "the translation code page is a Windows code page number such as 1252";
        return false;
      }
      o.translationCodePage = int(n);
      return true;
    }
    case kOptEncryptHeaders: o.encryptHeaders = true; return true;
    case kOptWideNames:
      if (value == "utf8") o.wideUtf8 = true;
      else if (value == "compact") o.wideUtf8 = false;
      else {
        error = "the wide-name form is 'utf8' or 'compact'";
        return false;
      }
      return true;
    // This field remembers only the last of -o and -k; ParseOptions notes both to catch the
    // contradiction.
    case kOptOverwrite: o.overwrite = OverwriteMode::kAll; return true;
    case kOptSkipExisting: o.overwrite = OverwriteMode::kSkip; return true;
    case kOptPassword:
      // The last password option counts, whether it gives a value or asks for one.
      o.password = value;
      o.havePassword = true;
      o.askPassword = false;
      return true;
    case kOptAskPassword:
      // After "-p one --password" the first value no longer counts, and Run asks on the terminal.
      o.password.clear();
      o.havePassword = false;
      o.askPassword = true;
      return true;
    case kOptQuiet: o.quiet = true; return true;
    // Replaces a command already read, so "create --help" shows the help. Where it comes first, a
    // command word after it is taken as an operand.
    case kOptHelp: o.command = Command::kHelp; return true;
    case kOptVersion: o.command = Command::kVersion; return true;
    case kOptNtfsSecurity: o.ntfsSecurity = true; return true;
    case kOptNtfsStreams: o.ntfsStreams = true; return true;
    case kOptVerbose: o.verbose = true; return true;
    case kOptJson: o.json = true; return true;
    case kOptExclude:
      // An empty pattern, as from "--exclude=", is refused instead of being stored.
      if (value.empty()) {
        error = "--exclude needs a pattern";
        return false;
      }
      o.excludes.push_back(value);
      return true;
    case kOptExcludeFrom: o.excludeFiles.push_back(value); return true;
    case kOptDereference: o.dereference = true; return true;
    // Stored whole; NAME and VALUE are not taken apart here.
    case kOptDefine: o.defines.push_back(value); return true;
    case kOptStrict: o.strict = true; return true;
  }
  // Reached only by an id that has no case above; a new id needs one, as no message is set here.
  return false;
}

}  // namespace

// Reads a size such as "10mb": n is 10, the unit 1048576, the result 10485760. `out` is written
// only on success.
bool ParseSize(const std::string& text, uint64_t& out) {
  // strtoull alone would also take leading spaces and signs, and turn "-1" into a huge number.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  uint64_t unit = 1;
  if (*end) {
    // Setting bit 0x20 makes a letter lower case, so 'K' and 'k' are the same suffix.
    switch (*end | 0x20) {
      case 'k': unit = 1ull << 10; break;
      case 'm': unit = 1ull << 20; break;
      case 'g': unit = 1ull << 30; break;
      // A bare 'b' ends up here too: it is accepted only behind k, m or g.
      default: return false;
    }
    end++;
    if ((*end | 0x20) == 'b') end++;  // "10mb" reads naturally too
    if (*end) return false;
  }
  // Tested by division, since the product itself would wrap around unnoticed. With 'g' the largest
  // number accepted is 17179869183.
  if (n > UINT64_MAX / unit) return false;
  out = uint64_t(n) * unit;
  return true;
}

// Options may stand before, between or behind the command and its operands. Stops at the first
// error, with the options read so far already set in `o`.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  bool optionsEnded = false;
  bool sawOverwrite = false, sawSkip = false;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    // A lone "-" and an empty argument count as plain words, as does everything after "--".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      // Only the first plain word is looked up as a command, and it is looked up after "--" as
      // well.
      if (o.command == Command::kNone) {
        for (const auto& c : kCommands)
          if (arg == c.name) o.command = c.command;
        if (o.command == Command::kNone) {
          error = "unknown command '" + arg + "'";
          return false;
        }
      } else {
        o.operands.push_back(arg);
      }
      continue;
    }
    // Only the first "--" is swallowed; a second one is an operand.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionRow* row = nullptr;
    std::string value;
    bool haveValue = false;
    if (arg[1] == '-') {
      const size_t eq = arg.find('=');
      // In "--level=3" the '=' is at index 7, so five characters from index 2 give "level".
      // Abbreviated names are not matched.
      const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      for (const auto& s : kOptions)
        if (name == s.longName) row = &s;
      if (!row) {
        error = "unknown option '--" + name + "'";
        return false;
      }
      if (eq != std::string::npos) {
        if (!row->takesValue) {
          error = "option '--" + name + "' takes no value";
          return false;
        }
        value = arg.substr(eq + 1);
        // Kept apart from the value, because "--method=" gives an empty value and must not take
        // the next argument instead.
        haveValue = true;
      }
    } else {
      for (const auto& s : kOptions)
        if (s.shortName == arg[1]) row = &s;
      if (!row) {
        error = std::string("unknown option '-") + arg[1] + "'";
        return false;
      }
      // The rest of a short option is its value, as in "-l5". Flags therefore cannot be bundled:
      // "-qo" is refused because -q takes no value.
      if (arg.size() > 2) {
        if (!row->takesValue) {
          error = "option '" + arg.substr(0, 2) + "' takes no value";
          return false;
        }
        value = arg.substr(2);
        haveValue = true;
      }
    }
    // The next argument is left alone, so in "create --password a.qor" the archive name stays an
    // operand. The short "-p" does not come this way and takes the next argument as its value.
    if (row->takesValue && !haveValue && arg[1] == '-' && row->longValueAttachedOnly) {
      if (!Apply(OptionRow{row->longName, 0, false, kOptAskPassword}, value, o, error)) return false;
      continue;
    }
    if (row->takesValue && !haveValue) {
      if (i + 1 >= argc) {
        error = std::string("option '") + arg + "' needs a value";
        return false;
      }
      // Taken whatever it looks like, even with a leading '-'. Advancing i keeps the loop from
      // reading it again as an option or operand.
      value = argv[++i];
    }
    if (!Apply(*row, value, o, error)) return false;
    // Noted by id, so that the long and the short form count alike.
    if (row->id == kOptOverwrite) sawOverwrite = true;
    if (row->id == kOptSkipExisting) sawSkip = true;
  }
  // Checked after the walk, so the order of the two does not matter.
  if (sawOverwrite && sawSkip) {
    error = "--overwrite (-o) and --skip-existing (-k) contradict each other; give one of them";
    return false;
  }
  // The command may still be kNone at this point; Run then prints the usage text and returns the
  // fatal code.
  return true;
}
