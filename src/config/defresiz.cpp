/*
 * Shows the queue header's default resize choices in a modal dialog and puts the edited values
 * back when the user confirms. The constructor builds four radio groups whose ids are the stored
 * method and size values, then FormShow fills the controls from the header. Every radio click runs
 * OptionClick, which enables only the controls that apply to the current choice. On confirmation
 * Button1Click passes all choices and texts to StoreDefaultResize, and only if that reports no
 * failing box does the callback store the header and the dialog close.
 */
#include "config/defresiz.h"

#include <QButtonGroup>
#include <QShortcut>

#include "config/dialog_size.h"
#include "platform/dialogs.h"
#include "queue/queue_header.h"
#include "ui_defresiz.h"

namespace moravin {

namespace {

// An id that no button of the group carries is ignored, so an unexpected value in the header
// leaves the group as the form set it up instead of dereferencing null.
void checkTag(QButtonGroup* group, int tag) {
    if (QAbstractButton* button = group->button(tag)) button->setChecked(true);
}

}  // namespace

Tdefresize::Tdefresize(ProcessContext& ctx, QueueHeader& header, HelpService& help,
                       std::function<void()> storeHeader, QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::Tdefresize>())
    , ctx_(ctx)
    , header_(header)
    , help_(help)
    , storeHeader_(std::move(storeHeader)) {
    ui_->setupUi(this);
    // Groups whose ids are the buttons' tags.
    smallSizeGroup_ = new QButtonGroup(this);
    smallSizeGroup_->addButton(ui_->option20, kScreenSizeTag);
    smallSizeGroup_->addButton(ui_->Option21, kFixedSizeTag);
    smallMethodGroup_ = new QButtonGroup(this);
    smallMethodGroup_->addButton(ui_->Option12, kMethodNone);
    smallMethodGroup_->addButton(ui_->Option10, kMethodProportional);
    smallMethodGroup_->addButton(ui_->Option11, kMethodStretch);
    largeMethodGroup_ = new QButtonGroup(this);
    largeMethodGroup_->addButton(ui_->option32, kMethodNone);
    largeMethodGroup_->addButton(ui_->Option30, kMethodProportional);
    largeMethodGroup_->addButton(ui_->Option31, kMethodStretch);
    largeSizeGroup_ = new QButtonGroup(this);
    largeSizeGroup_->addButton(ui_->Option40, kScreenSizeTag);
    largeSizeGroup_->addButton(ui_->Option41, kFixedSizeTag);
    // idClicked reports clicks but not setChecked, so filling the form does not run OptionClick
    // once per group while the other groups are still unset.
    for (QButtonGroup* group :
         {smallSizeGroup_, smallMethodGroup_, largeMethodGroup_, largeSizeGroup_})
        connect(group, &QButtonGroup::idClicked, this, &Tdefresize::OptionClick);
    connect(ui_->Button1, &QPushButton::clicked, this, &Tdefresize::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // F1 opens the same page as the Help button.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, ui_->Button3,
            &QPushButton::click);
    connect(ui_->Button3, &QPushButton::clicked, this,
            [this] { help_.showContext(kDefaultResizeHelpContext); });

    for (QLineEdit* box :
         {ui_->text10, ui_->text11, ui_->text12, ui_->text13, ui_->text14, ui_->text15})
        FitNumberBox(box, 6);
    // The order matters: the focus choice below reads whether option20 is enabled, and that is
    // only settled once FormShow has applied the header's values.
    FormShow();
    PlaceDialogAtDesignSize(*this, kDefaultResizeWidth, kDefaultResizeHeight);
    // The first control of the tab order takes the focus, as the buttons come first in the form's
    // widget order: the small pictures' size, or their method while the size is not theirs to set.
    (ui_->option20->isEnabled() ? smallSizeGroup_ : smallMethodGroup_)->checkedButton()->setFocus();
}

// Defined here because the header only forward-declares Ui::Tdefresize, and unique_ptr needs the
// complete type to delete it.
Tdefresize::~Tdefresize() = default;

void Tdefresize::FormShow() {
    // The box texts come in a fixed order, text10 to text15. Button1Click collects them in the
    // same order, so both arrays must change together.
    const DefaultResizeView view = DefaultResizeViewOf(header_);
    QLineEdit* boxes[kDefaultResizeBoxes] = {ui_->text10, ui_->text11, ui_->text12,
                                             ui_->text13, ui_->text14, ui_->text15};
    for (int i = 0; i < kDefaultResizeBoxes; ++i)
        boxes[i]->setText(QString::fromStdString(view.boxes[std::size_t(i)]));
    checkTag(smallSizeGroup_, view.small.fixedSize ? kFixedSizeTag : kScreenSizeTag);
    checkTag(largeSizeGroup_, view.large.fixedSize ? kFixedSizeTag : kScreenSizeTag);
    checkTag(smallMethodGroup_, view.small.method);
    checkTag(largeMethodGroup_, view.large.method);
    // Called explicitly because the setChecked calls above emit no idClicked; without it the
    // enabled states would not match the header.
    OptionClick();
}

// Applies the same rule to each side: the method and the fixed-size choice decide whether the size
// buttons and the two size boxes can be used. text12 and text13 are not touched here and stay as
// the form has them.
void Tdefresize::OptionClick() {
    const ResizeSideEnabling small =
        ResizeSideEnablingFor(smallMethodGroup_->checkedId(), ui_->Option21->isChecked());
    ui_->option20->setEnabled(small.sizeButtons);
    ui_->Option21->setEnabled(small.sizeButtons);
    ui_->text10->setEnabled(small.sizeBoxes);
    ui_->text11->setEnabled(small.sizeBoxes);
    const ResizeSideEnabling large =
        ResizeSideEnablingFor(largeMethodGroup_->checkedId(), ui_->Option41->isChecked());
    ui_->Option40->setEnabled(large.sizeButtons);
    ui_->Option41->setEnabled(large.sizeButtons);
    ui_->text14->setEnabled(large.sizeBoxes);
    ui_->text15->setEnabled(large.sizeBoxes);
}

void Tdefresize::Button1Click() {
    // Disabling a radio button does not uncheck it, so the size choice read here is the last one
    // made even when the current method has greyed it out.
    const DefaultResizeSide small{smallMethodGroup_->checkedId(), ui_->Option21->isChecked()};
    const DefaultResizeSide large{largeMethodGroup_->checkedId(), ui_->Option41->isChecked()};
    QLineEdit* boxes[kDefaultResizeBoxes] = {ui_->text10, ui_->text11, ui_->text12,
                                             ui_->text13, ui_->text14, ui_->text15};
    DefaultResizeBoxes typed;
    for (int i = 0; i < kDefaultResizeBoxes; ++i)
        typed[std::size_t(i)] = boxes[i]->text().toStdString();
    // The result is empty on success, otherwise the index of the box whose text was refused; that
    // index picks the text quoted in the message.
    const std::optional<int> failed = StoreDefaultResize(
        header_, small, large, typed, ctx_.settings.ScreenWidth, ctx_.settings.ScreenHeight);
    if (failed) {
        // The conversion's error: the dialog stays open and the header is not written.
        ctx_.platform.dialogs().messageBox(NotAnIntegerMessage(typed[std::size_t(*failed)]),
                                           kApplicationTitle, MessageButtons::Ok,
                                           MessageIcon::Error);
        return;
    }
    // Runs after StoreDefaultResize has changed the header in memory, since the callback takes no
    // values and relies on the header already holding them.
    if (storeHeader_) storeHeader_();
    accept();
}

}  // namespace moravin
