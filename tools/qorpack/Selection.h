// Which names a command works on: the patterns create leaves out (--exclude, --exclude-from) and
// the member names and patterns that list, test and extract take after the archive. Patterns use
// the wildcards of the module's masks ('*', '?'); '/' and '\' both separate folders.
#pragma once

#include <string>
#include <vector>

// A pattern in the form archive names take: folders separated by '\', without a leading "./"
// or a separator at either end.
std::string StoredPattern(const std::string& pattern);

class ExcludeList {
public:
  void add(const std::string& pattern);
  // One pattern a line; empty lines and lines starting with '#' are skipped, a CR before the
  // line feed is dropped. False when the file cannot be read (errno tells why).
  bool addFromFile(const std::string& file);
  bool empty() const { return patterns_.empty(); }
  // `stored` is a stored name in UTF-8 ('\' between folders). It is left out when a pattern
  // matches the whole name or any one of its folders and file names. On POSIX the match keeps
  // case, as the names of the tree do: two names that differ only in case are told apart, which
  // is what leaving one of them out needs.
  bool excludes(const std::string& stored) const;

private:
  std::vector<std::string> patterns_;
};

// The members named after the archive. Matching is the extraction's own (MaskMatchesName on the
// entry's narrow name: a folder selects what it holds, wildcards match the name part), so that
// what list shows is what test and extract take.
class MemberSelection {
public:
  explicit MemberSelection(const std::vector<std::string>& patterns);
  // No patterns: every entry.
  bool all() const { return masks_.empty(); }
  const std::vector<std::string>& masks() const { return masks_; }
  // Whether a pattern selects the entry named `name` (narrow, as extraction converts it); every
  // pattern that does is marked as used.
  bool selects(const char* name);
  // The patterns, as given, that selected nothing.
  std::vector<std::string> unmatched() const;

private:
  std::vector<std::string> given_;
  std::vector<std::string> masks_;
  std::vector<bool> used_;
};

// Names each pattern that selected nothing on the error stream; a run that did not fail
// otherwise then ends with the fatal code, as a name that is not there ends tar and unzip.
int ReportUnmatched(const MemberSelection& selection, int code);
