// What an installer declares about itself, written into the resources of its copy of the module:
// the execution level it asks for, its icon and its version strings.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class ExecutionLevel { kAsInvoker, kRequireAdministrator, kHighestAvailable };

// The manifest's name of `level`.
const char* ExecutionLevelName(ExecutionLevel level);

struct ModuleIdentity {
  ExecutionLevel level = ExecutionLevel::kAsInvoker;
  std::vector<uint8_t> icon;  // an icon file; empty: the module's own icon stays
  std::vector<std::pair<std::string, std::string>> versionStrings;  // key, UTF-8 value
};

// Rewrites the resource section of `module` (a copy of the module's file) for `identity`. False
// with `error` when the module or the icon cannot be read, a version key or value is refused
// (VersionInfo.h), or the module's layout allows no new resource section; `module` is then
// unchanged. The checksum field is left to StampChecksum, once the file is whole.
bool ApplyModuleIdentity(std::vector<uint8_t>& module, const ModuleIdentity& identity, std::string& error);

// Icon group of the module whose images --icon replaces.
inline constexpr uint16_t kModuleIconGroup = 100;
