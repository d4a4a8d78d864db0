// Writes the traversal and link matrix for the Wine case: for row N, matrix-N.qor and the
// installer matrix-N.exe (the module in front of the same archive), and rows.txt with one line
// per row: N|windows code|outcome (nothing, inside, either)|link at|link target|folder link|label.
//
//   qormatrix OUTDIR MODULE OUTSIDE      (OUTSIDE: the Windows path '@' stands for)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TraversalMatrix.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qormatrix OUTDIR MODULE OUTSIDE\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<uint8_t> module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (module.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  std::u16string outside;
  for (const char* p = argv[3]; *p; p++) outside += char16_t(static_cast<unsigned char>(*p));
  std::ofstream rows(out / "rows.txt", std::ios::binary);
  const char* outcomes[] = {"nothing", "inside", "either"};
  int n = 0;
  for (const MatrixRow& row : TraversalMatrix()) {
    std::string error;
    const std::string base = "matrix-" + std::to_string(n);
    if (!WriteMatrixArchive(row, outside, out / (base + ".qor"), {}, error) ||
        !WriteMatrixArchive(row, outside, out / (base + ".exe"), module, error)) {
      std::fprintf(stderr, "%s: %s\n", row.label, error.c_str());
      return 1;
    }
    rows << n << '|' << row.windowsCode << '|' << outcomes[int(row.windowsOutcome)] << '|'
         << (row.link.at ? row.link.at : "") << '|' << (row.link.target ? row.link.target : "") << '|'
         << (row.link.folder ? 1 : 0) << '|' << row.label << '\n';
    n++;
  }
  return rows.good() ? 0 : 1;
}
