/*
 * Fills the About box and ties its icon, picture and buttons to the help service and the
 * system-information program, whose path is looked up once, on construction.
 */
#include "config/wsabout.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QShortcut>
#include <QUrl>

#include "config/about_rules.h"
#include "config/glyphs.h"
#include "ui_wsabout.h"

namespace moravin {

TAbout::TAbout(SettingsStore& store, HelpService& help, QSize screen, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TAbout>()), help_(help) {
    ui_->setupUi(this);
    ui_->Image1->setPixmap(ApplicationIcon().pixmap(32, 32));
    ui_->Image2->setPixmap(AboutPicture());
    ui_->Image1->installEventFilter(this);
    ui_->Image2->installEventFilter(this);
    connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->HelpButton, &QPushButton::clicked, this, [this] { help_.showTopic(kAboutTopic); });
    connect(ui_->SystemInfoButton, &QPushButton::clicked, this, &TAbout::SystemInfoClick);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { help_.showTopic(kAboutTopic); });
    systemInfo_ = SystemInfoProgram(store);
    ui_->SystemInfoButton->setVisible(!systemInfo_.empty());

    // The position is computed from width() and height(), so the box must take its final size
    // first, with the system-information button already shown or hidden.
    adjustSize();
    move(AboutBoxPosition(screen.width(), screen.height(), width(), height()));
}

// Defined here because unique_ptr needs the complete Ui::TAbout to delete it, and the header only
// declares that class.
TAbout::~TAbout() = default;

// Releasing any mouse button over an image opens its page; the event still goes on to the base
// class.
bool TAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ui_->Image1) help_.showContext(kAboutIconContext);
        if (watched == ui_->Image2) help_.showContext(kAboutPictureContext);
    }
    return QDialog::eventFilter(watched, event);
}

void TAbout::SystemInfoClick() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(systemInfo_)));
}

}  // namespace moravin
