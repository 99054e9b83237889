#pragma once
// A saver process on the fake platform whose installation, temporary and queue files live in a
// temporary folder of its own, on a 1024 x 768 screen of 24-bit colour; and a slide show of it.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "queue/queue_list.h"
#include "saver/slideshow_engine.h"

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

// The slide show of a full-screen saver over the queue file in that folder.
class SaverShowInFolder : public SaverInFolder {
protected:
    using SaverInFolder::SaverInFolder;

    // Makes the queue file of these pictures and loads it as the saver does.
    void makeQueue(const std::vector<std::string>& pictures, int order = 1) {
        QueueState making;
        ASSERT_EQ(LoadQueueFile(ctx, making), LoadResult::Loaded);
        making.Header.SetDisplayOrder(order);
        for (const auto& path : pictures) {
            making.Header.SetEntryCount(making.Header.EntryCount() + 1);
            ASSERT_TRUE(making.Record.InitNewRecord(path, making.Header, 1024, 768));
            ASSERT_TRUE(WriteImageRecord(ctx, making, AllocateSlot(making)));
        }
        ASSERT_TRUE(WriteQueueHeader(ctx, making));
        reload();
    }
    void reload() {
        ASSERT_EQ(LoadQueueFile(ctx, queue), LoadResult::Loaded);
        flags.ListFilled = false;
        list = QueueList{};
        ASSERT_EQ(FillQueueList(ctx, queue, list), FillResult::Filled);
    }

    QueueState queue;
    LoadingState loading;
    QueueList list;
    PictureBuffer main, scratch;
    ShowContext show{ctx, queue, loading};
    ShowHost host{list, main, scratch, 1024, 768};
};

}  // namespace moravin::testing
