// The extraction entry point shared by the module and qorpack: extracts (or only tests) the
// archive into the settings' destination root (the current folder when it is empty) and returns
// the exit code of the pass.
#pragma once

#include "extract/ExtractSettings.h"
#include "platform/Types.h"

// Every entry of one archive (mask "*", security restoration on). `testOnly` decodes and checks
// each entry without writing anything.
int RunExtraction(const char* archivePath, const WideChar* wideArchivePath, bool testOnly);

// The same pass over caller-filled settings (archives, masks, password, testOnly).
int RunExtraction(ExtractSettings& settings);
