// The installer script reader over arbitrary text: every pass over the whole script, and the
// line, argument and block readers on their own from every line start. The host does nothing,
// so only the text handling runs.
#include <cstring>

#include "FuzzSupport.h"
#include "platform/Memory.h"
#include "shell/LoadScript.h"
#include "shell/Script.h"
#include "shell/ShellState.h"

namespace {

struct Fields {
  char keyword[kScriptFieldSize];
  char value[kScriptFieldSize];
  char argument[kScriptFieldSize];
};

void ReleaseShellTexts() {
  ReleaseScript(gShell);
  MemFree(gShell.textHtml);
  gShell.textHtml = nullptr;
  MemFree(gShell.licenseText);
  gShell.licenseText = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  fuzz::BeginInput();
  // The passes set the shell's flags and paths; every input starts from none of them.
  ReleaseShellTexts();
  gShell = ShellState{};
  ScriptHost host(gShell, gRun);
  char* text = static_cast<char*>(MemAlloc(size + 1));
  std::memcpy(text, data, size);
  text[size] = 0;
  gShell.scriptText = text;
  gShell.scriptLength = int(size);
  for (int pass = LayoutPass; pass <= OptionsPass; ++pass) RunScript(host, ScriptPass(pass));

  static Fields f;  // too large for the stack of a fuzzing thread
  const char* position = gShell.scriptText;
  for (int lines = 0; position && lines < 100000; ++lines) {
    bool hasEquals = false;
    const char* next = ReadScriptLine(host, position, f.keyword, f.value, &hasEquals);
    if (hasEquals) {
      const char* arg = f.value;
      for (int i = 0; arg && i < 2 * kScriptArgs; ++i) arg = SplitArgument(arg, f.argument);
    }
    // Blocks from the first line starts only: a block read from every start made an input cost
    // the square of its lines, and the reader's paths are all reached from a few.
    if (next && lines < 64) MemFree(ReadBlock(host, next));
    position = next;
  }
  ReleaseShellTexts();
  return 0;
}
