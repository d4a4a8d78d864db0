// Placeholder until translations are read.
#include "shell/MessageTable.h"

void LoadMessageTable(const char*, const WideChar*) {}
