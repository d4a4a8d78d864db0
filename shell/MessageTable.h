// The translation block in the module's own file: English texts mapped to translated ones by a
// CRC-32 key of the English text, optional dialog scaling and right-to-left layout.
#pragma once

#include "platform/Types.h"

// Reads the block once at start-up and installs the translator of LoadText. Without a block
// everything stays English.
void LoadMessageTable(const char* modulePath, const WideChar* wideModulePath);
