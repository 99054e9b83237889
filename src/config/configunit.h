#pragma once
// TConfig: the configuration window. Every settings control stores its value the moment it
// changes (the user's settings, or the queue header for the queue-wide options); there is no
// OK or Cancel. It shows the queue, a small animated preview of the show and four pages of
// settings. Closing it ends the process.
//
// Filling the controls runs with LoadingControls set, and every handler that stores something
// returns at once while it is set, so opening the window stores nothing.

#include <QFont>
#include <QIcon>
#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "config/config_preview.h"
#include "config/guarded_handler.h"
#include "config/queue_commands.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_loading.h"
#include "imaging/presentation.h"
#include "queue/queue_entries.h"
#include "queue/queue_hooks.h"
#include "queue/queue_list.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

class QButtonGroup;
class QCheckBox;
class QItemSelection;
class QMenu;
class QMimeData;
class QTimer;

namespace Ui {
class TConfig;
}

namespace moravin {

class PropertiesPanel;
class QueueListModel;
class HelpService;

inline constexpr const char* kConfigFormClass = "TConfig";
inline constexpr const char* kSaverFormClass = "TLumoSaverForm";
inline constexpr const char* kSaverFormTitle = "LumoSaverForm";
// The window's outer size as designed, at 96 dpi.
inline constexpr int kConfigWidth = 604;
inline constexpr int kConfigHeight = 488;
inline constexpr int kImageColumnWidth = 500;

class TConfig : public QMainWindow,
                private QueueHooks,
                private EntryHost,
                private QueueCommandsView {
    Q_OBJECT
public:
    TConfig(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
            QWidget* parent = nullptr);
    ~TConfig() override;

    // The preview step (Timer1's handler): ConfigPreview's step, then a close that waited.
    void Timer1Timer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Files dropped from a file manager: local file URLs.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool TakesDrop(const QMimeData* data) const;
    void AddDropped(const std::vector<std::string>& files);

public:
    // The colour-depth rule of the window's showing, run again when the display changes.
    void FormShow();

private:
    // Handlers as connected: no exception leaves one into Qt's event loop (guarded_handler.h).
    template <typename... Args>
    auto Guard(void (TConfig::*handler)(Args...)) {
        return Guarded(this, ctx_.platform.dialogs(), handler);
    }
    template <typename Body>
    auto GuardBody(Body body) {
        return Guarded(ctx_.platform.dialogs(), body);
    }

    void FormCreate();
    // The radio and check-box groups (ids are the designer tags) and the pop-up menus, then
    // every control to its handler (configunit_connections.cpp); run once by the constructor.
    void SetUpGroupsAndMenus();
    void ConnectHandlers();
    void LoadControls();
    void FormClose();
    void StartAfterFirstPaint();

    void option21Click(int tag);
    void option70Click(int tag);
    void text2Change();
    void Check2Click();
    void text1Change();
    void slider1Change(int position);
    void Check1Click();
    void Check31Click();
    void Slider2Change(int position);
    void Check5Click();
    void SpeedButton2Click(int tag);
    void menuseqClick();
    void menurandClick();
    void mnustartfirstClick();
    void Tab1Change(int index);
    void Button4Click();
    void SpeedButton4Click();
    void AboutwcClick();

    void ShowDisplayOrder();
    void ShowColumnWidth();
    void ShowColorDepth();
    void ClearSelection();
    void StoreQueueHeader();
    void picknife1Callback(std::int16_t& lines);

    // The queue list's commands.
    void WaitForPreviewStep();
    void ShowListDetails(bool fileNameOnly);
    void mnuListDetailsClick(bool fileNameOnly);
    void RefillList();
    void mnuSortNameClick();
    void mnuUnSortClick();
    void mnuSelectAllClick();
    std::vector<bool> SelectedLines() const;
    void SelectLines(const std::vector<bool>& selected);
    void MoveSelection(int direction);
    void image191MouseDown(int tag);
    void image190MouseUp();
    void Timer3Timer();

    // The queue's entries.
    // Stops Timer1 (the preview) for the length of a command and starts it on every way out.
    class PreviewPause {
    public:
        explicit PreviewPause(TConfig& window);
        ~PreviewPause();
        PreviewPause(const PreviewPause&) = delete;
        PreviewPause& operator=(const PreviewPause&) = delete;

    private:
        TConfig& window_;
    };
    EntryCommand EntryCommandFor();
    void ListLinesChanged();
    void menuaddClick();
    void mnupopdeleteClick();
    void mnuRelinkClick();
    void LookUpEditor();
    void mnupopeditClick();
    std::optional<std::string> askText(const std::string& title, const std::string& prompt,
                                       const std::string& preset) override;
    void queueFileRenamed(const std::string& folder) override;

    // Whole queue files.
    void PointFile1(const std::string& folder);
    void ReadFile1();
    void EmptyList();
    void OpenQueueFile(const std::string& path);
    void mnuQueStartClick();
    void mnuChangeQueueClick();
    void image4Click();
    void QList1Click(int index);
    void mnuClearQueueClick();
    void mnuQueSaveAsClick();
    void mnuUseFolderClick();
    void mnuIncludeSubfoldersClick();
    void comboCaptionChange(int mode);
    void mnuChangeFolderClick();

    // The image properties panel (Frame1) and the list's selection events.
    void SelectionChanged();
    void RefreshProperties();
    void ShowSelectedPicture();
    // The slots of the selected lines in list order, through their entry numbers.
    std::vector<int> SelectedSlots() const;
    // The panel's controls, groups and event routes; run once by the constructor.
    void SetUpPropertiesPanel();
    // Each change of the list's selection; the panel itself follows on the release.
    void lstqueueSelectItem(const QItemSelection& selected, const QItemSelection& deselected);
    // A mouse button or key released over the list (the release of a key repeat excepted).
    bool PropertiesEventFilter(QObject* watched, QEvent* event);
    void lstqueueMouseUp();
    void lstqueueKeyUp(int key);
    void EnableSelectionCommands();
    void option10Click(int tag);
    // The one selected line's record in the record buffer, read again: any other command may
    // have replaced the buffer since the selection event.
    bool ReadSelectedLine(int line);
    void ShowListIcon(int line);
    PropertiesPanel* panel_ = nullptr;  // Frame1
    std::unique_ptr<QueueCommands> commands_;
    QButtonGroup* tilingGroup_ = nullptr;  // the panel's tiling buttons
    bool showingPicture_ = false;          // ShowSelectedPicture is loading; a refresh waits
    // The record the last selection event read, and its line: the release shows it without
    // reading the file again, since the record buffer itself may have been replaced meanwhile.
    ImageRecord selectedRecord_;
    int selectedRecordLine_ = -1;
    bool refreshPending_ = false;  // a refresh asked for while one could not run
    std::set<int> listKeysDown_;   // keys whose press the list itself received
    int missingReportedSlot_ = 0;  // the slot whose missing file this selection reported

    // The resize dialogs and their commands.
    void Button2Click();
    void ShowDefaultResizeDialog();
    void ResizeSelectedPictures();
    void mnuResizClick();
    void mnuDefaultResizeClick();

    // The sound dialog and its commands.
    void Button3Click();
    void mnuDefSoundClick();
    void mnuSoundClick();
    // Shows the sound dialog in mode 1 (the default sound) or 2 (the selected pictures).
    void ShowSoundDialog(int mode);

    // Gamma correction.
    void mnuGammaClick();

    // QueueCommandsView: what the queue-file commands ask of the window.
    void pausePreview(bool paused) override;
    void waitForPreviewStep() override;
    void emptyList() override;
    void refillList() override;
    void clearSelection() override;
    void pointQueueFolder(const std::string& folder) override;
    void readQueueFolder() override;
    QObject* dialogOwner() override;

    // QueueHooks of the queue loader and the list fill.
    void showQueueOptions(const QueueHeader& header) override;
    void showQueueCaption(const std::string& caption) override;
    void setQueueCommandsShown(bool shown) override;
    void showQueueKindMenus(bool folderQueue) override;
    void setBusyCursor(bool busy) override;
    int listViewWidth() override;
    int captionWidth(const std::string& caption) override;
    void endProgram() override;

    ProcessContext& ctx_;
    QueueState& queue_;
    LoadingState& loading_;
    std::unique_ptr<Ui::TConfig> ui_;
    std::unique_ptr<HelpService> help_;
    std::array<QCheckBox*, 15> effectBoxes_{};
    QButtonGroup* backgroundGroup_ = nullptr;
    QButtonGroup* timerGroup_ = nullptr;
    QButtonGroup* effectGroup_ = nullptr;
    QButtonGroup* orderGroup_ = nullptr;
    QMenu* QuePopUp_ = nullptr;
    QMenu* mnuQLst_ = nullptr;
    std::string File1Folder_;              // the folder the hidden queue file list shows
    std::vector<std::string> File1Names_;  // its queue files, as the list shows them
    std::string EditorPath_;
    ConfigPreview* preview_ = nullptr;
    QTimer* Timer1_ = nullptr;  // the preview's timer
    QTimer* Timer3_ = nullptr;
    QueueList list_;
    QueueListModel* listModel_ = nullptr;
    PictureBuffer picknife0_;  // work buffer
    PictureBuffer picknife1_;  // load buffer, the engine's main buffer
    bool HelpShown_ = false;
    bool FirstPaintPending_ = false;
    int SelectionMode_ = 0;
    int SelectedSlot_ = 0;        // the slot whose selection state changed last
    int SelectedListIndex_ = -1;  // its list line
    int busy_ = 0;                // a step or the start-up is on the stack: closing waits for it
    bool closeRequested_ = false;
    bool headerFailureReported_ = false;
    int MoveDirection_ = -1;
    // Room for the line's icon beside its caption.
    static constexpr int kCaptionPadding = 24;
    std::array<int, 128> asciiAdvance_{-1};
    QFont asciiAdvanceFont_;  // the move button held: 0 up, 1 down, -1 none
};

}  // namespace moravin
