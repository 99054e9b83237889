#pragma once
// The configuration window's commands on whole queue files, as a controller the window calls:
// a new queue, another queue file, clearing, saving under another name, and the folder queue.
// Plain logic over the queue state and the platform's dialogs; what it needs of the window's
// view (the list, the selection, the preview, the queue folder's file list) it asks through
// QueueCommandsView, and the queue's caption and options go to the window's QueueHooks.

#include <string>

#include "platform/dialogs.h"
#include "queue/queue_hooks.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

class QObject;

namespace moravin {

class QueueCommandsView {
public:
    virtual ~QueueCommandsView() = default;
    // Timer1 off for the length of a command (false: on again).
    virtual void pausePreview(bool paused) = 0;
    // A preview step under way lets go of the record buffer first.
    virtual void waitForPreviewStep() = 0;
    virtual void emptyList() = 0;
    virtual void refillList() = 0;
    virtual void clearSelection() = 0;
    // The hidden list of the queue folder's files: pointed at another folder, or read again.
    virtual void pointQueueFolder(const std::string& folder) = 0;
    virtual void readQueueFolder() = 0;
    // The window the commands' dialogs are modal to.
    virtual QObject* dialogOwner() = 0;
};

class QueueCommands {
public:
    QueueCommands(ProcessContext& ctx, QueueState& queue, QueueHooks& hooks,
                  QueueCommandsView& view)
        : ctx_(ctx), queue_(queue), hooks_(hooks), view_(view) {}

    void StartNewQueue();                         // "Start New Queue File"
    void ChangeQueue();                           // "Change Queue File"
    void OpenQueueFile(const std::string& path);  // a queue file chosen in the "..." menu too
    void ClearQueue();                            // "Clear Queue File"
    void SaveQueueAs();                           // "Save Queue File As"
    void UseFolder();                             // "Use Folder as Queue", on or off
    void ChangeFolder();                          // "Change Folder"

private:
    // Timer1 off for a command, on again on every way out.
    class PreviewPause {
    public:
        explicit PreviewPause(QueueCommandsView& view) : view_(view) { view_.pausePreview(true); }
        ~PreviewPause() { view_.pausePreview(false); }
        PreviewPause(const PreviewPause&) = delete;
        PreviewPause& operator=(const PreviewPause&) = delete;

    private:
        QueueCommandsView& view_;
    };

    std::string QueueDialogFolder() const;
    // The file named in the save dialog of that title; empty when it was cancelled.
    std::string ChooseQueueToSave(const std::string& title);
    void ShowMessage(const std::string& text, MessageIcon icon = MessageIcon::None);
    // A question whose Yes destroys something; No is its default.
    bool Ask(const std::string& question);

    ProcessContext& ctx_;
    QueueState& queue_;
    QueueHooks& hooks_;
    QueueCommandsView& view_;
};

}  // namespace moravin
