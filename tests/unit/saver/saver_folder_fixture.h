#pragma once
// A saver process on the fake platform whose installation, temporary and queue files live in a
// temporary folder of its own, on a 1024 x 768 screen of 24-bit colour.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>

#include "platform/fake/fake_process.h"

namespace moravin::testing {

class SaverInFolder : public ::testing::Test, public FakeProcess {
protected:
    explicit SaverInFolder(unsigned seed) : FakeProcess(seed) {}

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        startup.RunMode = ModeSaver;
        startup.DisplayColorBits = 24;
        startup.InstallFolder = folder();
        startup.TempFolder = folder();
        startup.QueueFileName = folder() + "/q.qu3";
        startup.ImageFileMask = kImageFileMask;
        settings.ScreenWidth = 1024;
        settings.ScreenHeight = 768;
    }

    std::string folder() const { return dir_.path().toStdString(); }

    QTemporaryDir dir_;
};

}  // namespace moravin::testing
