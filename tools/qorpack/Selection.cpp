/*
 * Matches names against wildcard patterns, to leave files out or to pick archive members.
 * ExcludeList only collects patterns and answers for one name at a time. MemberSelection also
 * remembers which of its patterns have matched, so unmatched and ReportUnmatched are meaningful
 * only after every entry has gone through selects.
 */
#include "Selection.h"

#include <cstdio>
#include <fstream>

#include "PathText.h"
#include "platform/Paths.h"
#include "report/ExitStatus.h"

// Slashes are turned first, so the later steps need to look for '\' only. "././docs/" becomes
// "docs", and "/" becomes empty.
std::string StoredPattern(const std::string& pattern) {
  std::string s = pattern;
  for (char& c : s)
    if (c == '/') c = '\\';
  while (s.size() >= 2 && s[0] == '.' && s[1] == '\\') s.erase(0, 2);
  while (!s.empty() && s.front() == '\\') s.erase(0, 1);
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

void ExcludeList::add(const std::string& pattern) {
  const std::string s = StoredPattern(pattern);
  if (!s.empty()) patterns_.push_back(s);
}

bool ExcludeList::addFromFile(const std::string& file) {
  std::ifstream in(PathFromArg(file), std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    add(line);
  }
  return !in.bad();
}

bool ExcludeList::excludes(const std::string& stored) const {
#ifdef _WIN32
  constexpr bool kCaseSensitive = false;
#else
  constexpr bool kCaseSensitive = true;
#endif
  for (const std::string& p : patterns_) {
    if (WildcardMatch(p.c_str(), stored.c_str(), kCaseSensitive)) return true;
    // For a\b\c this tries a, b and c in turn. Empty parts are skipped, and after the last part
    // begin passes the size, which ends the loop.
    for (size_t begin = 0; begin <= stored.size();) {
      size_t end = stored.find('\\', begin);
      if (end == std::string::npos) end = stored.size();
      if (end > begin && WildcardMatch(p.c_str(), stored.substr(begin, end - begin).c_str(), kCaseSensitive))
        return true;
      begin = end + 1;
    }
  }
  return false;
}

MemberSelection::MemberSelection(const std::vector<std::string>& patterns) : given_(patterns) {
  // "." or "/" names the whole archive.
  for (const std::string& p : patterns) {
    const std::string mask = StoredPattern(p);
    masks_.push_back(mask.empty() || mask == "." ? "*" : mask);
  }
  // given_, masks_ and used_ share one index, which lets unmatched return a pattern as it was
  // typed.
  used_.assign(masks_.size(), false);
}

bool MemberSelection::selects(const char* name) {
  bool any = all();
  // There is no early exit: a name that fits two patterns must mark both, or unmatched would
  // report one that did match.
  for (size_t i = 0; i < masks_.size(); i++)
    if (MaskMatchesName(masks_[i].c_str(), name)) used_[i] = any = true;
  return any;
}

std::vector<std::string> MemberSelection::unmatched() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < masks_.size(); i++)
    if (!used_[i]) out.push_back(given_[i]);
  return out;
}

int ReportUnmatched(const MemberSelection& selection, int code) {
  const std::vector<std::string> missing = selection.unmatched();
  for (const auto& name : missing) std::fprintf(stderr, "qorpack: %s: not found in the archive\n", Printable(name).c_str());
  // Only success and warning are raised to fatal; another code already tells of a failure and is
  // kept.
  if (!missing.empty() && (code == kExitSuccess || code == kExitWarning)) return kExitFatal;
  return code;
}
