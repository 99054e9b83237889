// The PCX and TGA decoder as a program module: found in the module folder only, and a missing
// module makes those formats unsupported, as a missing image plugin does for its format.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "imaging/magick_handlers.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_formats.h"
#include "platform/program_modules.h"

namespace moravin {
namespace {

std::string Fixture(const std::string& name) {
    return std::string(MORAVIN_TEST_DATA) + "/images/" + name;
}

// MORAVIN_MODULES for the life of one test, restored afterwards.
class ModuleFolderChoice {
public:
    explicit ModuleFolderChoice(const std::string& folder) {
        if (const char* now = std::getenv("MORAVIN_MODULES")) saved_ = now;
        ::setenv("MORAVIN_MODULES", folder.c_str(), 1);
    }
    ~ModuleFolderChoice() {
        if (saved_)
            ::setenv("MORAVIN_MODULES", saved_->c_str(), 1);
        else
            ::unsetenv("MORAVIN_MODULES");
    }

private:
    std::optional<std::string> saved_;
};

struct Loaded {
    std::int32_t error = 0;
    QSize size;
};

Loaded load(const char* file, int code) {
    PictureBuffer buffer;
    buffer.SetFileName(Fixture(file));
    buffer.SetImageFormat(code);
    try {
        buffer.LoadImage();
    } catch (const PictureBufferError&) {
    }
    return {buffer.ErrorNumber(), QSize(buffer.Xresolution(), buffer.Yresolution())};
}

TEST(ProgramModules, WithoutTheDecoderModulePcxAndTgaAreUnsupportedAndWithItTheyLoad) {
    const std::string installed = ProgramModuleFolder();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(installed + "/" + kMagickModule)));
    for (const auto& [file, code] :
         {std::pair{"pcx_24bit.pcx", FormatPcx}, std::pair{"tga_truecolor_rle.tga", FormatTga}}) {
        {
            QTemporaryDir empty;
            ModuleFolderChoice none(empty.path().toStdString());
            EXPECT_EQ(LoadMagickDecoder(), nullptr);
            const Loaded missing = load(file, code);
            EXPECT_EQ(missing.error, picture_error::UnsupportedCompression) << file;
        }
        const Loaded present = load(file, code);
        EXPECT_EQ(present.error, 0) << file;
        EXPECT_EQ(present.size, QSize(37, 23)) << file;
    }
}

// A module folder given relative to the working folder is never used, even when the working
// folder holds the module.
TEST(ProgramModules, AFolderRelativeToTheWorkingFolderIsRefused) {
    const std::string installed = ProgramModuleFolder();
    QTemporaryDir work;
    ASSERT_TRUE(QDir(work.path()).mkdir("modules"));
    ASSERT_TRUE(QFile::link(QString::fromStdString(installed + "/" + kMagickModule),
                            work.filePath(QString("modules/") + kMagickModule)));
    const std::string before = QDir::currentPath().toStdString();
    ASSERT_EQ(::chdir(work.path().toLocal8Bit().constData()), 0);
    {
        ModuleFolderChoice relative("modules");
        EXPECT_EQ(ProgramModuleEntry(kMagickModule, kMagickDecodeEntry), nullptr);
        EXPECT_EQ(load("tga_truecolor.tga", FormatTga).error,
                  picture_error::UnsupportedCompression);
    }
    ASSERT_EQ(::chdir(before.c_str()), 0);
    EXPECT_NE(ProgramModuleEntry(kMagickModule, kMagickDecodeEntry), nullptr);
}

}  // namespace
}  // namespace moravin
