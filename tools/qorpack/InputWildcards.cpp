/*
 * Builds a fresh list from the input paths, expanding wildcards in the last part only, and swaps
 * it in at the end. A failed mask therefore leaves the caller's list as it was.
 */
#include "InputWildcards.h"

#include <algorithm>
#include <system_error>

#include "PathText.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

bool ExpandInputWildcards(const fs::path& base, const fs::path& archive, std::vector<std::string>& paths,
                          std::string& error) {
  std::error_code ec;
  const fs::path written = fs::weakly_canonical(fs::absolute(archive, ec), ec);
  std::vector<std::string> out;
  for (const std::string& p : paths) {
    const size_t cut = p.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? "" : p.substr(0, cut + 1);
    const std::string mask = p.substr(folder.size());
    if (mask.find_first_of("*?") == std::string::npos) {
      out.push_back(p);
      continue;
    }
    const fs::path dir = PathFromArg(folder.empty() ? "." : folder);
    std::vector<std::string> found;
    // A folder that cannot be opened sets ec, so the loop body never runs and the mask counts as
    // unmatched.
    for (fs::directory_iterator it(dir.is_absolute() ? dir : base / dir, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = PathText(it->path().filename());
      if (WildcardMatch(mask.c_str(), name.c_str(), false) && fs::weakly_canonical(it->path(), ec) != written)
        found.push_back(folder + name);
    }
    if (found.empty()) {
      error = "no file matches " + Printable(p);
      return false;
    }
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
  }
  paths = std::move(out);
  return true;
}
