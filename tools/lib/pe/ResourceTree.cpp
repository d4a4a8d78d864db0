/*
 * Converts a resource section between its on-disk tree and a flat list of items. The tree has
 * three levels, type, name and language, and each item is one path through it with the data at its
 * end. Reading walks the levels in nested loops and checks each offset before following it.
 * Writing rebuilds and sorts the tree, assigns a place to every part in a first pass, and fills in
 * the bytes in a second, when all the offsets that refer forward are known.
 */
#include "tools/lib/pe/ResourceTree.h"

#include <algorithm>
#include <map>

namespace {

// The same bit has two uses: in an entry's target it marks a subdirectory rather than a data
// entry, in an entry's key an offset to a string rather than an id.
constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr uint32_t kNamed = 0x80000000u;
constexpr size_t kDirectoryHeader = 16;
constexpr size_t kDirectoryEntry = 8;
constexpr size_t kDataEntry = 16;

uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

struct Reader {
  const std::vector<uint8_t>& s;
  uint32_t rva;
  std::string& error;

  // Comparing with the remaining space avoids forming at + size, which could overflow.
  bool fits(uint64_t at, uint64_t size) const { return at <= s.size() && size <= s.size() - at; }

  // The entries of the directory at `at`: (key, target) pairs.
  bool entries(uint32_t at, std::vector<std::pair<ResourceKey, uint32_t>>& out) {
    if (!fits(at, kDirectoryHeader)) return false;
    // Named and id entries are counted separately but stored as one run.
    const size_t n = size_t(Get16(s, at + 12)) + Get16(s, at + 14);
    if (!fits(at + kDirectoryHeader, n * kDirectoryEntry)) return false;
    for (size_t i = 0; i < n; i++) {
      const size_t e = at + kDirectoryHeader + i * kDirectoryEntry;
      const uint32_t name = Get32(s, e);
      ResourceKey key;
      if (name & kNamed) {
        const uint32_t p = name & ~kNamed;
        // A name is a 16-bit length followed by that many UTF-16 units. The length itself must lie
        // inside the section before it can be used in the second check.
        if (!fits(p, 2) || !fits(p + 2, size_t(Get16(s, p)) * 2)) return false;
        for (size_t c = 0; c < Get16(s, p); c++) key.text.push_back(char16_t(Get16(s, p + 2 + 2 * c)));
      } else {
        key.id = uint16_t(name);
      }
      out.emplace_back(key, Get32(s, e + 4));
    }
    return true;
  }
};

// Named entries first, in code-unit order (what the loader's binary search expects for the
// upper-case names resource compilers store), then ids ascending.
bool KeyBefore(const ResourceKey& a, const ResourceKey& b) {
  if (a.text.empty() != b.text.empty()) return !a.text.empty();
  return a.text.empty() ? a.id < b.id : a.text < b.text;
}

// Nodes borrow their items, so the list passed to WriteResources must outlive the tree.
struct Node {
  ResourceKey key;
  std::vector<Node> children;  // empty at a language: then `item` is set
  const ResourceItem* item = nullptr;
};

// Finds or adds the child for a key. The reference holds only until the parent gets another child,
// as that may move its siblings.
Node& Child(Node& parent, const ResourceKey& key) {
  for (Node& c : parent.children)
    if (c.key == key) return c;
  parent.children.push_back(Node{key, {}, nullptr});
  return parent.children.back();
}

// Has to run before pointers to nodes are stored, because sorting moves them.
void SortTree(Node& node) {
  std::sort(node.children.begin(), node.children.end(),
            [](const Node& a, const Node& b) { return KeyBefore(a.key, b.key); });
  for (Node& c : node.children) SortTree(c);
}

}  // namespace

bool ReadResources(const std::vector<uint8_t>& section, uint32_t rva, std::vector<ResourceItem>& items,
                   std::string& error) {
  Reader r{section, rva, error};
  // Set in advance for every failing return below and cleared on success. After a failure items
  // may hold the entries read so far.
  error = "the module's resource directory is damaged";
  items.clear();
  std::vector<std::pair<ResourceKey, uint32_t>> types, names, languages;
  if (!r.entries(0, types)) return false;
  for (const auto& [type, typeTarget] : types) {
    // A type and a name must lead to a subdirectory and a language to data. The depth is thus
    // fixed, and offsets that point back up the tree cannot cause endless descent.
    if (!(typeTarget & kSubdirectory)) return false;
    names.clear();
    if (!r.entries(typeTarget & ~kSubdirectory, names)) return false;
    for (const auto& [name, nameTarget] : names) {
      if (!(nameTarget & kSubdirectory)) return false;
      languages.clear();
      if (!r.entries(nameTarget & ~kSubdirectory, languages)) return false;
      for (const auto& [language, leaf] : languages) {
        if ((leaf & kSubdirectory) || !r.fits(leaf, kDataEntry)) return false;
        const uint32_t dataRva = Get32(section, leaf), size = Get32(section, leaf + 4);
        // Data is located by RVA, unlike directories and names, which use offsets from the
        // section's start. With the section at 0x5000, data at 0x5120 begins at offset 0x120.
        if (dataRva < rva || !r.fits(dataRva - rva, size)) return false;
        ResourceItem item;
        item.type = type;
        item.name = name;
        item.language = language.id;
        item.codePage = Get32(section, leaf + 8);
        item.data.assign(section.begin() + (dataRva - rva), section.begin() + (dataRva - rva + size));
        items.push_back(std::move(item));
      }
    }
  }
  error.clear();
  return true;
}

std::vector<uint8_t> WriteResources(const std::vector<ResourceItem>& items, uint32_t rva) {
  Node root;
  for (const ResourceItem& item : items) {
    // Items that agree in type, name and language share one leaf, and the last of them is the one
    // written.
    Node& language = Child(Child(Child(root, item.type), item.name), ResourceKey{item.language, {}});
    language.item = &item;
  }
  SortTree(root);

  // Places: every directory, breadth first, then the data entries, the names, the data.
  std::vector<const Node*> directories{&root};
  // The list grows while it is walked, hence the index. The inner loop runs over the node's own
  // children, which the appending does not disturb.
  for (size_t i = 0; i < directories.size(); i++)
    for (const Node& c : directories[i]->children)
      if (!c.children.empty()) directories.push_back(&c);
  std::map<const Node*, uint32_t> placeOf;
  // The root is placed first, at offset 0, where reading starts.
  uint32_t at = 0;
  for (const Node* d : directories) {
    placeOf[d] = at;
    at += uint32_t(kDirectoryHeader + kDirectoryEntry * d->children.size());
  }
  std::vector<const Node*> leaves;
  for (const Node* d : directories)
    for (const Node& c : d->children)
      if (c.children.empty()) leaves.push_back(&c);
  for (const Node* leaf : leaves) {
    placeOf[leaf] = at;
    at += kDataEntry;
  }
  // Each distinct name is stored once, and all entries that use it share its offset.
  std::map<std::u16string, uint32_t> nameAt;
  for (const Node* d : directories)
    for (const Node& c : d->children)
      if (!c.key.text.empty() && !nameAt.count(c.key.text)) {
        nameAt[c.key.text] = at;
        at += uint32_t(2 + 2 * c.key.text.size());
      }
  std::vector<uint32_t> dataAt;
  for (const Node* leaf : leaves) {
    // Each item's data starts at a multiple of 8: 0x4D becomes 0x50.
    at = (at + 7) & ~7u;
    dataAt.push_back(at);
    at += uint32_t(leaf->item->data.size());
  }

  // Fields not set below, such as a directory's time stamp, and the gaps between data stay zero.
  std::vector<uint8_t> out(at, 0);
  for (const Node* d : directories) {
    const uint32_t p = placeOf[d];
    // Sorting has put the named children first, so two counts are enough to split the run.
    const size_t named = size_t(std::count_if(d->children.begin(), d->children.end(),
                                              [](const Node& c) { return !c.key.text.empty(); }));
    Put16(out, p + 12, uint32_t(named));
    Put16(out, p + 14, uint32_t(d->children.size() - named));
    for (size_t i = 0; i < d->children.size(); i++) {
      const Node& c = d->children[i];
      const size_t e = p + kDirectoryHeader + i * kDirectoryEntry;
      // The flag applies to the name's offset alone; an id is written as it is.
      Put32(out, e, c.key.text.empty() ? c.key.id : nameAt[c.key.text] | kNamed);
      Put32(out, e + 4, c.children.empty() ? placeOf[&c] : placeOf[&c] | kSubdirectory);
    }
  }
  for (const auto& [text, p] : nameAt) {
    Put16(out, p, uint32_t(text.size()));
    for (size_t i = 0; i < text.size(); i++) Put16(out, p + 2 + 2 * i, text[i]);
  }
  for (size_t i = 0; i < leaves.size(); i++) {
    const ResourceItem& item = *leaves[i]->item;
    // The one place where rva enters the output: a section written for one address cannot be used
    // at another.
    Put32(out, placeOf[leaves[i]], rva + dataAt[i]);
    Put32(out, placeOf[leaves[i]] + 4, uint32_t(item.data.size()));
    Put32(out, placeOf[leaves[i]] + 8, item.codePage);
    std::copy(item.data.begin(), item.data.end(), out.begin() + dataAt[i]);
  }
  return out;
}

// Returns the first match in whatever language it is. The pointer is valid only while the vector
// keeps its elements in place.
ResourceItem* FindResource(std::vector<ResourceItem>& items, uint16_t type, uint16_t name) {
  for (ResourceItem& item : items)
    if (item.type.text.empty() && item.type.id == type && item.name.text.empty() && item.name.id == name)
      return &item;
  return nullptr;
}
