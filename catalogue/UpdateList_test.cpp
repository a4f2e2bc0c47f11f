/*
 * Checks the update-list rule through tables of server and local lists, comparing both lists after
 * the call as rendered text so a failure shows every entry in order.
 */
#include "catalogue/UpdateList.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

PatchList Make(std::initializer_list<PatchEntry> entries) {
    PatchList list;
    for (const PatchEntry& entry : entries) list.Append(entry);
    return list;
}

// "name (crc, aux); ..." in list order, so that a failure shows whole lists.
std::string Describe(const PatchList& list) {
    // The three parallel arrays must keep the same length through RemoveAt; a mismatch fails here
    // rather than in the loop below.
    EXPECT_EQ(list.crcs.size(), list.names.size());
    EXPECT_EQ(list.aux.size(), list.names.size());
    std::string str;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!str.empty()) str += "; ";
        str += list.names[i] + " (" + std::to_string(list.crcs[i]) + ", " +
               std::to_string(list.aux[i]) + ")";
    }
    return str;
}

TEST(BuildUpdateList, CasesOfTheRule) {
    struct Case {
        const char* pszWhat;
        PatchList server;
        PatchList local;
        const char* pszUpdate;
        const char* pszLocalAfter;
    } cases[] = {
        {"worked example",
         Make({{"viewer.EXE", 100, 1}, {"Maps.dat", 201, 1}, {"New.dll", 400, 1}}),
         Make({{"Viewer.exe", 100, 1}, {"Maps.dat", 200, 1}, {"Old.dll", 300, 1}}),
         "Maps.dat (201, 1); New.dll (400, 1)", "Maps.dat (200, 1); Old.dll (300, 1)"},
        {"empty local list", Make({{"a", 1, 1}, {"b", 2, 2}}), Make({}), "a (1, 1); b (2, 2)", ""},
        {"empty server list", Make({}), Make({{"a", 1, 1}}), "", "a (1, 1)"},
        {"second value differs", Make({{"a", 1, 2}}), Make({{"a", 1, 1}}), "a (1, 2)", "a (1, 1)"},
        {"lower CRC on the server", Make({{"a", 5, 1}}), Make({{"a", 6, 1}}), "a (5, 1)",
         "a (6, 1)"},
        {"negative values compare exactly", Make({{"a", -1, -1}}), Make({{"a", -1, -1}}), "", ""},
        {"backslash names from both sides", Make({{"X\\Y.DLL", 1, 1}}), Make({{"x\\y.dll", 1, 1}}),
         "", ""},
        {"duplicate server entries consume the one local entry", Make({{"A", 1, 1}, {"A", 1, 1}}),
         Make({{"A", 1, 1}}), "A (1, 1)", ""},
        {"first local entry of a name decides", Make({{"A", 2, 2}}),
         Make({{"A", 1, 1}, {"A", 2, 2}}), "A (2, 2)", "A (1, 1); A (2, 2)"},
        {"each duplicate local entry vouches once", Make({{"a", 1, 1}, {"A", 1, 1}, {"a", 1, 1}}),
         Make({{"A", 1, 1}, {"a", 1, 1}}), "a (1, 1)", ""},
        {"local-only entries stay untouched", Make({{"b", 1, 1}}),
         Make({{"a", 1, 1}, {"b", 1, 1}, {"c", 1, 1}}), "", "a (1, 1); c (1, 1)"},
        {"names differ beyond case", Make({{"a.dll", 1, 1}}), Make({{"a.dl", 1, 1}}),
         "a.dll (1, 1)", "a.dl (1, 1)"},
    };
    for (Case& c : cases) {
        BuildUpdateList(c.server, c.local);
        EXPECT_EQ(Describe(c.server), c.pszUpdate) << c.pszWhat;
        EXPECT_EQ(Describe(c.local), c.pszLocalAfter) << c.pszWhat;
    }
}

TEST(NeedsUpdate, RemovesTheLocalEntryOnlyOnAnExactMatch) {
    PatchList local = Make({{"a", 1, 1}, {"B", 2, 2}});
    // A differing aux and an unknown name both leave the local list as it was.
    EXPECT_TRUE(NeedsUpdate(local, "b", 2, 3));
    EXPECT_TRUE(NeedsUpdate(local, "c", 2, 2));
    EXPECT_EQ(Describe(local), "a (1, 1); B (2, 2)");
    // Only the exact match removes B, compared without regard to case against "b".
    EXPECT_FALSE(NeedsUpdate(local, "b", 2, 2));
    EXPECT_EQ(Describe(local), "a (1, 1)");
    // With B consumed, the same entry now finds no local match and needs updating.
    EXPECT_TRUE(NeedsUpdate(local, "b", 2, 2));
}

}  // namespace
