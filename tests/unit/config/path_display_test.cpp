// Paths shortened for narrow controls.

#include <gtest/gtest.h>

#include "config/path_display.h"

using namespace moravin;

TEST(ShortenPath, DropsFoldersThenCutsTheEnd) {
    const auto chars = [](const std::string& s) { return int(s.size()); };
    EXPECT_EQ(ShortenPathForDisplay("/home/user/pics/a.jpg", chars, 40), "/home/user/pics/a.jpg");
    EXPECT_EQ(ShortenPathForDisplay("/home/user/pics/a.jpg", chars, 16), "/.../pics/a.jpg");
    EXPECT_EQ(ShortenPathForDisplay("/home/user/pics/a.jpg", chars, 12), "/.../a.jpg");
    EXPECT_EQ(ShortenPathForDisplay("C:\\photos\\summer\\beach.jpg", chars, 20),
              "C:\\...\\beach.jpg");
    // Eleven characters are never shortened by folders, only cut at the end.
    EXPECT_EQ(ShortenPathForDisplay("/ab/cd/e.gi", chars, 8), "/ab/c...");
    EXPECT_EQ(ShortenPathForDisplay("/home/user/a-very-long-name.jpg", chars, 12), "/.../a-ve...");
}
