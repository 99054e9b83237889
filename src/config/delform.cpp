#include "config/delform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include "ui_delform.h"

namespace moravin {

Tdeleteform::Tdeleteform(bool several, HelpService& help, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::Tdeleteform>()), help_(help) {
    ui_->setupUi(this);
    if (several) {
        ui_->Label2->setText(QStringLiteral("Multiple files selected"));
        ui_->Label2->setVisible(true);
        ui_->Frame1->setTitle(QStringLiteral("Delete Image Files"));
    }
    // "From Queue and Disk" deletes the files themselves: while it is chosen, Return cancels.
    connect(ui_->RadioButton2, &QRadioButton::toggled, this, [this](bool fromDisk) {
        ui_->Button1->setDefault(!fromDisk);
        ui_->Button2->setDefault(fromDisk);
    });
    connect(ui_->Button1, &QPushButton::clicked, this, &Tdeleteform::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &Tdeleteform::Button2Click);
    connect(ui_->Button3, &QPushButton::clicked, this,
            [this] { help_.showTopic(kDeleteHelpTopic); });
    // F1 opens the same page as the Help button.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, ui_->Button3,
            &QPushButton::click);
    adjustSize();
    // Centred on the desktop, not on the window.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Tdeleteform::~Tdeleteform() = default;

void Tdeleteform::Button1Click() {
    // Two outcomes only: if option10 is not checked, the answer is deletion from disk.
    DeleteMode_ = ui_->option10->isChecked() ? kDeleteFromQueue : kDeleteFromDisk;
    accept();
}

void Tdeleteform::Button2Click() {
    DeleteMode_ = kDeleteCancel;
    reject();
}

}  // namespace moravin
