// A folder queue's tree on real files: the order of a tree listing, what a walk leaves out
// (hidden folders, folders seen once already through a link, folders that vanish), its bounds,
// and the watcher of a tree following new subfolders.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "queue/filthread.h"
#include "queue/folder_tree.h"
#include "queue/queue_state.h"
#include "within.h"

namespace moravin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using moravin::testing::within;
using Names = std::vector<std::string>;

// Builds small folder trees on disk and checks what ListPictureTree returns for them, then checks
// that a watcher started by StartWatching sets FolderChanged when a tree changes. SetUp makes a
// fresh root and TearDown removes it, so the tests share no files. Names go into touch and come
// out of the listing relative to that root, so expected lists can be written literally. A listing
// that fails is given a list with something in it already, which must come back as it was.
constexpr const char* kMasks = "*.jpg;*.png";

class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/moravin-folder-tree-XXXXXX";
        root = ::mkdtemp(name);
        // The closing slash lets the tests append relative names directly.
        root += '/';
    }
    void TearDown() override { fs::remove_all(root); }
    void touch(const std::string& relative) {
        fs::create_directories(fs::path(root + relative).parent_path());
        std::ofstream(root + relative) << "x";
    }
    Names tree(const PictureListing& listing = {true, {}, kMaxTreePictures}) {
        // The old entry must be gone from the result: a listing that appended instead of replacing
        // would fail every comparison made with this helper.
        Names list{"untouched"};
        EXPECT_TRUE(ListPictureTree(list, root, kMasks, listing));
        return list;
    }
    std::string root;
};

TEST_F(FolderTreeTest, AFolderComesBeforeItsSubfoldersInNameOrder) {
    for (const char* name : {"b.jpg", "A.png", "notes.txt", "2020/z.jpg", "2019/Summer/c.jpg",
                             "2019/a.jpg", "2019/spring/d.png", "empty/readme.txt"})
        touch(name);
    // Letter case is ignored in the order: by bytes "Summer" would come before "spring". The two
    // .txt files match no mask, so the folder "empty" leaves no trace.
    EXPECT_EQ(tree(), (Names{"A.png", "b.jpg", "2019/a.jpg", "2019/spring/d.png",
                             "2019/Summer/c.jpg", "2020/z.jpg"}));
    // Without subfolders the listing is the root's alone, as before.
    Names flat;
    ASSERT_TRUE(ListPictureTree(flat, root, kMasks));
    EXPECT_EQ(flat, (Names{"A.png", "b.jpg"}));
}

TEST_F(FolderTreeTest, HiddenFoldersAndFoldersSeenBeforeAreLeftOut) {
    touch("album/a.jpg");
    touch(".thumbnails/t.jpg");
    touch("album/.cache/c.jpg");
    touch(".hidden-file.jpg");                              // only folders are hidden from a tree
    // The link leads from album back to the root, which the walk has already entered.
    fs::create_directory_symlink("..", root + "album/up");  // a loop
    // "same-album" sorts after "album", so the folder is reached under its own name first and the
    // link is the one dropped.
    fs::create_directory_symlink(root + "album", root + "same-album");
    // A link to a file is listed even though its target is listed too; only folders are checked
    // for having been seen.
    fs::create_symlink(root + "album/a.jpg", root + "link.jpg");
    fs::create_symlink(root + "nowhere", root + "dangling");
    EXPECT_EQ(tree(), (Names{".hidden-file.jpg", "link.jpg", "album/a.jpg"}));
}

TEST_F(FolderTreeTest, TheCompactListHoldsWhatTheListOfTextsHolds) {
    for (const char* name : {"a.jpg", "2019/b.jpg", "2019/c.jpg", "2019/x/d.jpg", "2020/e.jpg",
                             "2020/caf\xe9 /f.jpg", "z.jpg"})
        touch(name);
    // As in tree(), the earlier content must be replaced.
    PictureNames compact{"stale.jpg"};
    ASSERT_TRUE(ListPictureTree(compact, root, kMasks, {true, {}}));
    const Names listed = tree();
    ASSERT_EQ(compact.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(compact[i], listed[i]) << i;
    // A failed listing leaves the compact list as the last good one filled it.
    EXPECT_FALSE(ListPictureTree(compact, root + "missing", kMasks, {true, {}}));
    EXPECT_EQ(compact.size(), listed.size());
    compact.clear();
    EXPECT_TRUE(compact.empty());
    // The folder "one/" returns after a name without a folder, so each name must still be joined
    // to its own folder.
    compact.push_back("one/a.jpg");
    compact.push_back("b.jpg");
    compact.push_back("one/c.jpg");
    EXPECT_EQ(compact[0], "one/a.jpg");
    EXPECT_EQ(compact[1], "b.jpg");
    EXPECT_EQ(compact[2], "one/c.jpg");
}

TEST_F(FolderTreeTest, OddNamesAreListedAsTheirBytes) {
    touch("caf\xe9/line\nbreak.jpg");
    touch("caf\xe9/\xff\xfe.png");
    const Names list = tree();
    // Compared as sets, because the order of such bytes is not what is tested.
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()),
              (std::set<std::string>{"caf\xe9/line\nbreak.jpg", "caf\xe9/\xff\xfe.png"}));
}

TEST_F(FolderTreeTest, AFolderThatVanishesDuringTheWalkIsLeftOut) {
    touch("a/one.jpg");
    touch("b/two.jpg");
    touch("c/three.jpg");
    int folders = 0;
    const Names list = tree({true, [&] {
                                 // The second call removes b before its pictures are read;
                                 // returning true lets the walk go on to c.
                                 if (++folders == 2) fs::remove_all(root + "b");
                                 return true;
                             }});
    EXPECT_EQ(list, (Names{"a/one.jpg", "c/three.jpg"}));
}

TEST_F(FolderTreeTest, AnUnreadableFolderIsLeftOutAndAnUnreadableRootFails) {
    touch("open/a.jpg");
    touch("closed/b.jpg");
    ::chmod((root + "closed").c_str(), 0);
    if (::geteuid() != 0) {  // root reads it anyway
        EXPECT_EQ(tree(), (Names{"open/a.jpg"}));
    }
    ::chmod((root + "closed").c_str(), 0755);
    Names list{"untouched"};
    EXPECT_FALSE(ListPictureTree(list, root + "missing", kMasks, {true, {}}));
    touch("file.jpg");
    EXPECT_FALSE(ListPictureTree(list, root + "file.jpg", kMasks, {true, {}}));
    ::mkfifo((root + "fifo").c_str(), 0600);
    // Opening a FIFO for reading normally blocks until a writer comes, so a walk that simply
    // opened its root would hang here.
    EXPECT_FALSE(ListPictureTree(list, root + "fifo", kMasks, {true, {}}));
    EXPECT_EQ(list, Names{"untouched"});
}

TEST_F(FolderTreeTest, AListingIsBoundedAndCanBeAbandoned) {
    for (int i = 0; i < 10; ++i) touch("f" + std::to_string(i) + "/p.jpg");
    // Ten pictures exist. Reaching the limit cuts the list to four but still counts as success,
    // which tree() checks.
    EXPECT_EQ(tree({true, {}, 4}).size(), 4u);
    Names list{"untouched"};
    int asked = 0;
    // The callback agrees twice and refuses on its third call. The count staying at 3 shows that
    // it is not asked again after refusing.
    EXPECT_FALSE(ListPictureTree(list, root, kMasks, {true, [&] { return ++asked < 3; }}));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(list, Names{"untouched"});
}

TEST_F(FolderTreeTest, ATreeWatcherFollowsNewSubfolders) {
    touch("2019/deep/a.jpg");
    touch(".hidden/x.jpg");
    QueueState queue;
    StartWatching(queue, root, true);
    // Changes made before the watch is in place could be missed, so wait for it first.
    ASSERT_TRUE(within(2s, [&] { return queue.Watching.load(); }));
    // The flag is cleared before the change, so an earlier change cannot pass for this one.
    const auto noticed = [&](const std::function<void()>& change) {
        queue.FolderChanged = false;
        change();
        return within(1s, [&] { return queue.FolderChanged.load(); });
    };
    EXPECT_TRUE(noticed([&] { touch("2019/deep/b.jpg"); }));
    EXPECT_TRUE(noticed([&] { fs::create_directories(root + "2020/new"); }));
    // Noticed only if the watch reached both levels that were just made, 2020 and 2020/new.
    EXPECT_TRUE(noticed([&] { touch("2020/new/c.jpg"); }));
    // A folder moved in with its tree is followed too.
    char outside[] = "/tmp/moravin-folder-tree-XXXXXX";
    const std::string moved = ::mkdtemp(outside);
    fs::create_directories(moved + "/inner");
    // "inner" existed before the move, so nothing is created inside the root to announce it; the
    // watcher has to look through the moved tree itself.
    EXPECT_TRUE(noticed([&] { fs::rename(moved, root + "moved"); }));
    EXPECT_TRUE(noticed([&] { touch("moved/inner/d.jpg"); }));
    EXPECT_TRUE(noticed([&] { fs::remove_all(root + "2019"); }));
    // A removed tree's last events may come in later reads: they are let pass first.
    for (int quiet = 0; quiet < 50 && noticed([] {}); ++quiet) {
    }
    EXPECT_FALSE(noticed([&] { touch(".hidden/y.jpg"); }));
    // Losing the watched folder 2019 must not end the watch on the rest.
    EXPECT_TRUE(queue.Watching);
    // Without subfolders, changes below the folder go unnoticed, as before.
    StartWatching(queue, root, false);
    ASSERT_TRUE(within(2s, [&] { return queue.Watching.load(); }));
    EXPECT_FALSE(noticed([&] { touch("moved/inner/e.jpg"); }));
}

}  // namespace
}  // namespace moravin
