#include "saver/monitor_show.h"

#include <exception>
#include <optional>

#include "saver/loading_callback.h"
#include "saver/slideshow_engine.h"

namespace moravin {

namespace {

// Counts a change on the stack, here and in the saver's state, on every way out.
class ChangeScope {
public:
    ChangeScope(int& own, int& saver) : own_(own), saver_(saver) {
        ++own_;
        ++saver_;
    }
    ~ChangeScope() {
        --own_;
        --saver_;
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    int& own_;
    int& saver_;
};

// Puts a show's own position into the shared queue state for one choice, and back.
class PositionSwap {
public:
    PositionSwap(QueueState& queue, int& own)
        : queue_(queue), own_(own), primary_(queue.CurrentPosition) {
        queue_.CurrentPosition = own_;
    }
    ~PositionSwap() {
        own_ = queue_.CurrentPosition;
        queue_.CurrentPosition = primary_;
    }
    PositionSwap(const PositionSwap&) = delete;
    PositionSwap& operator=(const PositionSwap&) = delete;

private:
    QueueState& queue_;
    int& own_;
    int primary_;
};

}  // namespace

int SecondaryStartPosition(int primaryPosition, int count, int index, int shows) {
    if (count < 1 || shows < 2) return primaryPosition;
    const int step = count / shows > 0 ? count / shows : 1;
    // The primary's picture: the one it shows, or the first it will show.
    const int primary = primaryPosition >= 1 ? (primaryPosition - 1) % count : 0;  // 0-based
    const int shown = (primary + index * step) % count;                            // 0-based
    return shown;  // the position before it: the engine steps on by one
}

MonitorShow::MonitorShow(ProcessContext& process, QueueState& queue, QueueList& list,
                         SaverState& saver, MonitorShowActions& window, int width, int height)
    : process_(process)
    , queue_(queue)
    , list_(list)
    , saver_(saver)
    , window_(window)
    , settings_(process.settings)
    , platform_(process.platform)
    , ctx_{platform_, process.store, process.startup, settings_, process.flags, process.random}
    , width_(width)
    , height_(height) {
    presentation_.Frame = QImage(width, height, QImage::Format_RGB32);
    for (PictureBuffer* buffer : {&main_, &scratch_}) {
        buffer->CreateImage(24, 1, 1, 0);
        buffer->ClearImage();
    }
    // Input is heard while a picture loads; a close request makes the load give up.
    main_.SetOnCallback(ServeEventsWhileLoading(platform_.eventPump(), process_.flags));
}

void MonitorShow::Start(int index, int shows) {
    settings_ = process_.settings;
    // Pictures are fitted to this monitor; the process's own screen size stays the primary's.
    settings_.ScreenWidth = std::int16_t(width_);
    settings_.ScreenHeight = std::int16_t(height_);
    settings_.MakeWallpaper = false;
    const int count = queue_.Header.EntryCount() > 0 ? queue_.Header.EntryCount()
                                                     : int(process_.startup.FolderFileList.size());
    position_ = SecondaryStartPosition(queue_.CurrentPosition, count, index, shows);
    started_ = true;
    window_.startShowTimer(0);
}

void MonitorShow::enableSlideTimer() {
    periodStarted_ = true;
    startPeriod();
}

void MonitorShow::Tick() {
    const RunFlags& flags = process_.flags;
    if (!started_ || !flags.SaverActive || flags.StopShow || saver_.CloseRequested ||
        saver_.ChangingStopped || (settings_.FixedImage && fixedImageShown_))
        return;  // the show is over, or has shown its one picture
    if (flags.PasswordPromptOpen) return startPeriod();
    if (busy_ > 0 || flags.ChoosingPicture || flags.Presenting || flags.LoadingControls ||
        queue_.QueueFileBusy)
        return window_.startShowTimer(kMonitorRetryInterval);
    Change();
    // The close waited for this change; it may go on now.
    if (saver_.CloseRequested) window_.requestSaverClose();
}

void MonitorShow::Change() {
    const RunFlags& flags = process_.flags;
    ChangeScope change(busy_, saver_.MonitorChanges);
    ShowContext show{ctx_, queue_, loading_};
    ShowHost host{list_, main_, scratch_, width_, height_, false};
    host.lookAhead = &lookAhead_;
    periodStarted_ = false;
    try {
        bool chosen;
        {
            PositionSwap swap(queue_, position_);
            chosen = ChooseNextPicture(show, host);
        }
        if (!chosen || !flags.SaverActive || flags.PasswordPromptOpen) {
            main_.ClearImage();
        } else {
            PresentPicture(ctx_, queue_, presentation_, *this, main_, scratch_, width_, height_);
            fixedImageShown_ = true;  // a period with no picture to show leaves it to the next
            LookAheadTick();
        }
    } catch (const std::exception&) {
        // A picture that fails to show is passed over; the next period tries the next one.
        main_.ClearImage();
    }
    if (!periodStarted_ && flags.SaverActive && !flags.Closing) startPeriod();
}

void MonitorShow::LookAheadTick() {
    const RunFlags& flags = process_.flags;
    if (!flags.SaverActive || flags.Closing || flags.StopShow || saver_.CloseRequested ||
        saver_.ChangingStopped || settings_.FixedImage)
        return;
    ShowContext show{ctx_, queue_, loading_};
    ShowHost host{list_, main_, scratch_, width_, height_, false};
    std::optional<FitRequest> next;
    {
        PositionSwap swap(queue_, position_);
        next = PeekNextPicture(show, host);
    }
    if (next) lookAhead_.Start(std::move(*next));
}

}  // namespace moravin
