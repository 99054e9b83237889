#pragma once
// Tdeleteform: the delete dialog, created for one use, shown modally and freed. DeleteMode is
// its answer: 0 cancel (also the window's close box), 1 "From Queue Only", 2 "From Queue and
// Disk".

#include <QDialog>

#include <memory>

#include "config/help.h"

namespace Ui {
class Tdeleteform;
}

namespace moravin {

inline constexpr int kDeleteCancel = 0;
inline constexpr int kDeleteFromQueue = 1;
inline constexpr int kDeleteFromDisk = 2;
inline constexpr const char* kDeleteHelpTopic = "rgnDeleteButton";

class Tdeleteform : public QDialog {
    Q_OBJECT
public:
    // several: two or more lines are selected.
    Tdeleteform(bool several, HelpService& help, QWidget* parent = nullptr);
    ~Tdeleteform() override;

    int DeleteMode() const { return DeleteMode_; }

private:
    void Button1Click();
    void Button2Click();

    std::unique_ptr<Ui::Tdeleteform> ui_;
    HelpService& help_;
    int DeleteMode_ = kDeleteCancel;
};

}  // namespace moravin
