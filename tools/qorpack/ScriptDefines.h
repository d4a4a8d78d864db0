// Build-time values of an installer script: -D NAME=VALUE replaces ${NAME} in the script as it
// is stored. The module's own run-time references, %NAME%, are left as they are.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using ScriptDefines = std::map<std::string, std::string>;

// "NAME=VALUE" into `defines`; false with `error` when the text is not of that form (NAME is
// letters, digits and '_', not starting with a digit).
bool AddScriptDefine(const std::string& text, ScriptDefines& defines, std::string& error);

// Replaces every ${NAME} of the script file (UTF-8, ASCII, or UTF-16LE after its byte-order mark,
// which stays UTF-16LE) by its value. A ${NAME} without a -D is an error: false, with the message
// in `error` and its line in `line`. "${" not followed by a name and '}' stays as it is; a file
// without "${" stays byte for byte.
bool ApplyScriptDefines(std::vector<uint8_t>& file, const ScriptDefines& defines, std::string& error, int& line);
