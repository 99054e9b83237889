#pragma once
// TLumoScrForm: the live preview drawn inside another program's window (the preview box),
// whose X11 id was given on the command line. It fills the box, first shows a small image of
// the desktop, then presents the next picture's stored thumbnail with a transition every
// 5 seconds.
//
// Any close request ends the process: a close of this window, a queue file that cannot be
// used, or the box gone (destroyed before or during the show). Closing is set and the event
// loop told to exit; the loop is used rather than quit(), which no longer ends it once a
// foreign window is wrapped. Creation only takes the box's size; the set-up (waiting for the
// box to be mapped, the desktop thumbnail, the queue) runs from the event loop, so signals
// and the box's end are seen throughout.

#include <QWidget>

#include "imaging/fitted_picture.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_loading.h"
#include "imaging/presentation.h"
#include "queue/queue_hooks.h"
#include "queue/queue_list.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

class QTimer;
class QWindow;

namespace moravin {

class PictureSurface;

inline constexpr const char* kPreviewFormClass = "TLumoScrForm";
inline constexpr const char* kPreviewFormTitle = "LumoScrForm";
// The size the preview's pictures are prepared for, whatever the box's size.
inline constexpr int kPreviewPictureWidth = 152;
inline constexpr int kPreviewPictureHeight = 114;
// Step intervals of Timer1: the first step at once, then one picture per period.
inline constexpr int kFirstStepInterval = 1;
inline constexpr int kStepInterval = 5000;
// How often the box is looked at while waiting for it to be mapped, and while the show runs.
inline constexpr int kMappingPollInterval = 50;
inline constexpr int kBoxWatchInterval = 200;

class TLumoScrForm : public QWidget, public PresentingWindow, private QueueHooks {
    Q_OBJECT
public:
    TLumoScrForm(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                 QWidget* parent = nullptr);
    ~TLumoScrForm() override;

    // The preview step (Timer1's handler); errors inside are swallowed.
    void Timer1Timer();

    // PresentingWindow: the preview plays no sound and has no slide timer of the saver's kind.
    DrawingSurface& surface() override;
    WindowHandle soundNotifyWindow() override { return 0; }
    void enableSlideTimer() override {}
    void closeSaverWindow() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void resizeToBox(const ScreenSize& box);
    void FormCreate();
    void WaitForBox();
    void AttachAndSetUp();
    void SetUpShow();
    void ShowDesktopThumbnail();
    void PreviewStep();
    void WatchBox();
    // "Check the box": true (and the preview ended) when the box is gone or a close came.
    bool BoxGone();
    bool BoxShown();
    // The close request: Closing set, the event loop told to end, nothing more started.
    void EndPreview();

    // QueueHooks of the queue loader and list fill.
    bool previewBoxExists() override;
    void endProgram() override;

    ProcessContext& ctx_;
    QueueState& queue_;
    LoadingState& loading_;
    PictureSurface* picture1_ = nullptr;
    PictureBuffer Picbuf1_;  // scratch; holds the desktop while its thumbnail is made
    PictureBuffer Picbuf2_;  // main
    QueueList lstqueue_;
    QTimer* Timer1_ = nullptr;
    QTimer* boxWatch_ = nullptr;
    PresentationState presentation_;
    FittedPictureCache fitted_;  // the last thumbnail fitted, taken again while it is the same
    bool FixedImageShown_ = false;
    bool attached_ = false;
    bool ended_ = false;
    int busy_ = 0;  // set-up or a step is on the stack: the window must not be freed now
    QWindow* host_ = nullptr;
};

}  // namespace moravin
