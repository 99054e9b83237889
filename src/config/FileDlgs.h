#pragma once
// The program's two file dialogs, on Qt's own (non-native) file dialog so that they can carry
// their extras. Each is created for one use, set up, run once with Execute() and freed; the
// use (FileAction, platform/dialogs.h) decides which extras show.
//
// TOpenFileDialog (pictures 1, queue files 4, sounds 11) adds below the file list the preview
// box with its monitor drawing and the picture-information line (pictures), "Preview" and
// "Auto Preview" under the dialog's buttons (pictures, sounds), the program's icon and logo
// (every use), and "Select" on the OK button (pictures, sounds). A selection previews at once
// with "Auto Preview" on; with it off a selection only empties the preview and nothing loads
// until "Preview" is clicked. A sound preview plays through the sound output and stops when
// the dialog closes. The file list's view style (1 details, else the list) is applied when
// the dialog opens, and the list scrolls back to where the file last chosen lay.
//
// TSaveFileDialog (queue files 5, folder choice 9): with 9 it is a folder chooser: "Choose" on
// the OK button, "Folder:" before the folder, no file-name or type controls, and its answer
// is a path inside the folder shown ("<folder>/Junk"), of which callers keep the folder part.

#include <QFileDialog>
#include <QSet>
#include <QString>

#include <string>
#include <vector>

#include "config/file_dialog_rules.h"
#include "config/picture_preview.h"
#include "imaging/picture_buffer.h"
#include "platform/platform.h"

class QAbstractItemView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace moravin {

class AllNamesModel;
class PreviewPanel;
class PreviewPaintBox;

// Settings every file dialog shares before it runs.
void SetUpFileDialog(QFileDialog& dialog, const std::string& title, const std::string& filter,
                     int filterIndex, const std::string& initialFolder);

class TOpenFileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit TOpenFileDialog(Platform& platform, QWidget* owner = nullptr);
    ~TOpenFileDialog() override;

    void setFileAction(int action) { FileAction_ = action; }
    bool autoprev() const { return autoprev_; }
    void setAutoprev(bool on) { autoprev_ = on; }
    // The file list's view style as the list's style bits: 1 details, 3 list.
    int lstyle() const { return lstyle_; }
    void setLstyle(int style) { lstyle_ = style; }
    // Where the list was when the dialog was last accepted.
    FileListPosition listPosition() const { return position_; }
    void setListPosition(const FileListPosition& position) { position_ = position; }
    int NumInst() const { return NumInst_; }

    // Runs the dialog; true when the user accepted. Files() then holds the chosen files.
    bool Execute();
    std::vector<std::string> Files() const { return files_; }

    // What the preview box shows now.
    const PicturePreview& currentPreview() const;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildExtras();
    void alignPreviewButtons();
    void placeExtras();
    void PreviewClick();
    void AutoPreviewClick();
    void OpenNewWindowClick();
    void SelectionChanged();
    void FolderChanged();
    void DirectoryLoaded(const QString& folder);
    void ScrollToPlaceholder();
    void RecordListPosition();
    void PreviewNow();
    std::string CurrentFileName() const;
    // The files selected in the list as their bytes; empty when nothing or a folder is.
    std::vector<std::string> SelectedListFiles() const;
    void KeepAcceptButton();
    // What the names box names, as absolute paths in the dialog's text.
    QStringList TypedPaths() const;
    // Names typed in the names box pick their files in the list, and only those.
    void FollowTypedNames();
    // The names box shows the files selected, also those whose names are not UTF-8.
    void ShowSelectedNames();
    // A double click or Return on a file whose name is not UTF-8 accepts the dialog.
    bool ChoosesUndecodedName(QObject* watched, QEvent* event);
    QAbstractItemView* shownList() const;

    Platform& platform_;
    AllNamesModel* names_ = nullptr;  // the views' model: every file, whatever its name
    PictureBuffer Picbuf;
    PictureBuffer scratch_;  // work buffer of the preview's shrink
    int FileAction_ = 0;
    bool autoprev_ = false;
    int lstyle_ = 0;
    FileListPosition position_;
    int NumInst_ = 0;
    bool soundStarted_ = false;
    bool scrollPending_ = false;
    FileListPosition scrollTarget_;
    QSet<QString> loadedFolders_;  // folders the list has finished reading
    std::vector<std::string> files_;
    bool filesFromList_ = false;  // files_ came from the list's selection

    PreviewPanel* PicturePanel = nullptr;
    PreviewPaintBox* PaintBox = nullptr;
    QPushButton* previewButton_ = nullptr;  // "Preview"
    QCheckBox* autoPreviewBox_ = nullptr;   // "Auto Preview"
    QLabel* infoLine_ = nullptr;            // the picture-information line
    QLabel* logo_ = nullptr;
    QLabel* icon_ = nullptr;
    QCheckBox* openNewWindowBox_ = nullptr;  // "Open New Window", never shown
    QWidget* previewButtons_ = nullptr;      // the column holding "Preview" and "Auto Preview"
};

class TSaveFileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit TSaveFileDialog(QWidget* owner = nullptr);

    void setFileAction(int action) { FileAction_ = action; }

    // Runs the dialog; true when the user accepted with a name. FileName() is then the chosen
    // file, or for the folder choice the path inside the folder.
    bool Execute();
    std::string FileName() const { return fileName_; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PutJunkName();
    // The folder box of the folder chooser takes a typed or pasted path, with completion.
    void MakeFolderTypable();
    void GoToTypedFolder(QLineEdit& typed);

    int FileAction_ = 0;
    std::string fileName_;
};

}  // namespace moravin
