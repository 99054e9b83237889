// A folder queue's listing: names are bytes, so a name that is not UTF-8 or that ends in a
// space is listed, sorted and handed on exactly as the folder holds it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "saver/folder_files.h"

namespace moravin {
namespace {

TEST(FolderFiles, NamesAreListedAsTheirBytes) {
    char name[] = "/tmp/moravin-folder-files-XXXXXX";
    const std::string folder = ::mkdtemp(name);
    const std::vector<std::string> names{"b.jpg ", "a \xe9t\xe9.JPG", "c.jpg", "notes.txt"};
    for (const std::string& n : names) std::ofstream(folder + "/" + n) << "x";
    std::vector<std::string> list;
    ASSERT_TRUE(ListFolderFiles(list, folder, "*.jpg", 1));
    EXPECT_EQ(list, (std::vector<std::string>{"a \xe9t\xe9.JPG", "b.jpg ", "c.jpg"}));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace moravin
