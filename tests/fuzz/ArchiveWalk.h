// The walk qorpack's "list" makes over one volume, plus everything the reader does with what it
// finds on the way: the archive comment, the text of comment entries and the data of other
// service entries.
#pragma once

#include "archive/ArchiveReader.h"
#include "extract/Comment.h"
#include "extract/PackedStream.h"
#include "extract/ServiceData.h"
#include "platform/GrowArray.h"

namespace fuzz {

inline void WalkArchive(ArchiveReader& reader) {
  if (reader.hasComment) {
    GrowArray<uint8_t> text;
    ReadArchiveComment(reader, text);
  }
  // A header that claims a tiny size advances by at least one byte, so the walk ends; the bound
  // only keeps a pathological input from spending the whole run here.
  for (int blocks = 0; blocks < 100000 && reader.isOpen(); ++blocks) {
    if (reader.readNextBlock() == 0) break;
    if (reader.blockType == kBlockEnd) break;
    if (reader.blockType == kBlockFile) {
      reader.convertAttributes();
    } else if (reader.blockType == kBlockService) {
      GrowArray<uint8_t> data;
      PackedStream stream;
      if (reader.serviceEntry.name[0] == 'C') DecodeCommentEntry(reader, stream, data);
      else UnpackServiceData(reader, stream, &data, nullptr);
    }
    reader.seekToNextBlock();
  }
}

}  // namespace fuzz
