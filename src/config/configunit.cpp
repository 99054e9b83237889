#include "config/configunit.h"
#include "config/guarded_handler.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <exception>

#include "config/glyphs.h"
#include "config/list_commands.h"
#include "config/module_help_service.h"
#include "config/queue_list_model.h"
#include "config/queue_options.h"
#include "config/settings_rules.h"
#include "config/wsabout.h"
#include "queue/queue_file.h"
#include "saver/slideshow_engine.h"
#include "settings/busy_scope.h"
#include "settings/conversions.h"
#include "settings/loading_controls.h"
#include "settings/settings_catalogue.h"
#include "ui_configunit.h"

namespace moravin {

namespace {

// The design's size as a minimum, never below what the control's contents need.
void designMinimum(QWidget* widget, int width, int height) {
    widget->setMinimumSize(QSize(width, height).expandedTo(widget->minimumSizeHint()));
}

}  // namespace

TConfig::TConfig(ProcessContext& ctx, QueueState& queue, LoadingState& loading, QWidget* parent)
    : QMainWindow(parent)
    , ctx_(ctx)
    , queue_(queue)
    , loading_(loading)
    , ui_(std::make_unique<Ui::TConfig>())
    , help_(std::make_unique<ModuleHelpService>(ctx.startup.TempFolder)) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(ApplicationIcon());
    ui_->SpeedButton1->setIcon(AddImageGlyph());
    ui_->SpeedButton4->setIcon(HelpGlyph());
    // Tabs are never scrolled out of sight: the page control grows to show all four.
    ui_->Tab1->tabBar()->setUsesScrollButtons(false);
    designMinimum(ui_->Tab1, 505, std::max(185, ui_->Tab1->tabBar()->sizeHint().height() + 4));
    designMinimum(ui_->Frame1, 321, 185);
    designMinimum(ui_->label11, 465, 20);
    designMinimum(ui_->image4, 17, 17);
    designMinimum(ui_->Button1, 49, 35);
    designMinimum(ui_->Button4, 49, 33);

    // The sliders cover their settings' ranges.
    ui_->slider1->setRange(settings_table::MouseSensitivity.low,
                           settings_table::MouseSensitivity.high);
    ui_->Slider2->setRange(EffectSliderPosition(settings_table::EffectDelay.low),
                           EffectSliderPosition(settings_table::EffectDelay.high));

    SetUpGroupsAndMenus();

    Timer3_ = new QTimer(this);
    Timer3_->setObjectName("Timer3");
    Timer3_->setInterval(1);

    preview_ = new ConfigPreview(ctx_, queue_, loading_, list_, *ui_->picture1, picknife1_,
                                 picknife0_, this, this);
    Timer1_ = &preview_->timer();
    listModel_ = new QueueListModel(list_, QueueListIcons(), this);
    ui_->lstqueue->setModel(listModel_);
    ui_->lstqueue->header()->setStretchLastSection(false);
    ui_->lstqueue->header()->resizeSection(0, kImageColumnWidth);

    RunFlags& flags = ctx_.flags;
    ui_->PaintBox1->setTransitionTest([&flags] { return flags.TransitionRunning; });
    ui_->picture1->setTransitionTest([&flags] { return flags.TransitionRunning; });

    commands_ = std::make_unique<QueueCommands>(ctx_, queue_, static_cast<QueueHooks&>(*this),
                                                static_cast<QueueCommandsView&>(*this));
    ConnectHandlers();
    SetUpPropertiesPanel();
    picknife1_.SetOnCallback(
        [this](PictureBuffer&, std::int16_t& lines) { picknife1Callback(lines); });
    // A queue that another program holds is waited for under the hourglass.
    queue_.LockWait.onLongWait = [] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    queue_.LockWait.onWaitEnded = [] { QGuiApplication::restoreOverrideCursor(); };

    FormCreate();
}

TConfig::~TConfig() {
    // The view outlives this class's members (its widgets go with the QWidget base), and the
    // model reads list_: both leave before list_ does.
    Timer1_->stop();
    Timer3_->stop();
    ui_->lstqueue->setModel(nullptr);
    // The window is also the model's QObject parent. Deleting the model here takes it out of the
    // parent's children, so it is not deleted a second time with the base class.
    delete listModel_;
    listModel_ = nullptr;
}

void TConfig::FormCreate() {
    BusyScope busy(busy_);
    setWindowTitle(kApplicationTitle);
    {
        LoadingControlsScope loading(ctx_.flags);
        LoadControls();
        const int page = PropertyPageRule(ctx_.store.ReadSetting(
            setting::SCPropertyPage, settings_table::SCPropertyPage.defaultText));
        ui_->Tab1->setCurrentIndex(page);
        HelpShown_ = false;
    }

    ui_->PaintBox1->setScreenColour(
        BackgroundFill(ctx_.settings.BackgroundColor, ctx_.platform.desktopColor()));
    preview_->ShowDesktop();

    // The design's outer size at 96 dpi, never smaller than what the fonts need; centred on the
    // primary screen.
    const QSize frame(kConfigWidth - 8, kConfigHeight - 34);
    resize(frame.expandedTo(minimumSizeHint()));
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        QRect area = primary->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    FirstPaintPending_ = true;
    winId();  // the native window must exist to carry its class name
    ctx_.platform.windows().setWindowClass(*windowHandle(), kConfigFormClass);
    ctx_.platform.windows().hideFromTaskbar(*windowHandle());
    // The display-change message: a new screen or screen geometry measures the depth again.
    connect(windowHandle(), &QWindow::screenChanged, this, Guard(&TConfig::FormShow));
    if (QScreen* primary = QGuiApplication::primaryScreen())
        connect(primary, &QScreen::geometryChanged, this, Guard(&TConfig::FormShow));
    show();
}

void TConfig::LoadControls() {
    Settings& s = ctx_.settings;
    PointFile1(SplitPath(ctx_.startup.QueueFileName).Folder);
    LoadAllSettings(s, ctx_.store, ctx_.startup, ctx_.platform.screens(),
                    [this](bool fileNameOnly) {
                        ui_->mnuFileName->setChecked(fileNameOnly);
                        ui_->mnuFullPath->setChecked(!fileNameOnly);
                    });
    if (LoadQueueFile(ctx_, queue_, this) == LoadResult::Unusable) return;
    LoadSaverSettings(s, ctx_.store, ctx_.startup);

    (s.DesktopBackground == 1 ? ui_->option21 : ui_->option20)->setChecked(true);
    (s.FixedImage ? ui_->option71 : ui_->option70)->setChecked(true);
    ui_->Check1->setChecked(s.MakeWallpaper);
    ui_->mnuIncludeSubfolders->setChecked(s.IncludeSubfolders);
    ui_->comboCaption->setCurrentIndex(s.CaptionMode);
    ui_->slider1->setValue(s.MouseSensitivity);
    ui_->Slider2->setValue(EffectSliderPosition(s.EffectDelay));
    ui_->text2->setText(QString::number(s.PictureSeconds));
    for (QCheckBox* box : effectBoxes_) box->setChecked(false);
    for (int i = 0; i < s.AllowedEffects.count; ++i) {
        const int n = s.AllowedEffects.numbers[std::size_t(i)];
        if (n >= 1 && n <= 15) effectBoxes_[std::size_t(n - 1)]->setChecked(true);
    }
    ui_->Check2->setChecked(s.UseGreenTime);
    ui_->Check5->setChecked(s.AnimatePreview);
    ui_->text1->setText(QString::number(s.GreenTime));
    setAcceptDrops(true);
    LookUpEditor();
    ClearSelection();
}

// The properties panel sees each event first and may consume it. The press on the list is noted
// but passed on, so the list still makes its selection.
bool TConfig::eventFilter(QObject* watched, QEvent* event) {
    if (PropertiesEventFilter(watched, event)) return true;
    // lstqueueMouseDown: a press on a list queue ends any paint suppression the preview left.
    if (watched == ui_->lstqueue->viewport() && event->type() == QEvent::MouseButtonPress &&
        queue_.Header.FolderQueue() == 0)
        picknife1_.SetSuppressPaint(false);
    return QMainWindow::eventFilter(watched, event);
}

void TConfig::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FormShow();
}

// Runs at each show, when the window moves to another screen, and when the screen that was primary
// at start changes its geometry. The depth is bits per pixel times planes, so 1 bit in 4 planes
// counts as 4 before NormaliseColorDepth.
void TConfig::FormShow() {
    Screens& screens = ctx_.platform.screens();
    ctx_.startup.DisplayColorBits =
        NormaliseColorDepth(screens.bitsPerPixel() * screens.colorPlanes());
    ShowColorDepth();
}

// Check38 can be used only where the colour depth allows the dissolve; otherwise Label4 is shown.
// Disabling the box does not untick it, so Check31Click still counts it as chosen.
void TConfig::ShowColorDepth() {
    const bool dissolve = DissolveAvailable(ctx_.startup.DisplayColorBits);
    ui_->Check38->setEnabled(dissolve);
    ui_->Label4->setVisible(!dissolve);
}

void TConfig::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (!FirstPaintPending_) return;
    FirstPaintPending_ = false;
    // The list is filled once the window has been seen, outside the paint itself.
    QMetaObject::invokeMethod(this, Guard(&TConfig::StartAfterFirstPaint), Qt::QueuedConnection);
}

void TConfig::StartAfterFirstPaint() {
    {
        BusyScope busy(busy_);
        ctx_.platform.eventPump().processMessages();
        repaint();
        // The paint widgets test this flag, so during the fill they behave as they do while a
        // transition runs. It has to come down again before the first preview step.
        ctx_.flags.TransitionRunning = true;
        ctx_.flags.ListFilled = false;
        FillQueueList(ctx_, queue_, list_, this);
        listModel_->reload();
        ShowColumnWidth();
        ctx_.flags.TransitionRunning = false;
    }
    // Stands outside the block so that the busy count has been given back: under it, closeEvent
    // would refuse this close again. Closing may have been set by a close during the fill or by
    // endProgram.
    if (ctx_.flags.Closing) {
        close();
        return;
    }
    Timer1_->start(kPreviewFirstInterval);
}

void TConfig::Timer1Timer() {
    {
        BusyScope busy(busy_);
        preview_->Step();
    }
    if (closeRequested_ && busy_ == 0)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TConfig::closeEvent(QCloseEvent* event) {
    // FormCloseQuery: the close is always allowed, but not under a running operation.
    ctx_.flags.Closing = true;
    if (busy_ > 0) {
        // Remembers the close for later. StopShow asks the running show to end, and Timer1Timer or
        // StartAfterFirstPaint closes the window again when its work is over.
        closeRequested_ = true;
        ctx_.flags.StopShow = true;
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// Runs just before the close is accepted and the window deleted. Drops and both timers are turned
// off first, so that no new work starts on a window about to go.
void TConfig::FormClose() {
    ctx_.flags.Closing = true;
    setAcceptDrops(false);
    ctx_.flags.StopShow = true;
    ctx_.flags.SaverActive = false;
    Timer1_->stop();
    Timer3_->stop();
    try {
        ctx_.store.WriteSetting(setting::SCPropertyPage, std::to_string(ui_->Tab1->currentIndex()));
    } catch (const std::exception&) {
        // The page is a convenience; the window closes all the same.
    }
    help_->quit();
}

void TConfig::picknife1Callback(std::int16_t& lines) {
    // A long load lets the window work on, and stops when the window is closing.
    ctx_.platform.eventPump().processMessages();
    if (ctx_.flags.Closing) lines = 0;
}

// --- pages, selection, test ---

void TConfig::Tab1Change(int index) {
    // Going to a page other than the first drops the queue selection, and with it the commands
    // that work on selected lines.
    if (index != 0) ClearSelection();
}

void TConfig::ClearSelection() {
    LoadingControlsScope loading(ctx_.flags);
    ui_->lstqueue->clearSelection();
    for (QWidget* w : {static_cast<QWidget*>(ui_->image190), static_cast<QWidget*>(ui_->image191)})
        w->setEnabled(false);
    for (QAction* a : {ui_->MenuDelt, ui_->mnuRelink, ui_->mnuResiz, ui_->mnuSound, ui_->mnupopedit,
                       ui_->menuedit})
        a->setEnabled(false);
    SelectionMode_ = 0;
    RefreshProperties();
}

void TConfig::Button4Click() {
    // Everything is stored already, so the saver started now shows the current settings. It is
    // never waited for, and a failure to start it is not reported.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("/s")});
}

void TConfig::SpeedButton4Click() {
    // The first request opens the Contents tab; later ones the tab used last.
    help_->showTopics(!HelpShown_);
    HelpShown_ = true;
}

void TConfig::AboutwcClick() {
    // The About box runs its own event loop, in which the preview timer would go on firing. It is
    // started again only if it was running, so opening the box before the list is filled does not
    // start the preview early.
    const bool running = Timer1_->isActive();
    Timer1_->stop();
    QSize screen(ctx_.platform.screens().primarySize().width,
                 ctx_.platform.screens().primarySize().height);
    // Qt's geometry is in the same logical pixels that widgets are placed in, so it replaces the
    // platform's size whenever there is a primary screen.
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->geometry().size();
    {
        TAbout about(ctx_.store, *help_, screen, this);
        about.exec();
    }
    if (running) Timer1_->start();
}

// --- queue hooks ---

void TConfig::showQueueOptions(const QueueHeader& header) {
    const bool sorted = header.SortedByName() != 0;
    ui_->mnuSortName->setChecked(sorted);
    ui_->mnuUnSort->setChecked(!sorted);
    ShowDisplayOrder();
    ui_->mnuGamma->setChecked(header.GammaOn() != 0);
}

void TConfig::showQueueCaption(const std::string& caption) {
    ui_->label11->setText(QString::fromStdString(caption));
}

void TConfig::setQueueCommandsShown(bool shown) {
    for (QAction* a : {ui_->menuadd, ui_->mnuQueStart, ui_->mnuChangeQueue, ui_->mnuClearQueue,
                       ui_->mnuQueSaveAs})
        a->setVisible(shown);
    ui_->mnuListType->menuAction()->setVisible(shown);
    ui_->image4->setEnabled(shown);
    ui_->lstqueue->setEnabled(shown);
    // The two move buttons go off with the commands but do not come back with them, because they
    // depend on a selection.
    if (!shown) {
        ui_->image190->setEnabled(false);
        ui_->image191->setEnabled(false);
    }
}

void TConfig::showQueueKindMenus(bool folderQueue) {
    ui_->menuadd->setEnabled(!folderQueue);
    ui_->mnuSort->menuAction()->setEnabled(!folderQueue);
    ui_->mnuListType->menuAction()->setEnabled(!folderQueue);
    ui_->mnuClearQueue->setEnabled(!folderQueue);
    if (folderQueue) {
        ui_->MenuDelt->setEnabled(false);
        ui_->mnuRelink->setEnabled(false);
    }
    ui_->mnuUseFolder->setChecked(folderQueue);
    ui_->mnuChangeFolder->setVisible(folderQueue);
    ui_->mnuIncludeSubfolders->setVisible(folderQueue);
}

// Qt keeps override cursors on a stack, so each call with true needs one with false, or the wait
// cursor stays.
void TConfig::setBusyCursor(bool busy) {
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void TConfig::ShowColumnWidth() {
    // The column keeps its designed 500 pixels unless a caption needs more.
    ui_->lstqueue->header()->resizeSection(0, std::max(kImageColumnWidth, list_.ColumnWidth));
}

// The viewport leaves out the list's frame and a visible vertical scroll bar, so this is the width
// captions really have.
int TConfig::listViewWidth() {
    return ui_->lstqueue->viewport()->width();
}

int TConfig::captionWidth(const std::string& caption) {
    // Called for every line of a fill: plain ASCII captions are summed from a table of
    // advances, which is what shaping them gives to within a pixel or two of kerning.
    const QFontMetrics metrics = ui_->lstqueue->fontMetrics();
    // A negative first entry marks a table not yet filled. A changed font fills it again, since
    // the old advances no longer fit.
    if (asciiAdvanceFont_ != ui_->lstqueue->font() || asciiAdvance_[0] < 0) {
        asciiAdvanceFont_ = ui_->lstqueue->font();
        for (int c = 0; c < 128; ++c)
            asciiAdvance_[std::size_t(c)] = metrics.horizontalAdvance(QChar(c));
    }
    int width = 0;
    for (const char c : caption) {
        // Plain char may be signed: the byte 0xC3 would then be -61, pass the test for less than
        // 128 and index before the table.
        const auto byte = static_cast<unsigned char>(c);
        // Such a byte belongs to a multi-byte UTF-8 character, which has no width of its own. The
        // sum so far is dropped and the whole caption is measured at once.
        if (byte >= 128)
            return metrics.horizontalAdvance(QString::fromStdString(caption)) + kCaptionPadding;
        width += asciiAdvance_[byte];
    }
    return width + kCaptionPadding;
}

// May be called from inside a fill or a preview step, so the close is queued instead of made here,
// and Closing tells that work to return. If the close still arrives too early, closeEvent puts it
// off.
void TConfig::endProgram() {
    ctx_.flags.Closing = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace moravin
