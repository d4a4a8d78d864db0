// The installer script as the archive comment stores it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Plain ASCII (and text in no recognisable encoding) is stored as it is; UTF-8 with characters
// beyond ASCII and UTF-16 with a byte-order mark become UTF-16LE without the mark, which the
// module converts to its own code page. Byte-order marks are never stored: they would show up
// as a character of the script. `forceUtf16` stores plain ASCII as UTF-16 as well; text that is
// not UTF-8 then cannot be converted and the result is not `valid`.
struct ScriptText {
  std::vector<uint8_t> bytes;
  bool utf16 = false;
  bool valid = true;
};

ScriptText PrepareScript(const std::vector<uint8_t>& file, bool forceUtf16 = false);

// The first Text or License block of the script `file` (as PrepareScript reads it) that the
// module could not show whole, as "the License block ... bytes ...; empty when all fit. The
// module keeps a block as UTF-8 lines, each cut to a field and ended by CR LF, trailing spaces
// dropped, within its block buffer.
std::string OversizedBlock(const std::vector<uint8_t>& file);
