// The update list: the server list reduced to the entries that must be
// downloaded.
//
// The rule is equality, not order: a server entry needs updating when no
// local entry carries its name (compared without regard to letter case), or
// when the first local entry with that name differs in crc or aux. A local
// entry that matches exactly is consumed, so it can vouch for one server entry
// only. Both functions run on the caller's thread and cannot fail.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/PatchInfo.h"

// True when the server entry (name, crc, aux) must be downloaded. When it
// returns false it has removed the matching local entry from localList.
// Only the first local entry with the name is looked at.
bool NeedsUpdate(PatchList& localList, const std::string& name, std::int32_t crc, std::int32_t aux);

// Removes from serverList, in place and in order, every entry for which
// NeedsUpdate is false; what remains is the update list. Consumes the
// matching entries of localList.
void BuildUpdateList(PatchList& serverList, PatchList& localList);
