// TConfig's controls connected to their handlers, each guarded so that no exception leaves it
// into Qt's event loop: one table, read top to bottom as the window is laid out.

#include "config/configunit.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "config/list_commands.h"
#include "ui_configunit.h"

namespace moravin {

// Runs after the button groups, both timers and the list's model exist, since each is dereferenced
// here or handed to connect, and before FormCreate fills the controls. A second call would double
// the connections, so one click would run its handler twice.
void TConfig::ConnectHandlers() {
    // idClicked passes the button's id and fires for clicks only, so the setChecked calls in
    // LoadControls don't reach these handlers.
    connect(backgroundGroup_, &QButtonGroup::idClicked, this, Guard(&TConfig::option21Click));
    connect(timerGroup_, &QButtonGroup::idClicked, this, Guard(&TConfig::option70Click));
    // Check31Click takes no argument, so the id is dropped and the handler isn't told which box
    // changed.
    connect(effectGroup_, &QButtonGroup::idClicked, this, Guard(&TConfig::Check31Click));
    connect(orderGroup_, &QButtonGroup::idClicked, this, Guard(&TConfig::SpeedButton2Click));
    // textChanged also fires for setText, so LoadControls reaches these two handlers; the
    // LoadingControls flag is what keeps that from storing anything.
    connect(ui_->text2, &QLineEdit::textChanged, this, Guard(&TConfig::text2Change));
    connect(ui_->text1, &QLineEdit::textChanged, this, Guard(&TConfig::text1Change));
    connect(ui_->Check2, &QCheckBox::clicked, this, Guard(&TConfig::Check2Click));
    connect(ui_->Check1, &QCheckBox::clicked, this, Guard(&TConfig::Check1Click));
    // activated reports only a choice by the user, so the setCurrentIndex in LoadControls stays
    // silent.
    connect(ui_->comboCaption, &QComboBox::activated, this, Guard(&TConfig::comboCaptionChange));
    connect(ui_->Check5, &QCheckBox::clicked, this, Guard(&TConfig::Check5Click));
    // valueChanged fires for setValue too. The constructor sets both ranges before this
    // connection, so a value clamped by setRange reaches no handler.
    connect(ui_->slider1, &QSlider::valueChanged, this, Guard(&TConfig::slider1Change));
    connect(ui_->Slider2, &QSlider::valueChanged, this, Guard(&TConfig::Slider2Change));
    connect(ui_->menuseq, &QAction::triggered, this, Guard(&TConfig::menuseqClick));
    connect(ui_->menurand, &QAction::triggered, this, Guard(&TConfig::menurandClick));
    connect(ui_->mnustartfirst, &QAction::triggered, this, Guard(&TConfig::mnustartfirstClick));
    connect(ui_->Tab1, &QTabWidget::currentChanged, this, Guard(&TConfig::Tab1Change));
    // Guard accepts only void members of TConfig, and close returns bool. closeEvent still
    // decides: while busy_ is above 0 it refuses and leaves a request behind.
    connect(ui_->Button1, &QPushButton::clicked, this, &QWidget::close);
    connect(ui_->menuexit, &QAction::triggered, this, &QWidget::close);
    connect(ui_->Button4, &QPushButton::clicked, this, Guard(&TConfig::Button4Click));
    connect(ui_->SpeedButton4, &QToolButton::clicked, this, Guard(&TConfig::SpeedButton4Click));
    connect(ui_->mnuHelpContents, &QAction::triggered, this, Guard(&TConfig::SpeedButton4Click));
    connect(ui_->Aboutwc, &QAction::triggered, this, Guard(&TConfig::AboutwcClick));
    connect(ui_->mnuSelectNone, &QAction::triggered, this, Guard(&TConfig::ClearSelection));
    connect(ui_->mnuSelectAll, &QAction::triggered, this, Guard(&TConfig::mnuSelectAllClick));
    // The lambdas fix the argument. Connected directly, the handler would receive the action's
    // checked state as fileNameOnly, so a checked mnuFullPath would ask for file names only.
    connect(ui_->mnuFileName, &QAction::triggered, this,
            GuardBody([this] { mnuListDetailsClick(true); }));
    connect(ui_->mnuFullPath, &QAction::triggered, this,
            GuardBody([this] { mnuListDetailsClick(false); }));
    // triggered, unlike toggled, ignores setChecked, so showQueueOptions can update these check
    // marks without running the commands.
    connect(ui_->mnuSortName, &QAction::triggered, this, Guard(&TConfig::mnuSortNameClick));
    connect(ui_->mnuUnSort, &QAction::triggered, this, Guard(&TConfig::mnuUnSortClick));
    // Press and release are wired separately because the direction counts for as long as a button
    // is held; both releases share one handler.
    connect(ui_->image190, &QToolButton::pressed, this,
            GuardBody([this] { image191MouseDown(kMoveUp); }));
    connect(ui_->image191, &QToolButton::pressed, this,
            GuardBody([this] { image191MouseDown(kMoveDown); }));
    connect(ui_->image190, &QToolButton::released, this, Guard(&TConfig::image190MouseUp));
    connect(ui_->image191, &QToolButton::released, this, Guard(&TConfig::image190MouseUp));
    connect(Timer3_, &QTimer::timeout, this, Guard(&TConfig::Timer3Timer));
    connect(ui_->menuadd, &QAction::triggered, this, Guard(&TConfig::menuaddClick));
    connect(ui_->SpeedButton1, &QToolButton::clicked, this, Guard(&TConfig::menuaddClick));
    connect(ui_->MenuDelt, &QAction::triggered, this, Guard(&TConfig::mnupopdeleteClick));
    connect(ui_->mnupopdelete, &QAction::triggered, this, Guard(&TConfig::mnupopdeleteClick));
    connect(ui_->mnuRelink, &QAction::triggered, this, Guard(&TConfig::mnuRelinkClick));
    connect(ui_->menuedit, &QAction::triggered, this, Guard(&TConfig::mnupopeditClick));
    connect(ui_->mnupopedit, &QAction::triggered, this, Guard(&TConfig::mnupopeditClick));
    connect(ui_->mnuQueStart, &QAction::triggered, this, Guard(&TConfig::mnuQueStartClick));
    connect(ui_->mnuChangeQueue, &QAction::triggered, this, Guard(&TConfig::mnuChangeQueueClick));
    connect(ui_->mnuClearQueue, &QAction::triggered, this, Guard(&TConfig::mnuClearQueueClick));
    connect(ui_->mnuQueSaveAs, &QAction::triggered, this, Guard(&TConfig::mnuQueSaveAsClick));
    connect(ui_->image4, &QToolButton::clicked, this, Guard(&TConfig::image4Click));
    connect(ui_->mnuUseFolder, &QAction::triggered, this, Guard(&TConfig::mnuUseFolderClick));
    connect(ui_->mnuChangeFolder, &QAction::triggered, this, Guard(&TConfig::mnuChangeFolderClick));
    connect(ui_->mnuIncludeSubfolders, &QAction::triggered, this,
            Guard(&TConfig::mnuIncludeSubfoldersClick));
    connect(ui_->mnuDefSound, &QAction::triggered, this, Guard(&TConfig::mnuDefSoundClick));
    connect(ui_->mnuSound, &QAction::triggered, this, Guard(&TConfig::mnuSoundClick));
    connect(ui_->mnuResiz, &QAction::triggered, this, Guard(&TConfig::mnuResizClick));
    connect(ui_->mnuDefaultResize, &QAction::triggered, this,
            Guard(&TConfig::mnuDefaultResizeClick));
    connect(ui_->mnuGamma, &QAction::triggered, this, Guard(&TConfig::mnuGammaClick));
    // The mouse events of an item view go to its viewport, which is also the object eventFilter
    // compares against.
    ui_->lstqueue->viewport()->installEventFilter(this);
    // setModel creates the selection model, so the list's model must be set first; setting another
    // later would leave this connection on the old one.
    connect(ui_->lstqueue->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            Guard(&TConfig::lstqueueSelectItem));
    connect(ui_->lstqueue, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A folder queue's two lines are no pictures: no pop-up for them.
        if (queue_.Header.FolderQueue() == 1) return;
        // Guarded on its own, so the pop-up still opens if the refresh throws.
        RunGuarded(ctx_.platform.dialogs(), [this] { SelectionChanged(); });  // takes the release
        // The position is in viewport coordinates, so the viewport maps it; mapping through the
        // view would be off by the header's height.
        QuePopUp_->popup(ui_->lstqueue->viewport()->mapToGlobal(at));
    });
    // Connecting starts nothing: StartAfterFirstPaint starts the timer once the list is filled.
    connect(Timer1_, &QTimer::timeout, this, Guard(&TConfig::Timer1Timer));
}

}  // namespace moravin
