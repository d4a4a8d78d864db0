// The UTF-16 form of a narrow password, which is what the key derivation hashes.
#pragma once

#include <cstddef>

#include "crypt/KeyDerivation.h"
#include "platform/Types.h"

// Turns a narrow password into the UTF-16 units that are hashed. The conversion must fill at
// most `capacity` units including the terminator and terminate what it wrote; a longer result is
// simply cut. It is the front end's choice because the narrow text's code page is: the module
// installs the ANSI code page conversion. Until one is installed, narrow text is read as UTF-8
// (invalid bytes stand for themselves), which matches every code page for ASCII passwords.
using PasswordWidener = void (*)(const char* password, WideChar* units, size_t capacity);
void SetPasswordWidener(PasswordWidener widener);

// Converts with the installed widener into units[0..127], cut to kMaxPasswordUnits, and returns
// the number of units before the terminator.
size_t PasswordUnits(const char* password, WideChar units[kMaxPasswordUnits + 1]);
