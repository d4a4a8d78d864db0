// Reads passwords in the ANSI code page of the process (UTF-8 on the host), the way the module
// reads what its password prompt returns, so that qorpack derives the keys the module will.
#pragma once

// Installs the platform's ANSI to UTF-16 conversion as the password widener.
void UseAnsiCodePageForPasswords();
