/*
 * Filters a server patch list down to the entries a local list cannot vouch for, consuming each
 * local entry as it matches.
 */
#include "catalogue/UpdateList.h"

#include "framework/Text.h"

bool NeedsUpdate(PatchList& localList, const std::string& name, std::int32_t crc,
                 std::int32_t aux) {
    const std::size_t nCount = localList.size();
    for (std::size_t i = 0; i < nCount; ++i) {
        if (AfxCompareNoCase(localList.names[i], name) != 0) continue;
        if (localList.crcs[i] != crc) return true;
        if (localList.aux[i] != aux) return true;
        localList.RemoveAt(i);
        return false;
    }
    return true;
}

void BuildUpdateList(PatchList& serverList, PatchList& localList) {
    std::size_t i = 0;
    // i advances only when the entry stays, because RemoveAt shifts the next entry into slot i.
    while (i < serverList.size()) {
        if (!NeedsUpdate(localList, serverList.names[i], serverList.crcs[i], serverList.aux[i])) {
            serverList.RemoveAt(i);
        } else {
            ++i;
        }
    }
}
