/*
 * Applies an execution level, an icon and version strings to a module held in memory. The resource
 * section is unpacked into a list of items, each step edits that list, and the list is packed and
 * put back at the end. Since the module's bytes are written only by that last call, a failure in
 * an earlier step leaves them untouched.
 */
#include "tools/lib/pe/ModuleIdentity.h"

#include "tools/lib/pe/IconGroup.h"
#include "tools/lib/pe/PeImage.h"
#include "tools/lib/pe/ResourceTree.h"
#include "tools/lib/pe/VersionInfo.h"

namespace {

constexpr char kLevelElement[] = "<requestedExecutionLevel";

// Sets the level attribute of the manifest's requestedExecutionLevel element, adding the
// element before the end of the assembly where the manifest has none.
bool SetManifestLevel(std::vector<uint8_t>& manifest, ExecutionLevel level) {
  std::string text(manifest.begin(), manifest.end());
  const std::string value = ExecutionLevelName(level);
  size_t at = text.find(kLevelElement);
  if (at != std::string::npos) {
    const size_t end = text.find('>', at);
    const size_t attr = text.find("level=\"", at);
    // The attribute has to start before the element's closing bracket; otherwise the match belongs
    // to a later element, whose value would be overwritten.
    if (end == std::string::npos || attr == std::string::npos || attr > end) return false;
    // 7 is the length of level=" so open is the first character of the value.
    const size_t open = attr + 7, close = text.find('"', open);
    if (close == std::string::npos || close > end) return false;
    text.replace(open, close - open, value);
  } else {
    // Searching from the end finds the last closing tag, so the new block becomes the last child
    // of the element closed there.
    at = text.rfind("</assembly>");
    if (at == std::string::npos) return false;
    text.insert(at, "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>\n" +
                        std::string(kLevelElement) + " level=\"" + value +
                        "\"/>\n</requestedPrivileges></security></trustInfo>\n");
  }
  manifest.assign(text.begin(), text.end());
  return true;
}

}  // namespace

const char* ExecutionLevelName(ExecutionLevel level) {
  switch (level) {
    case ExecutionLevel::kRequireAdministrator: return "requireAdministrator";
    case ExecutionLevel::kHighestAvailable: return "highestAvailable";
    case ExecutionLevel::kAsInvoker: break;
  }
  // Reached for kAsInvoker and for a value outside the enumeration.
  return "asInvoker";
}

bool ApplyModuleIdentity(std::vector<uint8_t>& module, const ModuleIdentity& identity, std::string& error) {
  PeImage image;
  if (!ParsePeImage(module, image, error)) return false;
  uint32_t rva;
  std::vector<uint8_t> section;
  if (!ResourceSection(module, image, rva, section)) {
    error = "the module has no resources";
    return false;
  }
  std::vector<ResourceItem> items;
  if (!ReadResources(section, rva, items, error)) return false;

  ResourceItem* manifest = FindResource(items, kResManifest, 1);
  if (!manifest || !SetManifestLevel(manifest->data, identity.level)) {
    error = "the module has no manifest whose execution level can be set";
    return false;
  }
  if (!identity.icon.empty() && !ReplaceIconGroup(items, kModuleIconGroup, identity.icon, error)) return false;
  if (!identity.versionStrings.empty()) {
    // Looked up only after the icon step, which replaces the whole vector and so invalidates
    // earlier pointers into it, manifest among them.
    ResourceItem* version = FindResource(items, kResVersion, 1);
    if (!version) {
      error = "the module has no version resource";
      return false;
    }
    if (!SetVersionStrings(version->data, identity.versionStrings, error)) return false;
  }
  // The section keeps its address, so the data addresses inside it are built for the same rva it
  // was read with.
  return ReplaceResourceSection(module, WriteResources(items, rva), error);
}
