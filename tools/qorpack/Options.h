// The command line of qorpack: a command word, then options and operands in any order (GNU
// style: "--name=value", "--name value", "-x value", "-xvalue", "--" ends the options). The one
// exception is --password, whose value comes only after "=": alone it asks on the terminal, so a
// password never has to stand on a command line that others can see.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class Command { kNone, kCreate, kList, kTest, kExtract, kTranslationTemplate, kHelp, kVersion };

enum class OverwriteMode { kAsk, kAll, kSkip };

struct Options {
  Command command = Command::kNone;
  std::vector<std::string> operands;  // archive first, then paths (create) or members
  std::string directory;              // -C: names relative to it / extraction target
  std::string method;                 // empty: the default method
  int level = 0;                      // 0: the method's default
  uint64_t volumeSize = 0;
  bool numberedVolumes = false;
  bool solid = false;
  bool notSolid = false;  // --no-solid: keeps an installer's entries apart
  int jobs = 0;  // 0: as many as the processors the process may use
  std::string sfxModule;
  std::string elevation;  // --sfx: user, admin, highest; empty: chosen from the script's Path
  std::string icon;       // --sfx: an icon file for the installer
  std::vector<std::pair<std::string, std::string>> versionInfo;  // --sfx: version strings
  std::string script;  // installer script, stored as the archive comment
  bool scriptUtf16 = false;  // store a plain-text script as UTF-16
  std::string translation;   // translation block for the module
  int translationCodePage = 0;  // 0: the translation is stored as it is
  bool wideUtf8 = false;
  OverwriteMode overwrite = OverwriteMode::kAsk;
  std::string password;
  bool havePassword = false;
  bool askPassword = false;  // --password without a value: read it from the terminal
  bool encryptHeaders = false;
  bool quiet = false;
  bool ntfsSecurity = false;  // create (Windows): store each file's security descriptor
  bool ntfsStreams = false;   // create (Windows): store each file's named streams
  bool verbose = false;       // list: names and sizes of the streams and descriptors
  bool json = false;          // list: one JSON object per entry
  std::vector<std::string> excludes;      // create: --exclude patterns
  std::vector<std::string> excludeFiles;  // create: --exclude-from files
  bool dereference = false;               // create: store what symbolic links point to
  std::vector<std::string> defines;       // create: -D NAME=VALUE for ${NAME} in the script
  bool strict = false;                    // create: problems of the script are errors
};

// False with a message in `error` when the command line is not usable.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);

// "10m", "700k", "4g", "12345" (bytes); k, m and g count in powers of 1024.
bool ParseSize(const std::string& text, uint64_t& out);

extern const char kUsageText[];
