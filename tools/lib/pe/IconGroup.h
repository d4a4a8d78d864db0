// An icon file (.ico) as the resources of an executable: one icon resource per image and the
// group that lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/pe/ResourceTree.h"

// Replaces the images of icon group `group` in `items` with every image of the icon file
// `ico`; the group keeps its id and language. False with `error` (and `items` unchanged) when
// `ico` is not an icon file: a bad header, an image outside the file, or one that is neither a
// bitmap nor PNG.
bool ReplaceIconGroup(std::vector<ResourceItem>& items, uint16_t group, const std::vector<uint8_t>& ico,
                      std::string& error);
