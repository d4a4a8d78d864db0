// Hostile entry names and links in the destination, one archive per row: shared by the host's
// table test and the generator that makes the same archives and installers for the Wine case.
// Each archive holds one file entry, `name`, with kMatrixContent as its data.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

inline constexpr const char* kMatrixContent = "matrix payload\n";

// What a row may leave behind: nothing at all, or the payload inside the destination.
enum class MatrixOutcome {
  kNothing,  // no file anywhere (the name was refused or is empty once made safe)
  kInside,   // a file with the payload somewhere inside the destination, nothing outside
  kEither,   // the system decides (a device, a name it trims); never outside
};

// A link the runner makes in the destination before the row runs.
struct MatrixLink {
  const char* at = nullptr;      // relative to the destination, '/' separated
  const char* target = nullptr;  // relative to the link's folder, '/' separated
  bool folder = false;
};

struct MatrixRow {
  const char* label;
  // The entry name in UTF-16. '@' stands for the absolute path of the row's "outside" folder (a
  // sibling of the destination), written with '\' and, on Windows, its drive.
  std::u16string name;
  // Exit codes the run must end with: on the host (qorpack) and on Windows (module and
  // qorpack.exe). Codes for a row that must not depend on the system are equal.
  int hostCode;
  int windowsCode;
  MatrixOutcome hostOutcome;
  MatrixOutcome windowsOutcome;
  MatrixLink link;
};

const std::vector<MatrixRow>& TraversalMatrix();

// `name` with '@' replaced by `outside` (UTF-16, '\' separators).
std::u16string MatrixName(const MatrixRow& row, const std::u16string& outside);

// Writes the row's archive to `path` (behind `module` when it is not empty). False with
// `error` set on failure.
bool WriteMatrixArchive(const MatrixRow& row, const std::u16string& outside, const std::filesystem::path& path,
                        const std::vector<uint8_t>& module, std::string& error);
