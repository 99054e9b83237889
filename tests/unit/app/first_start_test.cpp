// The first start's choice of folder: the first of the user's picture folders that holds a
// picture, subfolders included; the search never goes round a loop of links.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/first_start.h"
#include "platform/fake/fake_platform.h"
#include "settings/process_state.h"

using namespace moravin;
namespace fs = std::filesystem;

namespace {

// Builds small folder trees on the real file system and checks the search for a picture in them.
// HoldsPicture is tried on one tree at a time, with nested folders, links and a locked folder;
// FirstStartFolder is then given a list of folders through the fake platform and must pick by list
// order. The tree's name carries the process id, so test processes running side by side do not
// share it, and it is removed before and after a test.
class FirstStart : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("moravin-first-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string folder(const std::string& name) {
        fs::create_directories(root_ / name);
        return (root_ / name).string();
    }
    // Creates the parent folders too. The content is a single byte, so a match has to come from
    // the name and not from a readable image.
    void touch(const std::string& name) {
        fs::create_directories((root_ / name).parent_path());
        std::ofstream(root_ / name) << "x";
    }

    fs::path root_;
};

TEST_F(FirstStart, AFolderHoldsAPictureAnywhereBeneathIt) {
    touch("deep/2019/summer/IMG_0001.JPG");
    touch("notes/readme.txt");
    touch("notes/photo.jpg/inside.txt");  // a folder named like a picture is none
    folder("empty");
    EXPECT_TRUE(HoldsPicture(folder("deep"), kImageFileMask));
    EXPECT_FALSE(HoldsPicture(folder("notes"), kImageFileMask));
    EXPECT_FALSE(HoldsPicture(folder("empty"), kImageFileMask));
    EXPECT_FALSE(HoldsPicture((root_ / "missing").string(), kImageFileMask));
}

TEST_F(FirstStart, LinksAreFollowedOnceAndLoopsEndTheSearch) {
    // Debian's wallpaper folders are links to each theme's folder.
    const std::string pictures = folder("pictures");
    // Both links lead back to their own parent, so a search that followed them blindly would have
    // twice as many paths at each level and never finish.
    fs::create_directory_symlink(root_ / "pictures", root_ / "pictures" / "again");
    fs::create_directory_symlink(root_ / "pictures", root_ / "pictures" / "loop");
    EXPECT_FALSE(HoldsPicture(pictures, kImageFileMask));
    touch("elsewhere/far.png");
    // The picture lies outside the folder and is reachable only through this link, which shows
    // that links are followed and not just skipped.
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "pictures" / "linked");
    EXPECT_TRUE(HoldsPicture(pictures, kImageFileMask));
    // A pictures folder that is a link to itself holds nothing.
    fs::create_symlink(root_ / "self", root_ / "self");
    EXPECT_FALSE(HoldsPicture((root_ / "self").string(), kImageFileMask));
}

TEST_F(FirstStart, UnreadableFoldersArePassedOver) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    touch("pictures/locked/a.jpg");
    touch("pictures/open/b.jpg");
    fs::permissions(root_ / "pictures" / "locked", fs::perms::none);
    EXPECT_TRUE(HoldsPicture((root_ / "pictures").string(), kImageFileMask));
    // Without the permissions back, TearDown could not empty the locked folder and remove_all
    // would throw.
    fs::permissions(root_ / "pictures" / "locked", fs::perms::owner_all);
}

TEST_F(FirstStart, TheFirstFolderWithAPictureIsChosen) {
    FakePlatform platform;
    touch("backgrounds/debian/blue.png");
    touch("wallpapers/kde/contents/screenshot.webp");
    platform.fakeTempFolder.pictures = {folder("Pictures"), (root_ / "backgrounds").string(),
                                        (root_ / "wallpapers").string()};
    // Pictures comes first in the list but is still empty, so the second folder wins; the answer
    // ends in a slash.
    EXPECT_EQ(FirstStartFolder(platform, kImageFileMask), (root_ / "backgrounds/").string());
    touch("Pictures/cat.heic");
    EXPECT_EQ(FirstStartFolder(platform, kImageFileMask), (root_ / "Pictures/").string());
    platform.fakeTempFolder.pictures = {folder("nothing")};
    EXPECT_EQ(FirstStartFolder(platform, kImageFileMask), "");
}

}  // namespace
