#pragma once
// TGammaCorr: the gamma correction dialog. The slider shows a value on a grey test sample
// (Picbuf10 corrected, Picbuf11 the sample as made); "OK" takes the value from the text box,
// stores it in the "GammaCorrection" setting and switches correction on (gammaInUse). Created
// for one use, shown modally and freed.

#include <QDialog>

#include <array>
#include <memory>
#include <string>

#include "config/help.h"
#include "imaging/picture_buffer.h"
#include "settings/process_context.h"

namespace Ui {
class TGammaCorr;
}

namespace moravin {

inline constexpr int kGammaHelpContext = 24;
inline constexpr int kGammaDialogWidth = 338;
inline constexpr int kGammaDialogHeight = 397;
inline constexpr std::array<const char*, 8> kGammaExplanation{
    "When images are consistently too dark or too light ",
    "on your monitor, you can choose to have a ",
    "correction applied to every image when it is ",
    "displayed.  There will be a slightly longer time to ",
    "display the image as Moravin applies the ",
    "correction.  To determine the proper Gamma value, ",
    "move the scroll bar until the center grey area below ",
    "matches the area around it as closely as possible.",
};

class TGammaCorr : public QDialog {
    Q_OBJECT
public:
    TGammaCorr(ProcessContext& ctx, bool& gammaInUse, HelpService& help, QWidget* parent = nullptr);
    ~TGammaCorr() override;

    // The last parameter the sample was corrected with.
    double SampleParameter() const { return SampleParameter_; }
    // What Picbuf10 shows.
    QImage CorrectedSample();

private:
    void FormCreate();
    void Slider1Change(int position);
    void DrawSample();
    void Command2Click();

    std::unique_ptr<Ui::TGammaCorr> ui_;
    ProcessContext& ctx_;
    bool& GammaInUse_;
    HelpService& help_;
    PictureBuffer Picbuf10_;  // the corrected sample
    PictureBuffer Picbuf11_;  // the sample as made
    double SampleParameter_ = 5.0;
};

}  // namespace moravin
