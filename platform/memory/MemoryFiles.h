// The in-memory file system of the fuzz build: a third backend that stands in for the host's
// file calls (OsFile, FileSystem, FindFile), so that a fuzz target hands its input to the code
// that reads archives by name without a system call, and whatever an extraction writes stays in
// memory and is dropped with the next input. Names are taken as the host backend takes them
// ('\' and '/' both separate), exactly as spelt otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes (or replaces) the file `name` with `size` bytes copied from `data`, and the folders on
// its path.
void MemoryFilesPut(const char* name, const uint8_t* data, size_t size);

// Forgets every file and folder. Handles still open read nothing and write nowhere afterwards.
void MemoryFilesClear();

// The number of files and folders held (tests of the backend).
size_t MemoryFilesCount();
