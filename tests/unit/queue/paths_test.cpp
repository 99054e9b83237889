// Path splitting and the directory search of FileExists.

#include <gtest/gtest.h>

#include "queue/paths.h"
#include "queue_fixture.h"

namespace moravin {
namespace {

using namespace moravin::testing;

// Checks how SplitPath cuts a path into parts, how MatchesMask compares a name with a wildcard
// mask, and how FileExists treats names with and without wildcards. The splitting cases run from a
// table, each under its own trace. FileExists is tried on real files in the fixture's folder: a
// mask ignores case there, a plain name does not.
TEST(SplitPath, SplitsAtTheLastSeparator) {
    struct Case {
        const char* path;
        const char* folder;
        const char* fileName;
        const char* baseName;
        const char* ext;
    };
    // The folder keeps its closing separator, and the extension starts at the last dot, so
    // "a.b.jpg" gives "a.b" and ".jpg". In ".hidden" that dot is the first character, which leaves
    // the base name empty.
    const Case cases[] = {
        {"/home/ann/pics/holiday.2019.jpg", "/home/ann/pics/", "holiday.2019.jpg", "holiday.2019",
         ".jpg"},
        {"/home/ann/noext", "/home/ann/", "noext", "noext", ""},
        {"/home/ann/pics/", "/home/ann/pics/", "", "", ""},
        {"plain.qu3", "", "plain.qu3", "plain", ".qu3"},
        // Stored by a Windows copy of the program: no '/', so '\' and ':' separate.
        {"C:\\Old\\a.b.jpg", "C:\\Old\\", "a.b.jpg", "a.b", ".jpg"},
        {"C:a.jpg", "C:", "a.jpg", "a", ".jpg"},
        // A Linux name may hold '\' and ':' when it has a '/'.
        {"/pics/odd\\name:1.png", "/pics/", "odd\\name:1.png", "odd\\name:1", ".png"},
        {"/pics/.hidden", "/pics/", ".hidden", "", ".hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const PathParts p = SplitPath(c.path);
        EXPECT_EQ(p.Folder, c.folder);
        EXPECT_EQ(p.FileName, c.fileName);
        EXPECT_EQ(p.BaseName, c.baseName);
        EXPECT_EQ(p.Ext, c.ext);
        // Folder and file name must join up to the full path with nothing lost or added.
        EXPECT_EQ(p.FullPath, std::string(c.folder) + c.fileName);
    }
}

TEST(MatchesMask, WildcardsMatchWithoutRegardToCase) {
    EXPECT_TRUE(MatchesMask("IMG_0001.JPG", "*.jpg"));
    EXPECT_TRUE(MatchesMask("img_0001.jpg", "IMG_????.JPG"));
    // Each '?' takes exactly one character: four are asked for and "01" has two.
    EXPECT_FALSE(MatchesMask("img_01.jpg", "IMG_????.JPG"));
    EXPECT_TRUE(MatchesMask("a.tar.gz", "*.gz"));
    EXPECT_FALSE(MatchesMask("a.jpeg", "*.jpg"));
    // "*.*" and "notes.*" also match names without a dot, unlike a shell pattern.
    EXPECT_TRUE(MatchesMask("README", "*.*"));
    EXPECT_TRUE(MatchesMask("notes", "notes.*"));
    EXPECT_TRUE(MatchesMask("anything", "*"));
    EXPECT_FALSE(MatchesMask("", "?"));
}

class FileExistsTest : public QueueTest {};

TEST_F(FileExistsTest, FindsFilesAndFoldersByNameOrMask) {
    writeFile(file("IMG_0001.JPG"), Bytes(3, 1));
    std::filesystem::create_directory(file("sub"));
    EXPECT_TRUE(FileExists(file("IMG_0001.JPG")));
    EXPECT_TRUE(FileExists(file("sub")));
    EXPECT_TRUE(FileExists(file("*.jpg")));
    EXPECT_TRUE(FileExists(file("img_*")));
    EXPECT_TRUE(FileExists(file("s?b")));
    EXPECT_FALSE(FileExists(file("*.png")));
    // Without wildcards the name must exist as written: opening it must work afterwards.
    EXPECT_FALSE(FileExists(file("img_0001.jpg")));
    EXPECT_FALSE(FileExists(file("missing.jpg")));
    // A mask in a folder that does not exist is simply no match.
    EXPECT_FALSE(FileExists(folder + "/nowhere/*.jpg"));
    EXPECT_FALSE(FileExists(""));
}

}  // namespace
}  // namespace moravin
