#pragma once
// The image properties panel (Frame1): what it shows of the queue's defaults (nothing
// selected), of several selected pictures, or of one picture (its path, size and depth,
// resizing, tiling, sound, status icon, and its thumbnail over the preview screen). It only
// shows: the texts come from properties_text, the thumbnail from imaging's panel_picture, and
// the window's selection events and commands decide what is shown when.

#include <QObject>

#include <array>
#include <string>
#include <vector>

#include <QFont>
#include <QIcon>
#include <QImage>

#include "queue/queue_state.h"
#include "settings/process_context.h"

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace moravin {

// The panel's controls, under their designer names; the window's form owns them.
struct PanelControls {
    QGroupBox* Frame1;
    QLabel* label16;         // path, or the first line of the defaults
    QLabel* lblImageSize;    // size and depth, or the second line
    QLabel* label18;         // resizing, small pictures
    QLabel* label19;         // resizing, large pictures
    QLabel* label22;         // sound
    QLabel* Label4;          // the colour-depth notice
    QLabel* Image3;          // status icon
    QLabel* picture3;        // the selected picture's thumbnail
    QWidget* picture1;       // the preview screen under it
    QRadioButton* option10;  // "Tiled"
    QRadioButton* option11;  // "Single Image"
    QAction* mnuTileOn;
    QAction* MnuTileOff;
    QPushButton* Button2;  // resizing "Change..."
    QPushButton* Button3;  // sound "Change..."
};

class PropertiesPanel : public QObject {
    Q_OBJECT
public:
    PropertiesPanel(ProcessContext& ctx, QueueState& queue, PanelControls controls,
                    QObject* parent);

    // The tiling buttons as one group whose ids are their tags (0 "Tiled", 1 "Single Image").
    QButtonGroup* tilingGroup() const { return tilingGroup_; }

    // Nothing selected: the queue's defaults.
    void ShowQueueDefaults();
    // Several selected: their common caption, the rest empty.
    void ShowSeveralSelected();
    // One selected: the record buffer's picture at path, and its thumbnail when it has one (a
    // null thumbnail leaves the preview screen showing).
    void ShowPicture(const std::string& path);
    void ShowThumbnail(const QImage& thumbnail);
    // The preview screen, or the thumbnail over it.
    void ShowPreviewScreen(bool thumbnail);
    // Tiled (1), Single Image (0) or neither (-1) on the radio buttons, and on the menu items
    // too when withMenu is set; with LoadingControls set meanwhile.
    void ShowTiling(int tiled, bool withMenu);
    // Once the window's layout has placed the panel's lines, their sizes stay as placed, so
    // that a new text repaints its line alone instead of laying out the window again.
    void FixLineSizes();

private:
    void SetUp();
    void ShowResizeState();
    void ShowSoundState();
    void ShowStatusIcon(int icon);
    // label16's path measured from a table of its font's ASCII advances: shortening a long path
    // measures it many times.
    int PathTextWidth(const std::string& text);

    ProcessContext& ctx_;
    QueueState& queue_;
    PanelControls ui_;
    QButtonGroup* tilingGroup_ = nullptr;
    std::vector<QIcon> statusIcons_;  // ImageList1, for the status icon
    int shownStatusIcon_ = -2;        // the status icon shown, -1 none, -2 not yet set
    bool linesFixed_ = false;
    std::array<int, 128> pathAdvance_{-1};
    QFont pathAdvanceFont_;
};

}  // namespace moravin
