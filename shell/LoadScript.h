// The installer script's text: the archive comment of the module's own file, read once at the
// start dialog's initialisation and kept until exit. Loading is an archive pass of its own, so it
// starts from a fresh exit status, and what the archive reader reports while the comment is read
// is forgotten when the extraction starts its pass.
#pragma once

#include "platform/Types.h"

struct ShellState;

// Fills shell.scriptText / scriptLength from the archive comment of the file at `path` (wide
// name optional). Resets the exit status first. Without a comment, or without memory for it, the
// script stays empty and every pass finds no lines.
void LoadScript(ShellState& shell, const char* path, const WideChar* widePath);
// Releases the script text.
void ReleaseScript(ShellState& shell);
