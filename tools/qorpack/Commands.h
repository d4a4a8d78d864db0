// The commands; each returns the process exit code.
#pragma once

#include "Options.h"

int RunCreate(const Options& options);
int RunList(const Options& options);
int RunExtract(const Options& options, bool testOnly);
int RunTranslationTemplate(const Options& options);
