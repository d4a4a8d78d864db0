// What every fuzz target shares: a quiet process (no log output, prompts that decline, a fatal
// exit that is recorded instead of ending the process) and a scratch folder where the input is
// put as a file for the code that reads archives by name. The targets are linked with the
// in-memory file backend (platform/memory): the scratch folder, and whatever an extraction
// writes, live in memory, so an input costs no system call.
//
// Targets define LLVMFuzzerTestOneInput; built with -fsanitize=fuzzer they run under libFuzzer,
// built with ReplayMain.cpp they replay the files given on the command line (the regression test).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Installs the sinks and hooks once and resets the shared run state (exit status, cancellation,
// remembered password) before every input.
void BeginInput();

// The fatal exits recorded since BeginInput (0 when none).
int FatalExits();

// Empties the in-memory file system, puts `data` there as `<scratch>/<name>` and returns that
// path. Valid until the next call.
const char* WriteScratchFile(const char* name, const uint8_t* data, size_t size);

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
