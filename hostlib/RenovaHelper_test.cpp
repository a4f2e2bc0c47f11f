// Construction, copy and assignment of the exported class.
#include "TamRenova8/RenovaHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

// Collects the six texts in the constructor's argument order, so that one comparison covers the
// whole state.
std::vector<std::string> Texts(const CRenovaHelper& h) {
    return {h.m_strCaption,   h.m_strPatchInfoName, h.m_strWorkSubdir,
            h.m_strServerUrl, h.m_strServerUrl2,    h.m_strHostExe};
}

TEST(RenovaHelper, ConstructorCopiesTheTextsInOrder) {
    const CRenovaHelper helper("caption", "info", "work", "url", "url2", "exe");
    EXPECT_EQ(Texts(helper),
              (std::vector<std::string>{"caption", "info", "work", "url", "url2", "exe"}));
}

// A null pointer in any position gives an empty text there and nowhere else.
TEST(RenovaHelper, NullTextIsEmpty) {
    const std::vector<std::string> vecAll = {"caption", "info", "work", "url", "url2", "exe"};
    // Each pass nulls exactly one argument, so six helpers are checked.
    for (std::size_t nNull = 0; nNull < vecAll.size(); ++nNull) {
        const char* apsz[6];
        for (std::size_t i = 0; i < 6; ++i) apsz[i] = i == nNull ? nullptr : vecAll[i].c_str();
        const CRenovaHelper helper(apsz[0], apsz[1], apsz[2], apsz[3], apsz[4], apsz[5]);
        std::vector<std::string> vecExpected = vecAll;
        vecExpected[nNull].clear();
        EXPECT_EQ(Texts(helper), vecExpected) << "null argument " << nNull + 1;
    }
}

TEST(RenovaHelper, CopiesAreIndependent) {
    const CRenovaHelper original("caption", "info", "work", "url", "url2", "exe");
    CRenovaHelper copy(original);
    // Starting from six empty texts, the assignment has to overwrite every member.
    CRenovaHelper assigned(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    assigned = original;
    EXPECT_EQ(Texts(copy), Texts(original));
    EXPECT_EQ(Texts(assigned), Texts(original));

    // Each object has its own strings, so changing a copy does not change the original.
    copy.m_strServerUrl = "changed";
    assigned.m_strCaption = "changed";
    EXPECT_EQ(original.m_strServerUrl, "url");
    EXPECT_EQ(original.m_strCaption, "caption");
}

TEST(RenovaHelper, SelfAssignmentKeepsTheTexts) {
    // The null fifth argument is expected to be read back as "", as in NullTextIsEmpty.
    CRenovaHelper helper("caption", "info", "work", "url", nullptr, "exe");
    CRenovaHelper& same = helper;
    // Assigning through a reference to the same object takes the this == &other early return.
    helper = same;
    EXPECT_EQ(Texts(helper),
              (std::vector<std::string>{"caption", "info", "work", "url", "", "exe"}));
}

// Deleting through the base pointer runs the class's destructor.
TEST(RenovaHelper, DestructorIsVirtual) {
    static_assert(std::has_virtual_destructor<CRenovaHelper>::value, "virtual destructor");
    struct CDerived : CRenovaHelper {
        explicit CDerived(bool& bDestroyed)
            : CRenovaHelper("c", "i", "w", "u", nullptr, "e"), m_bDestroyed(bDestroyed) {}
        ~CDerived() override { m_bDestroyed = true; }
        bool& m_bDestroyed;
    };
    bool bDestroyed = false;
    // Deleting through the base pointer only reaches ~CDerived if the base destructor is virtual,
    // which the static_assert also requires.
    CRenovaHelper* pHelper = new CDerived(bDestroyed);
    delete pHelper;
    EXPECT_TRUE(bDestroyed);
}

}  // namespace
