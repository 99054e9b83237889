// TConfig's settings controls on the Entry, Exit and Effects pages, each storing its value the
// moment it changes, and the display-order commands, which store theirs in the queue header.

#include "config/configunit.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include "config/list_commands.h"
#include "config/queue_options.h"
#include "config/settings_rules.h"
#include "saver/picture_surface.h"
#include "settings/settings_catalogue.h"
#include "ui_configunit.h"

namespace moravin {

namespace {

std::string typedText(const QString& text) {
    return text.toStdString();
}

}  // namespace

// --- settings controls ---

void TConfig::option21Click(int tag) {
    // Code that fills the controls raises the same signals as a click. While the flag is up the
    // handler returns before it touches the setting or the store, so loading never writes a value
    // back. The other handlers here start with the same check.
    if (ctx_.flags.LoadingControls) return;
    Settings& s = ctx_.settings;
    s.DesktopBackground = tag == 1 ? 1 : 0;
    s.BackgroundColor = tag == 1 ? kDesktopColor : kBlack;
    ctx_.store.WriteSetting(setting::Background, tag == 1 ? "Desktop" : "black");
    // The setting keeps kDesktopColor as a marker for the choice, so the colour to paint is worked
    // out here from the platform's present desktop colour. Both preview widgets get the same
    // result.
    const QColor colour = BackgroundFill(s.BackgroundColor, ctx_.platform.desktopColor());
    ui_->PaintBox1->setScreenColour(colour);
    ui_->picture1->setBackground(colour);
}

// The stored word runs opposite to the flag: tag 1 sets FixedImage to true and writes "Off" under
// EnterTimer, while another tag sets false and writes "On". The preview is told only once the new
// value is in memory.
void TConfig::option70Click(int tag) {
    if (ctx_.flags.LoadingControls) return;
    ctx_.settings.FixedImage = tag == 1;
    preview_->FixedImageChanged();
    ctx_.store.WriteSetting(setting::EnterTimer, tag == 1 ? "Off" : "On");
}

// Runs on each edit, so half-typed text passes through too. What is stored is the number made from
// the text, and the box itself is left as typed.
void TConfig::text2Change() {
    if (ctx_.flags.LoadingControls) return;
    ctx_.settings.PictureSeconds = PictureSecondsFromText(typedText(ui_->text2->text()));
    ctx_.store.WriteSetting(setting::SCTime, std::to_string(ctx_.settings.PictureSeconds));
}

void TConfig::Check2Click() {
    if (ctx_.flags.LoadingControls) return;
    ctx_.settings.UseGreenTime = ui_->Check2->isChecked();
    ctx_.store.WriteSetting(setting::UseGreenTime, TrueFalseText(ctx_.settings.UseGreenTime));
}

void TConfig::text1Change() {
    if (ctx_.flags.LoadingControls) return;
    ctx_.settings.GreenTime = GreenMinutesFromText(typedText(ui_->text1->text()));
    ctx_.store.WriteSetting(setting::GreenTime, std::to_string(ctx_.settings.GreenTime));
}

// The position is the setting itself, without conversion or clamping, so the slider's own range is
// what bounds it.
void TConfig::slider1Change(int position) {
    if (ctx_.flags.LoadingControls) return;
    ctx_.settings.MouseSensitivity = position;
    ctx_.store.WriteSetting(setting::MouseSensitivity, std::to_string(position));
}

void TConfig::Check1Click() {
    if (ctx_.flags.LoadingControls) return;
    ctx_.settings.MakeWallpaper = ui_->Check1->isChecked();
    ctx_.store.WriteSetting(setting::SetWallpaper, TrueFalseText(ctx_.settings.MakeWallpaper));
}

void TConfig::comboCaptionChange(int mode) {
    if (ctx_.flags.LoadingControls) return;
    // The clamped value goes back into memory first and the text is made from that, so memory and
    // store agree even for a mode outside the table's range.
    ctx_.settings.CaptionMode = settings_table::CaptionMode.clamp(mode);
    ctx_.store.WriteSetting(setting::CaptionMode, std::to_string(ctx_.settings.CaptionMode));
}

// One handler serves the whole group: it reads all fifteen boxes again instead of tracking which
// one changed. The order of effectBoxes_ therefore decides which effect each flag stands for, and
// the list in memory and the stored text come from the same reading.
void TConfig::Check31Click() {
    if (ctx_.flags.LoadingControls) return;
    std::array<bool, 15> checked{};
    for (std::size_t i = 0; i < checked.size(); ++i) checked[i] = effectBoxes_[i]->isChecked();
    const EffectChoice choice = EffectChoiceFromBoxes(checked);
    ctx_.settings.AllowedEffects = choice.list;
    ctx_.store.WriteSetting(setting::ChangeEffect, choice.text);
}

void TConfig::Slider2Change(int position) {
    if (ctx_.flags.LoadingControls) return;
    // The delay, not the slider position, is kept and stored, so whatever sets the slider from the
    // setting needs the reverse conversion.
    ctx_.settings.EffectDelay = EffectDelayFromSlider(position);
    ctx_.store.WriteSetting(setting::EffectDelay, std::to_string(ctx_.settings.EffectDelay));
}

void TConfig::Check5Click() {
    if (ctx_.flags.LoadingControls) return;
    ctx_.settings.AnimatePreview = ui_->Check5->isChecked();
    ctx_.store.WriteSetting(setting::ShowPreview, TrueFalseText(ctx_.settings.AnimatePreview));
}

// --- display order and start with the first image ---

void TConfig::SpeedButton2Click(int tag) {
    // A checkable control has already flipped its own mark by the time its click arrives, so an
    // ignored click still has to put the controls back to what the header says.
    if (ctx_.flags.LoadingControls) {
        ShowDisplayOrder();
        return;
    }
    // The header in memory changes first because ShowDisplayOrder reads from it; writing the file
    // comes last.
    queue_.Header.SetDisplayOrder(DisplayOrderAfterClick(tag));
    ShowDisplayOrder();
    StoreQueueHeader();
}

// "&Sequential" acts as the "Random" button and "&Random" as the "Sequential" one, so that
// choosing the order already set leaves it set.
void TConfig::menuseqClick() {
    SpeedButton2Click(kRandomButtonTag);
}
void TConfig::menurandClick() {
    SpeedButton2Click(kSequentialButtonTag);
}

void TConfig::mnustartfirstClick() {
    if (ctx_.flags.LoadingControls) {
        ShowDisplayOrder();
        return;
    }
    // The mark follows the state the toggle returns, not the one Qt gave the menu item on the
    // click.
    ui_->mnustartfirst->setChecked(ToggleStartWithFirst(queue_));
    StoreQueueHeader();
}

// Sets every display-order control from the header's two values, so the widgets hold no state of
// their own and calling this again is harmless.
void TConfig::ShowDisplayOrder() {
    const DisplayOrderView view =
        DisplayOrderViewOf(queue_.Header.DisplayOrder(), queue_.Header.StartWithFirst());
    ui_->menuseq->setChecked(view.sequentialChecked);
    ui_->menurand->setChecked(view.randomChecked);
    ui_->SpeedButton3->setVisible(view.sequentialButtonVisible);
    ui_->SpeedButton2->setVisible(view.randomButtonVisible);
    ui_->mnustartfirst->setEnabled(view.startFirstEnabled);
    ui_->mnustartfirst->setChecked(view.startFirstChecked);
}

// The default resize dialog gets this method as its callback for writing the header. The failure
// flag is a member, so it carries over from one write to the next.
void TConfig::StoreQueueHeader() {
    StoreQueueOptions(ctx_, queue_, headerFailureReported_);
}

}  // namespace moravin
