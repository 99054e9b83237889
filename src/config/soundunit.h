#pragma once
// TSoundForm: the sound options dialog, created for one use, shown modally and freed. In mode 1
// it edits the queue's default sound (the header's DefaultSoundFile and DefaultSoundOff, with
// the memory copy DefaultSound); in mode 2 the sound choice of the pictures whose record slots
// it is given, in list order. A default sound chosen through "Choose a sound" is written to the
// header at once, whatever button closes the dialog; everything else is stored by OK.
//
// The dialog never looks at the queue list: the caller hands it the selected slots. In mode 2
// with no slot it closes itself at once (exec() returns without showing it).

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "config/help.h"
#include "config/sound_dialog_rules.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

class QButtonGroup;
class QLabel;

namespace Ui {
class TSoundForm;
}

namespace moravin {

// The design's outer size at 96 dpi.
inline constexpr int kSoundFormWidth = 381;
inline constexpr int kSoundFormHeight = 290;

class TSoundForm : public QDialog {
    Q_OBJECT
public:
    // mode: kSoundDialogDefault or kSoundDialogPictures (SoundDialogMode); selectedSlots: the
    // record slots of the selected lines in list order (mode 2).
    TSoundForm(int mode, std::vector<int> selectedSlots, ProcessContext& ctx, QueueState& queue,
               HelpService& help, QWidget* parent = nullptr);
    ~TSoundForm() override;

    int exec() override;
    bool ClosedAtOnce() const { return closeAtOnce_; }
    // ChosenSoundFile: the full path chosen for the selected pictures.
    const std::string& ChosenSoundFile() const { return ChosenSoundFile_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void option10Click(int tag);
    void Command1Click();
    void Command2Click();
    void Button2Click();
    void Button1Click();
    int CheckedTag() const;
    void ShowFileName(QLabel* label, const std::string& text);
    void FitToContents();

    std::unique_ptr<Ui::TSoundForm> ui_;
    int SoundDialogMode_;
    std::vector<int> selectedSlots_;
    ProcessContext& ctx_;
    QueueState& queue_;
    HelpService& help_;
    QButtonGroup* options_ = nullptr;
    std::string ChosenSoundFile_;
    bool closeAtOnce_ = false;
    bool headerFailureReported_ = false;
};

}  // namespace moravin
