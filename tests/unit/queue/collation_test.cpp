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
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return collation.compare(a, b) < 0;
    });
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

TEST(Collation, SortedOrderAgreesWithCompareAndKeepsEqualTextsInPlace) {
    const std::vector<std::string> names{"Zebra.jpg", "apple.jpg", "b.jpg", "Apple.jpg",
                                         "b.jpg",     "10.jpg",    "9.jpg"};
    QtCollation english(QLocale(QLocale::English, QLocale::UnitedStates));
    FakeCollation fake;
    for (Collation* c : std::initializer_list<Collation*>{&english, &fake}) {
        const std::vector<std::size_t> order = c->sortedOrder(names);
        ASSERT_EQ(order.size(), names.size());
        for (std::size_t i = 1; i < order.size(); ++i)
            EXPECT_LE(c->compare(names[order[i - 1]], names[order[i]]), 0) << i;
        // The two "b.jpg" keep their order; digits compare as text.
        const auto first = std::find(order.begin(), order.end(), 2u);
        const auto second = std::find(order.begin(), order.end(), 4u);
        EXPECT_LT(first, second);
        EXPECT_LT(std::find(order.begin(), order.end(), 5u),
                  std::find(order.begin(), order.end(), 6u));
    }
}

}  // namespace
}  // namespace moravin
