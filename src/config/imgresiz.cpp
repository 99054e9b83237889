/*
 * Turns one picture's resize settings into control states and, on OK, the controls back into a
 * choice. The constructor wires the buttons first and then lets FormShow fill the controls, and
 * clicks afterwards only change what is enabled. The rules themselves are plain functions outside
 * the dialog, which receive the checked buttons, the texts and the screen size. Choice() means
 * something only after ClosedWithOk() has turned true.
 */
#include "config/imgresiz.h"

#include <QButtonGroup>
#include <QShortcut>

#include "config/dialog_size.h"
#include "ui_imgresiz.h"

namespace moravin {

TimgResize::TimgResize(const ImageRecord* firstSelected, int screenWidth, int screenHeight,
                       HelpService& help, QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::TimgResize>())
    , help_(help)
    , screenWidth_(screenWidth)
    , screenHeight_(screenHeight) {
    ui_->setupUi(this);
    // A title bar without system menu or close button: the dialog ends through its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    methodGroup_ = new QButtonGroup(this);
    // The button ids are the method constants themselves, so checkedId() can go to the rules as a
    // method without translation.
    methodGroup_->addButton(ui_->RadioButton1, kMethodNone);
    methodGroup_->addButton(ui_->RadioButton2, kMethodProportional);
    methodGroup_->addButton(ui_->RadioButton3, kMethodStretch);
    methodGroup_->addButton(ui_->RadioButton4, kMethodUseDefault);
    sizeGroup_ = new QButtonGroup(this);
    sizeGroup_->addButton(ui_->RadioButton5, kScreenSizeTag);
    sizeGroup_->addButton(ui_->RadioButton6, kFixedSizeTag);
    // idClicked reports clicks by the user, not setChecked(), which is why FormShow has to call
    // RadioButtonClick itself.
    connect(methodGroup_, &QButtonGroup::idClicked, this, &TimgResize::RadioButtonClick);
    connect(sizeGroup_, &QButtonGroup::idClicked, this, &TimgResize::RadioButtonClick);
    connect(ui_->Button1, &QPushButton::clicked, this, &TimgResize::Button1Click);
    connect(ui_->Button3, &QPushButton::clicked, this, &QDialog::reject);
    // F1 opens the same page as the Help button.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, ui_->Button2,
            &QPushButton::click);
    connect(ui_->Button2, &QPushButton::clicked, this,
            [this] { help_.showTopic(kPictureResizeHelpTopic); });

    FitNumberBox(ui_->Edit1, 6);
    FitNumberBox(ui_->Edit2, 6);
    FormShow(firstSelected);
    PlaceDialogAtDesignSize(*this, kPictureResizeWidth, kPictureResizeHeight);
    // The first control of the tab order takes the focus: the method that is checked.
    if (QAbstractButton* method = methodGroup_->checkedButton()) method->setFocus();
}

TimgResize::~TimgResize() = default;

// A null record is passed on as it is, and the view then supplies the values to show.
void TimgResize::FormShow(const ImageRecord* firstSelected) {
    const PictureResizeView view = PictureResizeViewOf(firstSelected, screenWidth_, screenHeight_);
    if (QAbstractButton* method = methodGroup_->button(view.method)) method->setChecked(true);
    (view.fixedSize ? ui_->RadioButton6 : ui_->RadioButton5)->setChecked(true);
    ui_->Edit1->setText(QString::number(view.width));
    ui_->Edit2->setText(QString::number(view.height));
    RadioButtonClick();
}

void TimgResize::RadioButtonClick() {
    const ResizeSideEnabling enabling =
        ResizeSideEnablingFor(methodGroup_->checkedId(), ui_->RadioButton6->isChecked());
    // Disabling leaves checks and texts untouched, so they are still there when another method
    // enables the controls again.
    ui_->RadioButton5->setEnabled(enabling.sizeButtons);
    ui_->RadioButton6->setEnabled(enabling.sizeButtons);
    ui_->Edit1->setEnabled(enabling.sizeBoxes);
    ui_->Edit2->setEnabled(enabling.sizeBoxes);
}

void TimgResize::Button1Click() {
    // Here the screen-size button is passed, whereas the enabling rule takes the fixed-size one,
    // so the two flags have opposite senses. The result is stored before accept() ends the dialog,
    // and Cancel leaves it at its defaults.
    Choice_ = PictureResizeChoiceOf(methodGroup_->checkedId(), ui_->RadioButton5->isChecked(),
                                    ui_->Edit1->text().toStdString(),
                                    ui_->Edit2->text().toStdString(), screenWidth_, screenHeight_);
    ClosedWithOk_ = true;
    accept();
}

}  // namespace moravin
