// The panel's decision whether a record's thumbnail is still that of its file.

#include <gtest/gtest.h>

#include "imaging/panel_picture.h"
#include "queue/image_record.h"

namespace moravin {
namespace {

TEST(PanelPicture, AThumbnailIsCurrentOnlyWhenItExistsAndItsFilesAgeIsTheStoredOne) {
    struct Case {
        int hasThumbnail;
        std::int32_t stored, stamp;
        bool current;
    };
    const Case cases[] = {
        {1, 1000, 1000, true},  {1, 1000, 1001, false}, {0, 1000, 1000, false},
        {1, -1, -1, false},  // a missing file is never current, whatever was stored
        {2, 1000, 1000, false},
    };
    for (const Case& c : cases) {
        ImageRecord record;
        record.SetHasThumbnail(c.hasThumbnail);
        record.SetFileStamp(c.stored);
        EXPECT_EQ(ThumbnailIsCurrent(record, c.stamp), c.current)
            << c.hasThumbnail << " " << c.stored << " " << c.stamp;
    }
}

}  // namespace
}  // namespace moravin
