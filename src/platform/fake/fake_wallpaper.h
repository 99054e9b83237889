#pragma once
// The fake desktop background: records every bitmap applied and keeps what the desktop
// shows now (the picture read from the file at the time it was applied).

#include <QImage>

#include <string>
#include <vector>

#include "platform/wallpaper.h"

namespace moravin {

class FakeWallpaper : public Wallpaper {
public:
    bool applyWallpaper(const std::string& bitmapPath, bool tiled) override {
        QImage picture(QString::fromStdString(bitmapPath));
        applied.push_back({bitmapPath, tiled, picture});
        if (refuse || picture.isNull()) return false;
        shown = picture;
        shownTiled = tiled;
        return true;
    }

    struct Application {
        std::string path;
        bool tiled;
        QImage picture;  // null when the file could not be read
    };
    std::vector<Application> applied;
    QImage shown;  // the desktop's background now; null while none was set
    bool shownTiled = false;
    bool refuse = false;  // a desktop that takes no background
};

}  // namespace moravin
