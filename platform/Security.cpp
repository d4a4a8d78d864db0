/*
 * Keeps one process-wide table pointer; while it is null, lookups fall back to the backend's own
 * table.
 */
#include "platform/Security.h"

namespace {
const SecurityOps* gSecurityOps = nullptr;
}  // namespace

const SecurityOps& Security() { return gSecurityOps ? *gSecurityOps : DefaultSecurityOps(); }

const SecurityOps* SetSecurityOps(const SecurityOps* ops) {
  const SecurityOps* previous = gSecurityOps;
  gSecurityOps = ops;
  return previous;
}
