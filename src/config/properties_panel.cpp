#include "config/properties_panel.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <initializer_list>

#include "config/path_display.h"
#include "config/properties_text.h"
#include "config/queue_list_model.h"
#include "imaging/picture_loading.h"
#include "queue/queue_list.h"
#include "settings/loading_controls.h"

namespace moravin {

namespace {

// Pixels kept free at the end of the path line.
constexpr int kPathWidthMargin = 4;

// The design's size as a minimum, never below what the control's contents need.
void designMinimum(QWidget* widget, int width, int height) {
    widget->setMinimumSize(QSize(width, height).expandedTo(widget->minimumSizeHint()));
}

// The design's size as a minimum for a line, wide enough for each of its texts.
void lineMinimum(QLabel* label, int width, int height, std::initializer_list<const char*> texts) {
    QSize need(width, height);
    for (const char* text : texts) {
        label->setText(QString::fromUtf8(text));
        need = need.expandedTo(label->sizeHint());
    }
    label->clear();
    designMinimum(label, need.width(), need.height());
}

QString shown(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

PropertiesPanel::PropertiesPanel(ProcessContext& ctx, QueueState& queue, PanelControls controls,
                                 QObject* parent)
    : QObject(parent), ctx_(ctx), queue_(queue), ui_(controls) {
    SetUp();
}

void PropertiesPanel::SetUp() {
    statusIcons_ = QueueListIcons();
    // The lines are laid out wide enough for the longest texts they show at the desktop's fonts
    // (a path is shortened to its line), then keep their sizes (FixLineSizes).
    const std::string widest = ImageSizeText(99999, 99999, 32);
    const std::string resizes = ResizeStateLines(2, 0, ResizeCheck::Resizes, 99999, 99999).line2;
    lineMinimum(ui_.label16, 289, 20, {kSeveralSelectedLine, kDefaultsLine1});
    lineMinimum(ui_.lblImageSize, 289, 20, {kDefaultsLine2, widest.c_str()});
    designMinimum(ui_.Button2, 81, 25);
    designMinimum(ui_.Button3, 75, 25);
    lineMinimum(ui_.label18, 145, 20,
                {"Default (Will Resize)", "Default (Not Resized)", "Tiled and Resized",
                 "Tiled, not resized", kCouldNotBeDetermined, "Small img: no resize"});
    lineMinimum(ui_.label19, 121, 20, {resizes.c_str(), "Large img: no resize"});
    designMinimum(ui_.label22, 289, 20);
    designMinimum(ui_.Label4, 289, 20);
    // A sound's name can be long: it is cut to the line rather than widening the window.
    ui_.label22->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui_.Image3->setFixedSize(16, 16);
    ui_.picture3->setScaledContents(true);
    // The thumbnail covers its whole place: what lies under it is not painted.
    ui_.picture3->setAttribute(Qt::WA_OpaquePaintEvent);
    tilingGroup_ = new QButtonGroup(this);
    tilingGroup_->addButton(ui_.option10, 0);
    tilingGroup_->addButton(ui_.option11, 1);
}

void PropertiesPanel::ShowSeveralSelected() {
    FixLineSizes();
    ShowPreviewScreen(false);
    ui_.Frame1->setTitle(kImagePropertiesCaption);
    ui_.label16->setText(kSeveralSelectedLine);
    for (QLabel* l : {ui_.lblImageSize, ui_.label18, ui_.label19, ui_.label22}) l->clear();
    ShowTiling(-1, true);
    ShowStatusIcon(-1);
}

void PropertiesPanel::ShowQueueDefaults() {
    FixLineSizes();
    ShowPreviewScreen(false);
    const QueueHeader& header = queue_.Header;
    ui_.Frame1->setTitle(kQueueDefaultsCaption);
    ui_.label16->setText(kDefaultsLine1);
    ui_.lblImageSize->setText(kDefaultsLine2);
    ui_.label18->setText(shown(DefaultResizeText(true, header.SmallResizeMode())));
    ui_.label19->setText(shown(DefaultResizeText(false, header.LargeResizeMode())));
    const std::string sound =
        DefaultSoundText(header.DefaultSoundOff() != 0, queue_.DefaultSound, &SoundFileExists);
    ui_.label22->setText(shown(sound));
    ui_.label22->setToolTip(shown(sound));
    ShowTiling(header.DefaultTiled() == 1 ? 1 : 0, true);
    ShowStatusIcon(-1);
}

void PropertiesPanel::ShowPicture(const std::string& path) {
    FixLineSizes();
    ShowResizeState();
    // Summed advances can differ from the shaped text by a pixel of kerning here and there:
    // a small margin keeps the shortened path whole.
    const int width = std::max(1, ui_.label16->contentsRect().width() - kPathWidthMargin);
    ui_.label16->setText(shown(ShortenPathForDisplay(
        path, [this](const std::string& text) { return PathTextWidth(text); }, width)));
    ui_.label16->setToolTip(shown(path));
    if (queue_.Record.HasThumbnail() != 1) return;
    const ImageRecord& r = queue_.Record;
    ui_.lblImageSize->setText(
        shown(ImageSizeText(r.PictureWidth(), r.PictureHeight(), r.ColorBits())));
    ShowSoundState();
}

void PropertiesPanel::ShowThumbnail(const QImage& thumbnail) {
    LoadingControlsScope loading(ctx_.flags);
    // A thumbnail that does not decode leaves the preview screen showing. One that does
    // replaces the one shown in place, without uncovering the screen between the two.
    if (thumbnail.isNull()) {
        ui_.picture3->hide();
        ui_.picture3->clear();
        ShowPreviewScreen(false);
        return;
    }
    ui_.picture3->setPixmap(QPixmap::fromImage(thumbnail));
    ui_.picture3->resize(thumbnail.size());
    const QPoint screen = ui_.picture1->pos();
    const ThumbnailPlace place =
        ThumbnailPlaceOver(screen.x(), screen.y(), thumbnail.width(), thumbnail.height());
    ui_.picture3->move(place.left, place.top);
    ui_.picture3->raise();
    ShowPreviewScreen(true);
}

void PropertiesPanel::ShowTiling(int tiled, bool withMenu) {
    LoadingControlsScope loading(ctx_.flags);
    // Neither button checked needs the group's exclusiveness off for the moment.
    tilingGroup_->setExclusive(false);
    ui_.option10->setChecked(tiled == 1);
    ui_.option11->setChecked(tiled == 0);
    tilingGroup_->setExclusive(true);
    if (withMenu) {
        ui_.mnuTileOn->setChecked(tiled == 1);
        ui_.MnuTileOff->setChecked(tiled == 0);
    }
}

void PropertiesPanel::ShowStatusIcon(int icon) {
    if (icon < 0 || std::size_t(icon) >= statusIcons_.size()) icon = -1;
    if (icon == shownStatusIcon_) return;
    shownStatusIcon_ = icon;
    if (icon >= 0)
        ui_.Image3->setPixmap(statusIcons_[std::size_t(icon)].pixmap(ui_.Image3->size()));
    else {
        // Empty, the icon keeps its place and size: a transparent picture, not no picture.
        QPixmap none(ui_.Image3->size());
        none.fill(Qt::transparent);
        ui_.Image3->setPixmap(none);
    }
}

void PropertiesPanel::FixLineSizes() {
    if (linesFixed_ || !ui_.Frame1->isVisible()) return;
    linesFixed_ = true;
    for (QLabel* l : {ui_.label16, ui_.lblImageSize, ui_.label18, ui_.label19, ui_.label22})
        l->setFixedSize(l->size());
}

void PropertiesPanel::ShowPreviewScreen(bool thumbnail) {
    ui_.picture3->setVisible(thumbnail);
    ui_.picture1->setVisible(!thumbnail);
}

int PropertiesPanel::PathTextWidth(const std::string& text) {
    const QFontMetrics metrics = ui_.label16->fontMetrics();
    if (pathAdvanceFont_ != ui_.label16->font() || pathAdvance_[0] < 0) {
        pathAdvanceFont_ = ui_.label16->font();
        for (int c = 0; c < 128; ++c)
            pathAdvance_[std::size_t(c)] = metrics.horizontalAdvance(QChar(c));
    }
    int width = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 128) return metrics.horizontalAdvance(QString::fromStdString(text));
        width += pathAdvance_[byte];
    }
    return width;
}

void PropertiesPanel::ShowResizeState() {
    const ImageRecord& r = queue_.Record;
    const int icon = ListIconFor(queue_);
    ShowStatusIcon(icon);
    // label19 is set below: emptying it first would repaint it twice.
    ui_.Frame1->setTitle(kImagePropertiesCaption);
    // The check is made for the selected picture's own size, not for whatever the load buffer
    // holds by now.
    LoadingState target;
    target.TargetWidth = r.PictureWidth();
    target.TargetHeight = r.PictureHeight();
    ResizeCheck check = ResizeCheck::NotMade;
    if (icon == IconTiledNotResized || icon == IconTiledResized || icon == IconSingleResized) {
        const bool own = r.ResizeMode() == ResizeProportional || r.ResizeMode() == ResizeStretch;
        if (own && !OwnFixedSizeUsable(r.FixedSize(), r.FixedWidth(), r.FixedHeight(),
                                       ctx_.settings.ScreenWidth, ctx_.settings.ScreenHeight))
            check = ResizeCheck::Undetermined;
        else if (ComputeTargetSize(ctx_.settings, queue_, target, r.PictureWidth(),
                                   r.PictureHeight()))
            check = ResizeCheck::Resizes;
        else
            check = ResizeCheck::NotResized;
    }
    const ResizeLines lines =
        ResizeStateLines(icon, r.ResizeMode(), check, target.TargetWidth, target.TargetHeight);
    ui_.label18->setText(shown(lines.line1));
    ui_.label19->setText(shown(lines.line2));
    ShowTiling(r.Tiled() == 1 ? 1 : 0, false);
}

void PropertiesPanel::ShowSoundState() {
    const ImageRecord& r = queue_.Record;
    const std::string sound =
        PictureSoundText(r.SoundChoice(), r.SoundFile(), queue_.Header.DefaultSoundOff() == 1,
                         queue_.DefaultSound, &SoundFileExists);
    ui_.label22->setText(shown(sound));
    ui_.label22->setToolTip(shown(sound));
}

}  // namespace moravin
