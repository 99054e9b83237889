// Moving the selected lines of the queue list, and the selection helpers.

#include <gtest/gtest.h>

#include "config/list_commands.h"

using namespace moravin;

namespace {

// Five lines "a" .. "e" for entries 1 .. 5, whose slots are 11 .. 15.
struct Lines {
    QueueList list;
    QueueHeader header;
    Lines() {
        for (int k = 1; k <= 5; ++k) {
            list.Lines.push_back(QueueListLine{std::string(1, char('a' + k - 1)), k, k % 3, false});
            // Entry numbers count from 1 and the elements of EntryOrder from 0, so entry 1 has its
            // slot 11 in element 0.
            header.SetEntryOrder(k - 1, 10 + k);
        }
        header.SetEntryCount(5);
    }
    std::string captions() const {
        std::string s;
        for (const auto& line : list.Lines) s += line.Caption;
        return s;
    }
    std::vector<int> slotOrder() const {
        std::vector<int> v;
        for (int k = 0; k < 5; ++k) v.push_back(header.EntryOrder(k));
        return v;
    }
};

// The result has five flags to match Lines, so the indexes must lie in 0 .. 4.
std::vector<bool> selection(std::initializer_list<int> indexes) {
    std::vector<bool> s(5, false);
    for (int i : indexes) s[std::size_t(i)] = true;
    return s;
}

}  // namespace

TEST(SelectedIndex, FromAndDownFrom) {
    const auto s = selection({1, 3});
    EXPECT_EQ(SelectedIndexFrom(s, 0), 1);
    EXPECT_EQ(SelectedIndexFrom(s, 2), 3);
    EXPECT_EQ(SelectedIndexFrom(s, 4), -1);
    EXPECT_EQ(SelectedIndexDownFrom(s, 4), 3);
    // A start beyond the end is taken as the last line, whereas -1 finds nothing.
    EXPECT_EQ(SelectedIndexDownFrom(s, 99), 3);
    EXPECT_EQ(SelectedIndexDownFrom(s, 2), 1);
    EXPECT_EQ(SelectedIndexDownFrom(s, 0), -1);
    EXPECT_EQ(SelectedIndexDownFrom(s, -1), -1);
}

TEST(MoveSelection, UpLeavesLinesBlockedAtTheTopAndSwapsTheSlots) {
    Lines l;
    auto s = selection({0, 1, 3});
    EXPECT_EQ(MoveSelectionStep(l.list, s, l.header, kMoveUp), 2);
    EXPECT_EQ(l.captions(), "abdce");
    EXPECT_EQ(s, selection({0, 1, 2}));
    // The numbers stay with the positions; elements 2 and 3 of EntryOrder swapped.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(l.list.Lines[std::size_t(k)].EntryNumber, k + 1);
    EXPECT_EQ(l.slotOrder(), (std::vector<int>{11, 12, 14, 13, 15}));
    // The image travels with its line, unlike the number: "d" was built with k = 4.
    EXPECT_EQ(l.list.Lines[2].ImageIndex, 4 % 3);
}

TEST(MoveSelection, DownMovesABlockTogetherUntilTheBottom) {
    Lines l;
    auto s = selection({1, 2});
    // The block "bc" changes places with "d" below it; the result 3 is the new index of its lower
    // line.
    EXPECT_EQ(MoveSelectionStep(l.list, s, l.header, kMoveDown), 3);
    EXPECT_EQ(l.captions(), "adbce");
    EXPECT_EQ(s, selection({2, 3}));
    MoveSelectionStep(l.list, s, l.header, kMoveDown);
    EXPECT_EQ(l.captions(), "adebc");
    // At the bottom nothing can move, which gives -1 and leaves lines and slots as they were.
    EXPECT_EQ(MoveSelectionStep(l.list, s, l.header, kMoveDown), -1);
    EXPECT_EQ(l.captions(), "adebc");
    // The slots follow the captions "adebc": "d" and "e" bring 14 and 15 forward, and "b" and "c"
    // take 12 and 13 to the end.
    EXPECT_EQ(l.slotOrder(), (std::vector<int>{11, 14, 15, 12, 13}));
}

TEST(MoveSelection, TheLastLineCannotMoveDownNorTheFirstUp) {
    Lines l;
    auto last = selection({4});
    EXPECT_EQ(MoveSelectionStep(l.list, last, l.header, kMoveDown), -1);
    auto first = selection({0});
    EXPECT_EQ(MoveSelectionStep(l.list, first, l.header, kMoveUp), -1);
    EXPECT_EQ(l.captions(), "abcde");
    EXPECT_EQ(l.slotOrder(), (std::vector<int>{11, 12, 13, 14, 15}));
}

TEST(MoveRepeat, OnceAtOnceThenAfterHalfASecondThenEvery50ms) {
    // The argument is the interval that has just run out and the result is the next one, so 50
    // repeats itself.
    EXPECT_EQ(NextMoveInterval(kFirstMoveInterval), 500);
    EXPECT_EQ(NextMoveInterval(500), 50);
    EXPECT_EQ(NextMoveInterval(50), 50);
}
