#pragma once
// TimgResize: the per-picture resize dialog. It opens with the method and size of the first
// selected picture's record (or its design state) and, closed with "OK", holds the choice the
// caller applies to every selected record. It writes nothing itself. Created for one use,
// shown modally and freed.

#include <QDialog>

#include <memory>

#include "config/help.h"
#include "config/resize_rules.h"

class QButtonGroup;

namespace Ui {
class TimgResize;
}

namespace moravin {

class ImageRecord;

inline constexpr const char* kPictureResizeHelpTopic = "infResizeImageImg";
inline constexpr int kPictureResizeWidth = 432;
inline constexpr int kPictureResizeHeight = 324;

class TimgResize : public QDialog {
    Q_OBJECT
public:
    // firstSelected: the record of the first selected line, or null with no selection.
    TimgResize(const ImageRecord* firstSelected, int screenWidth, int screenHeight,
               HelpService& help, QWidget* parent = nullptr);
    ~TimgResize() override;

    bool ClosedWithOk() const { return ClosedWithOk_; }
    const PictureResizeChoice& Choice() const { return Choice_; }

private:
    void FormShow(const ImageRecord* firstSelected);
    // The enabling rule (after every click on a radio button).
    void RadioButtonClick();
    void Button1Click();

    std::unique_ptr<Ui::TimgResize> ui_;
    HelpService& help_;
    int screenWidth_;
    int screenHeight_;
    QButtonGroup* methodGroup_ = nullptr;
    QButtonGroup* sizeGroup_ = nullptr;
    bool ClosedWithOk_ = false;
    PictureResizeChoice Choice_;
};

}  // namespace moravin
