// A name pair as the host's system calls want it: UTF-8 with '/' separators.
#pragma once

#include "platform/Types.h"

inline constexpr int kNativeNameSize = kNameBufferSize * 4;

// Picks the wide or the narrow name by the name-pair rule and converts it. False when the name
// cannot be converted or is empty.
bool NativeName(const char* name, const WideChar* wide, char* out);
