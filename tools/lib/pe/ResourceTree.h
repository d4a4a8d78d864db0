// The resource directory of an executable as a flat list (type, name, language, data), read from
// the resource section and written back as a fresh section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A type or name: a number, or a string when `text` is not empty.
struct ResourceKey {
  uint16_t id = 0;
  std::u16string text;
  bool operator==(const ResourceKey& o) const { return id == o.id && text == o.text; }
};

struct ResourceItem {
  ResourceKey type;
  ResourceKey name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
};

inline constexpr uint16_t kResIcon = 3;
inline constexpr uint16_t kResVersion = 16;
inline constexpr uint16_t kResGroupIcon = 14;
inline constexpr uint16_t kResManifest = 24;

// False with `error` for a directory that points outside `section` (loaded at `rva`) or nests
// other than type, name, language.
bool ReadResources(const std::vector<uint8_t>& section, uint32_t rva, std::vector<ResourceItem>& items,
                   std::string& error);

// The section for `items` when loaded at `rva`: the directories in the order the loader
// searches them (string names first, both kinds ascending), then the data, each on 8 bytes.
std::vector<uint8_t> WriteResources(const std::vector<ResourceItem>& items, uint32_t rva);

// The first item of `type` and `name` in any language, or null.
ResourceItem* FindResource(std::vector<ResourceItem>& items, uint16_t type, uint16_t name);
