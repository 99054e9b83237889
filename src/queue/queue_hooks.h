#pragma once
// What the queue logic asks of the window that hosts a queue list. The configuration window
// implements the display parts; the saver and preview windows the preview-box test and the
// end of the program. Every member has a neutral default, so a host overrides only what it
// has. The queue logic itself never knows widgets.

#include <string>

namespace moravin {

class QueueHeader;

class QueueHooks {
public:
    virtual ~QueueHooks() = default;

    // After a load in the configuration window: the sort marks from SortedByName, the order
    // menu and buttons from DisplayOrder ("Start With First Image" enabled and checked from
    // StartWithFirst only for sequential order), and the gamma mark from GammaOn.
    virtual void showQueueOptions(const QueueHeader&) {}
    // The text of label11 below the list.
    virtual void showQueueCaption(const std::string&) {}
    // While a fill runs the queue commands are hidden: menuadd, mnuListType, mnuQueStart,
    // mnuChangeQueue, mnuClearQueue and mnuQueSaveAs invisible, image4, image190, image191
    // and the list disabled. false hides them; true shows them again and enables image4 and
    // the list (the move buttons follow the selection).
    virtual void setQueueCommandsShown(bool) {}
    // After a fill: for a folder queue menuadd, MenuDelt, mnuRelink, mnuSort, mnuListType and
    // mnuClearQueue disabled, mnuUseFolder checked and mnuChangeFolder visible; otherwise
    // menuadd, mnuSort, mnuListType and mnuClearQueue enabled, mnuUseFolder unchecked and
    // mnuChangeFolder hidden.
    virtual void showQueueKindMenus(bool /*folderQueue*/) {}
    virtual void setBusyCursor(bool) {}
    // The list view's own width and the width of a caption in it, in pixels. Hidden lists
    // have no font: a caption then counts one unit per byte.
    virtual int listViewWidth() { return 0; }
    virtual int captionWidth(const std::string& caption) {
        return static_cast<int>(caption.size());
    }
    // The preview window: false once the preview box it lives in is gone.
    virtual bool previewBoxExists() { return true; }
    // The queue file cannot be used at all: the program ends (Closing is already set).
    virtual void endProgram() {}
};

}  // namespace moravin
