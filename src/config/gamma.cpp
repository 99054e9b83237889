/*
 * Lets the user pick a gamma value by eye. The constructor lays out the dialog and connects its
 * controls, then FormCreate fills them and builds the grey sample. Each slider move rewrites the
 * text box and redraws the corrected sample, but the settings change only on "OK", which reads the
 * text box and not the slider.
 */
#include "config/gamma.h"

#include <QPixmap>
#include <QShortcut>

#include "config/dialog_size.h"
#include "config/gamma_rules.h"
#include "imaging/gamma_correction.h"
#include "settings/loading_controls.h"
#include "settings/settings_catalogue.h"
#include "ui_gamma.h"

namespace moravin {

namespace {

// One sample pixel per device pixel: single-pixel checks only average to a grey when they are
// not enlarged.
void showPicture(QLabel* label, const QImage& image) {
    QPixmap pixmap = QPixmap::fromImage(image);
    // At a ratio of 2, the 62-pixel sample covers 31 logical pixels.
    pixmap.setDevicePixelRatio(label->devicePixelRatioF());
    label->setPixmap(pixmap);
}

}  // namespace

TGammaCorr::TGammaCorr(ProcessContext& ctx, bool& gammaInUse, HelpService& help, QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::TGammaCorr>())
    , ctx_(ctx)
    , GammaInUse_(gammaInUse)
    , help_(help) {
    ui_->setupUi(this);
    QStringList lines;
    for (const char* line : kGammaExplanation) lines << QString::fromLatin1(line);
    ui_->Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    // The memo lies on the dialog like a label: the button face colour.
    QPalette memo = ui_->Memo1->palette();
    memo.setColor(QPalette::Base, memo.color(QPalette::Button));
    ui_->Memo1->setPalette(memo);
    const QFontMetrics metrics(ui_->Memo1->font());
    int widest = 0;
    for (const char* line : kGammaExplanation)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(line)));
    // Eight lines at a spacing of 15 would give 8 x 15 + 12 = 132. The same figure serves as
    // minimum and maximum, which fixes the memo's height.
    const int memoHeight = metrics.lineSpacing() * int(kGammaExplanation.size()) + 12;
    ui_->Memo1->setMinimumSize(widest + 16, memoHeight);
    ui_->Memo1->setMaximumHeight(memoHeight);
    const QSize sample(kGammaSampleSide, kGammaSampleSide);
    ui_->Picbuf10->setMinimumSize(sample);
    ui_->Picbuf11->setMinimumSize(sample);

    // Connected before FormCreate sets the slider, so that first setValue already reaches
    // Slider1Change and is stopped there by the loading flag.
    connect(ui_->Slider1, &QSlider::valueChanged, this, &TGammaCorr::Slider1Change);
    connect(ui_->Command2, &QPushButton::clicked, this, &TGammaCorr::Command2Click);
    connect(ui_->command3, &QPushButton::clicked, this, &QDialog::reject);
    // F1 opens the same page as the Help button.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, ui_->command4,
            &QPushButton::click);
    connect(ui_->command4, &QPushButton::clicked, this,
            [this] { help_.showContext(kGammaHelpContext); });

    // The text can be long: 0.57 shows as 0.569999992847443, which is 17 characters. The box must
    // be widened before the dialog is sized, since its minimum counts in that size.
    FitNumberBox(ui_->text1, 18);
    FormCreate();
    PlaceDialogAtDesignSize(*this, kGammaDialogWidth, kGammaDialogHeight);
}

TGammaCorr::~TGammaCorr() = default;

QImage TGammaCorr::CorrectedSample() {
    return Picbuf10_.GetBitmapHandle();
}

void TGammaCorr::FormCreate() {
    LoadingControlsScope loading(ctx_.flags);
    const float gamma = ctx_.settings.GammaValue;
    ui_->text1->setText(QString::fromStdString(GammaText(gamma)));
    // Without the loading flag this would overwrite the text just set: a stored 0.57 gives
    // position 56, which would come back as 0.56.
    ui_->Slider1->setValue(GammaSliderPosition(gamma));
    const QImage made = GammaTestSample();
    showPicture(ui_->Image1, made);
    Picbuf11_.SetFromBitmap(made);
    showPicture(ui_->Picbuf11, made);
    // The opening sample takes GammaParameter even for a value of exactly 1; the fixed parameter 5
    // applies to slider moves.
    SampleParameter_ = GammaParameter(double(gamma));
    DrawSample();
}

void TGammaCorr::Slider1Change(int position) {
    if (ctx_.flags.LoadingControls) return;
    LoadingControlsScope loading(ctx_.flags);
    // Position 100 gives exactly 1, which is drawn with the parameter 5.
    const float value = GammaOfSliderPosition(position);
    ui_->text1->setText(QString::fromStdString(GammaText(value)));
    SampleParameter_ = SampleParameterOfSlider(value);
    DrawSample();
}

void TGammaCorr::DrawSample() {
    try {
        // Each drawing starts from the untouched sample in Picbuf11_; correcting Picbuf10_ again
        // in place would pile one correction on another.
        Picbuf10_.CopyImageFrom(false, Picbuf11_, false, 0);
        Picbuf10_.ApplyGamma(SampleParameter_);
        showPicture(ui_->Picbuf10, Picbuf10_.GetBitmapHandle());
    } catch (const PictureBufferError&) {
        // A parameter the buffer refuses leaves the sample as it was drawn last.
    }
}

void TGammaCorr::Command2Click() {
    float& gamma = ctx_.settings.GammaValue;
    // The current value is passed as the fallback for text that is no number. A typed 2.5 is above
    // the limit and becomes 1.
    gamma = GammaFromTypedText(ui_->text1->text().toStdString(), gamma);
    ctx_.store.WriteSetting(setting::GammaCorrection, GammaText(gamma));
    // This refers to the caller's flag, and "OK" sets it even when the value has not changed.
    GammaInUse_ = true;
    accept();
}

}  // namespace moravin
