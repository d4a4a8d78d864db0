// The block header walk over arbitrary bytes: marker search, archive header, every block type,
// comments and service data. Nothing but the reader's own log lines and exit status may come of
// a damaged archive.
#include "ArchiveWalk.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BeginInput();
  const char* path = fuzz::WriteScratchFile("walk.qor", data, size);
  ArchiveReader reader;
  if (reader.openChecked(path)) fuzz::WalkArchive(reader);
  return 0;
}
