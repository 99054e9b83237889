/*
 * Runs the sound options dialog for either the queue's default sound or a set of record slots. The
 * constructor wires the buttons, then FormCreate takes the opening state from SoundFormStart and
 * copies it to the widgets. From there the file chooser updates a label and the chosen path, and
 * OK writes the checked choice to the header or to the slots' records. Records are read into the
 * shared queue_.Record, which is overwritten as the slots are worked through.
 */
#include "config/soundunit.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include <exception>

#include "config/queue_options.h"
#include "platform/regular_file.h"
#include "queue/paths.h"
#include "queue/queue_file.h"
#include "settings/settings_catalogue.h"
#include "ui_soundunit.h"

namespace moravin {

namespace {

// The property holding a file-name label's whole text; the label shows it shortened in the
// middle when the dialog is too narrow for it.
constexpr const char* kFullTextProperty = "fullText";

// A sound can only be played from a regular file that opens: a folder, a FIFO or a device
// named as a sound counts as missing.
bool IsSoundFile(const std::string& path) {
    return isReadableRegularFile(path);
}

QString DisplayText(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Shortens from the property rather than from the label's current text, so a label that grows
// again gets its missing letters back. A label with no width yet gets the full text.
void Elide(QLabel* label) {
    const QString full = label->property(kFullTextProperty).toString();
    const int width = label->contentsRect().width();
    label->setText(width > 0 ? label->fontMetrics().elidedText(full, Qt::ElideMiddle, width)
                             : full);
}

}  // namespace

TSoundForm::TSoundForm(int mode, std::vector<int> selectedSlots, ProcessContext& ctx,
                       QueueState& queue, HelpService& help, QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::TSoundForm>())
    , SoundDialogMode_(mode)
    , selectedSlots_(std::move(selectedSlots))
    , ctx_(ctx)
    , queue_(queue)
    , help_(help) {
    ui_->setupUi(this);
    options_ = new QButtonGroup(this);
    // These ids are the tags that SoundFormStart, ChooseButtonShown and SoundChoiceForTag work
    // with, so the buttons must keep 0, 1 and 2 in this order.
    options_->addButton(ui_->option10, 0);
    options_->addButton(ui_->option11, 1);
    options_->addButton(ui_->option12, 2);
    for (QLabel* label : {ui_->Label20, ui_->Label21}) label->installEventFilter(this);
    connect(options_, &QButtonGroup::idClicked, this, &TSoundForm::option10Click);
    connect(ui_->Command1, &QPushButton::clicked, this, &TSoundForm::Command1Click);
    connect(ui_->Command2, &QPushButton::clicked, this, &TSoundForm::Command2Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TSoundForm::Button2Click);
    connect(ui_->Button1, &QPushButton::clicked, this, &TSoundForm::Button1Click);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &TSoundForm::Button1Click);
    FormCreate();
    FitToContents();
    // Centred on the desktop, not on the window.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Defined here, where ui_soundunit.h makes Ui::TSoundForm complete; the unique_ptr could not
// delete it from the header's forward declaration.
TSoundForm::~TSoundForm() = default;

int TSoundForm::exec() {
    // The constructor cannot end a modal loop that has not started, so FormCreate leaves this flag
    // and the loop is skipped here.
    if (closeAtOnce_) {
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

void TSoundForm::FormCreate() {
    const bool pictures = SoundDialogMode_ == kSoundDialogPictures;
    const ImageRecord* first = nullptr;
    // A record is read for exactly one slot. If the read fails, first stays null and the dialog
    // opens with the default sound checked.
    if (pictures && selectedSlots_.size() == 1 &&
        ReadImageRecord(ctx_, queue_, selectedSlots_.front()))
        first = &queue_.Record;
    const SoundFormView view = SoundFormStart(SoundDialogMode_, queue_.Header,
                                              int(selectedSlots_.size()), first, &IsSoundFile);
    closeAtOnce_ = view.closeAtOnce;
    ui_->Label10->setVisible(view.label10Shown);
    ui_->label11->setVisible(view.label11Shown);
    ui_->option12->setVisible(view.option12Shown);
    ui_->Label21->setVisible(view.label21Shown);
    // setChecked does not emit idClicked, so option10Click does not run and the visibility of
    // Command1 has to be set separately.
    options_->button(view.checkedTag)->setChecked(true);
    ui_->Command1->setVisible(view.command1Shown);
    ShowFileName(ui_->Label20, view.label20);
    ShowFileName(ui_->Label21, view.label21);
    ChosenSoundFile_ = view.chosenSoundFile;
}

void TSoundForm::option10Click(int tag) {
    ui_->Command1->setVisible(ChooseButtonShown(SoundDialogMode_, tag));
}

void TSoundForm::Command1Click() {
    FileDialogRequest request;
    request.fileAction = FileActionSounds;
    request.title = kChooseSoundTitle;
    request.filter = kSoundFilter;
    request.allowMultiSelect = true;
    request.fileMustExist = true;
    request.autoPreview = false;
    const std::string soundFolder = SplitPath(ctx_.settings.SoundFolder).Folder;
    request.initialFolder = FileExists(soundFolder) ? soundFolder : ctx_.startup.InstallFolder;
    request.owner = this;
    request.help = [this] { Button1Click(); };  // the page of this dialog's mode
    const FileDialogAnswer answer = ctx_.platform.dialogs().openFileDialog(request);
    if (!answer.accepted || answer.files.empty()) return;
    // Several files can be marked in the chooser, but one sound is stored: the first.
    const std::string chosen = answer.files.front();
    if (!IsSoundFile(chosen)) return;

    // Remembered before the length check, so even a file refused for its long path moves the
    // folder where the chooser opens next.
    ctx_.settings.SoundFolder = SplitPath(chosen).Folder;
    try {
        ctx_.store.WriteSetting(setting::SoundPath, ctx_.settings.SoundFolder);
    } catch (const std::exception&) {
        // Where the chooser opens next is a convenience: the sound is stored all the same.
    }
    // A path too long for its field is refused rather than stored cut, which would name
    // another file or none.
    if (!SoundPathFits(chosen)) {
        ctx_.platform.dialogs().messageBox(chosen + kSoundPathTooLongTail, kApplicationTitle,
                                           MessageButtons::Ok, MessageIcon::Warning);
        return;
    }
    if (SoundDialogMode_ == kSoundDialogPictures) {
        ShowFileName(ui_->Label21, SplitPath(chosen).FileName);
        ChosenSoundFile_ = chosen;
        return;
    }
    ShowFileName(ui_->Label20, SplitPath(chosen).FileName);
    queue_.DefaultSound = chosen;
    queue_.Header.SetDefaultSoundFile(chosen);
    // The failure flag is shared with OK, so a header that cannot be written is reported once per
    // dialog.
    StoreQueueOptions(ctx_, queue_, headerFailureReported_);
}

int TSoundForm::CheckedTag() const {
    const int tag = options_->checkedId();
    return tag < 0 ? 0 : tag;
}

void TSoundForm::Command2Click() {
    if (SoundDialogMode_ == kSoundDialogPictures) {
        const int choice = SoundChoiceForTag(CheckedTag());
        for (const int slot : selectedSlots_) {
            // A record that cannot be read or written keeps its old values.
            if (!ReadImageRecord(ctx_, queue_, slot)) continue;
            // Changes two fields of the record just read and leaves the rest as loaded. The path
            // is stored whatever the choice, so a picture set to no sound still keeps its file for
            // later.
            queue_.Record.SetSoundChoice(choice);
            queue_.Record.SetSoundFile(ChosenSoundFile_);
            WriteImageRecord(ctx_, queue_, slot);
        }
    } else {
        if (ui_->option11->isChecked()) {
            // Turning the sound off empties the memory copy but leaves the header's
            // DefaultSoundFile, from which the other branch restores it when the sound is turned
            // on again.
            queue_.DefaultSound.clear();
            queue_.Header.SetDefaultSoundOff(1);
        } else {
            queue_.DefaultSound = TrimPathText(queue_.Header.DefaultSoundFile());
            queue_.Header.SetDefaultSoundOff(0);
        }
        StoreQueueOptions(ctx_, queue_, headerFailureReported_);
    }
    accept();
}

void TSoundForm::Button2Click() {
    reject();
}

void TSoundForm::Button1Click() {
    help_.showTopic(SoundDialogMode_ == kSoundDialogPictures ? kPictureSoundHelpTopic
                                                             : kDefaultSoundHelpTopic);
}

void TSoundForm::ShowFileName(QLabel* label, const std::string& text) {
    label->setProperty(kFullTextProperty, DisplayText(text));
    label->setToolTip(text == kNoSoundFileText ? QString() : DisplayText(text));
    Elide(label);
}

// Shortens the file names again whenever the layout resizes their labels; the event then goes on
// to the base class.
bool TSoundForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize)
        if (auto* label = qobject_cast<QLabel*>(watched)) Elide(label);
    return QDialog::eventFilter(watched, event);
}

void TSoundForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FitToContents();
}

void TSoundForm::FitToContents() {
    // The design's size, never smaller than the wrapped explanation needs at this width.
    QSize size = QSize(kSoundFormWidth - 6, kSoundFormHeight - 25).expandedTo(minimumSizeHint());
    // The width is settled first because the height of wrapped text depends on it. Starting from
    // 375 by 265, a layout that needs 280 at that width gets 375 by 280.
    if (layout()->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout()->totalHeightForWidth(size.width())));
    resize(size);
}

}  // namespace moravin
