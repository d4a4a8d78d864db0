// The translation block of an installer: checked and completed from a translator's file, and the
// template a translator starts from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The block as it goes between the module and the archive. `file` is the translator's text:
// in the ANSI code page of the systems the installer is meant for, or UTF-8 (a byte-order mark
// is dropped) converted to the Windows code page `codePage` when that is not 0. The marker line
// is added when the text does not begin with it, and a line end when the last line has none
// (the archive's bytes would otherwise join it). False with `error` for a text the module could
// not read whole: one that holds the archive marker or a zero byte, is longer than 65,536 bytes,
// or has characters the code page lacks.
bool PrepareTranslationBlock(const std::vector<uint8_t>& file, int codePage, std::vector<uint8_t>& block,
                             std::string& error);

// False with `error` when the module's file would hide the block from the module's search: a
// module too long for the search to reach the block, or one that holds either marker itself.
bool CheckModuleForTranslation(const std::vector<uint8_t>& module, std::string& error);

// Every English text of the module with its key: the messages, then each dialog's title and
// control texts, size factors and the layout direction. Each entry holds the English text (so
// an untranslated entry changes nothing) below a comment line that shows it.
std::string TranslationTemplate();

// The dialog texts of the module's templates, as read from its resource script.
struct DialogText {
  std::string dialog;
  std::string text;
};
std::vector<DialogText> ModuleDialogTexts();
