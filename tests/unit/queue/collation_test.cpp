// The name order of the queue lists: the fake's model of a locale and the system's collation.

#include <gtest/gtest.h>

#include <QLocale>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fake/fake_collation.h"
#include "platform/linux/qt_collation.h"

namespace moravin {
namespace {

template <typename C>
std::vector<std::string> sorted(C& collation, std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return collation.compare(a, b) < 0; });
    return names;
}

TEST(Collation, FakeSortsAlphabeticallyWithLowerCaseFirstOnTies) {
    FakeCollation fake;
    EXPECT_EQ(sorted(fake, {"cherry", "Banana", "apple", "Apple", "b"}),
              (std::vector<std::string>{"apple", "Apple", "b", "Banana", "cherry"}));
    EXPECT_EQ(fake.compare("same", "same"), 0);
    EXPECT_LT(fake.compare("img", "img2"), 0);
}

TEST(Collation, SystemCollationIsLocaleAwareAndCaseSensitive) {
    QtCollation english(QLocale(QLocale::English, QLocale::UnitedStates));
    // A byte order would put every capital first.
    EXPECT_LT(english.compare("apple", "Banana"), 0);
    EXPECT_LT(english.compare("Banana", "cherry"), 0);
    EXPECT_NE(english.compare("a.jpg", "A.jpg"), 0);
    EXPECT_EQ(english.compare("x.jpg", "x.jpg"), 0);
    // Accented letters sort beside their base letter, not after z.
    EXPECT_LT(english.compare("\xc3\xa9t\xc3\xa9.jpg", "zoo.jpg"), 0);
}

}  // namespace
}  // namespace moravin
