/*
 * Swaps one icon group in a list of resource items for the images of an icon file. The file is
 * validated completely before any item is touched, so a refusal leaves the list as it was. After
 * that the old group's image ids are gathered, the items that stay are moved to a new list, and
 * the new images and their group are appended under free ids. The new list replaces the old one in
 * the last step.
 */
#include "tools/lib/pe/IconGroup.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

constexpr size_t kFileHeader = 6;   // reserved, type (1), count
constexpr size_t kFileEntry = 16;   // width, height, colours, reserved, planes, bits, size, offset
constexpr size_t kGroupEntry = 14;  // the same with the resource id in place of the offset

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Looks only at how the image begins: the PNG signature, or a first dword of 40. The pixel data
// behind it is not examined.
bool IsImage(const uint8_t* data, size_t size) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return true;
  return size >= 40 && Get32(data) == 40;  // BITMAPINFOHEADER, XOR and AND masks behind it
}

}  // namespace

bool ReplaceIconGroup(std::vector<ResourceItem>& items, uint16_t group, const std::vector<uint8_t>& ico,
                      std::string& error) {
  error = "not an icon file";
  if (ico.size() < kFileHeader || Get16(&ico[0]) != 0 || Get16(&ico[2]) != 1) return false;
  const size_t count = Get16(&ico[4]);
  if (count == 0 || ico.size() < kFileHeader + count * kFileEntry) return false;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* e = &ico[kFileHeader + i * kFileEntry];
    const uint64_t size = Get32(e + 8), offset = Get32(e + 12);
    // The subtraction cannot wrap, because it is reached only once offset is known to be at most
    // the file size.
    if (offset > ico.size() || size > ico.size() - offset || !IsImage(&ico[offset], size_t(size))) {
      error = "not an icon file (image " + std::to_string(i + 1) + " is damaged)";
      return false;
    }
  }

  ResourceItem* old = FindResource(items, kResGroupIcon, group);
  // The language is copied now because the loop below moves items away, including the data that
  // old points to.
  const uint16_t language = old ? old->language : 1033;
  std::set<uint16_t> dropped;
  if (old && old->data.size() >= kFileHeader) {
    // The stored count is capped by the entries that fit: 34 bytes hold (34 - 6) / 14 = 2 entries,
    // even if the count says 5.
    const size_t n = std::min<size_t>(Get16(&old->data[4]), (old->data.size() - kFileHeader) / kGroupEntry);
    for (size_t i = 0; i < n; i++) dropped.insert(Get16(&old->data[kFileHeader + i * kGroupEntry + 12]));
  }
  std::vector<ResourceItem> kept;
  std::set<uint16_t> used;
  for (ResourceItem& item : items) {
    const bool icon = item.type.text.empty() && item.type.id == kResIcon && item.name.text.empty();
    const bool thisGroup = item.type.text.empty() && item.type.id == kResGroupIcon && item.name.text.empty() &&
                           item.name.id == group;
    if (thisGroup || (icon && dropped.count(item.name.id))) continue;
    // Ids of icons that stay are taken. With 1 and 3 in use, two new images get 2 and 4.
    if (icon) used.insert(item.name.id);
    kept.push_back(std::move(item));
  }

  ResourceItem groupItem;
  groupItem.type.id = kResGroupIcon;
  groupItem.name.id = group;
  groupItem.language = language;
  groupItem.data.assign(kFileHeader + count * kGroupEntry, 0);
  std::copy(ico.begin(), ico.begin() + kFileHeader, groupItem.data.begin());
  uint16_t next = 1;
  for (size_t i = 0; i < count; i++) {
    while (used.count(next)) next++;
    const uint8_t* e = &ico[kFileHeader + i * kFileEntry];
    uint8_t* g = &groupItem.data[kFileHeader + i * kGroupEntry];
    // Both entry layouts agree in their first 12 bytes, up to and including the size; only the
    // last field differs, a 4-byte offset in the file and a 2-byte id in the group.
    std::memcpy(g, e, 12);
    Put16(g + 12, next);
    ResourceItem image;
    image.type.id = kResIcon;
    image.name.id = next++;
    image.language = language;
    image.data.assign(ico.begin() + Get32(e + 12), ico.begin() + Get32(e + 12) + Get32(e + 8));
    kept.push_back(std::move(image));
  }
  kept.push_back(std::move(groupItem));
  items = std::move(kept);
  error.clear();
  return true;
}
