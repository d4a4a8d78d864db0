// The service entries that belong to the file or folder just extracted: its security descriptor
// ("ACL") and its named data streams ("STM", one entry per stream). Both exist only on NT-family
// systems; elsewhere they are skipped without a message and counted (SkippedServiceEntries).
#pragma once

#include <cstdint>

#include "platform/Types.h"

class ArchiveReader;
struct ExtractSettings;

// Dispatches the reader's current service entry (compared by name, case and all): "ACL" when the
// settings restore security, "STM" always; other names do nothing. `name` and `wide` (may be
// null) are the output's names; `password` (kPasswordBufferSize bytes) is the run's, so that
// encrypted service data opens with a password typed at an entry prompt too.
void ApplyServiceEntry(const ExtractSettings& settings, ArchiveReader& reader,
                       const char* password, const char* name, const WideChar* wide);

// Sets owner, group and DACL (and the SACL when the process holds "SeSecurityPrivilege") from the
// entry's descriptor. A failure, a descriptor whose parts lie outside its data included, raises
// the exit status to 1 and logs text 996 (which has no English text: nothing shows).
void ApplySecurity(ArchiveReader& reader, const char* password, const char* name,
                   const WideChar* wide);

// Writes the entry's data as the stream its header data names (UTF-16LE ":name" or
// ":name:$DATA"). Names without the leading ':' or with a path separator are skipped silently;
// a type other than $DATA (":x:$INDEX_ALLOCATION" would make a folder) or an empty stream name
// (the file's own data) is skipped with a warning; a path of 1026 units or more sets exit
// status 3. The base file keeps its times and its read-only attribute. A stream whose data fails
// its check is removed again.
void ExtractStream(ArchiveReader& reader, const char* password, const char* name,
                   const WideChar* wide);

// Requests "SeSecurityPrivilege" (recorded) and "SeRestorePrivilege" once per process.
void EnableSecurityPrivileges();

// "ACL" and "STM" entries this process left unapplied because the system has no such thing.
int SkippedServiceEntries();

// Tests only: forget the privilege request and the skip count.
void ResetServiceEntryState();

// A self-relative SECURITY_DESCRIPTOR of `size` bytes whose owner, group and ACLs all lie within
// it. The system reads the parts at the offsets the descriptor gives, wherever they point.
bool IsSelfContainedDescriptor(const uint8_t* descriptor, size_t size);
