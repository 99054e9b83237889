#pragma once
// Tdefresize: the default resize dialog. It edits the queue's defaults in the header in memory
// (the method and size for small and for large pictures, and the threshold between them) and
// has the header written on "OK". Created for one use, shown modally and freed.

#include <QDialog>

#include <functional>
#include <memory>

#include "config/help.h"
#include "config/resize_rules.h"
#include "settings/process_context.h"

class QButtonGroup;

namespace Ui {
class Tdefresize;
}

namespace moravin {

class QueueHeader;

inline constexpr int kDefaultResizeHelpContext = 8;
inline constexpr int kDefaultResizeWidth = 601;
inline constexpr int kDefaultResizeHeight = 358;

class Tdefresize : public QDialog {
    Q_OBJECT
public:
    // header: the queue header in memory; storeHeader writes it (with the header's retries).
    Tdefresize(ProcessContext& ctx, QueueHeader& header, HelpService& help,
               std::function<void()> storeHeader, QWidget* parent = nullptr);
    ~Tdefresize() override;

private:
    void FormShow();
    // The enabling rule, for both sides (after every click on a radio button).
    void OptionClick();
    void Button1Click();

    std::unique_ptr<Ui::Tdefresize> ui_;
    ProcessContext& ctx_;
    QueueHeader& header_;
    HelpService& help_;
    std::function<void()> storeHeader_;
    QButtonGroup* smallSizeGroup_ = nullptr;
    QButtonGroup* smallMethodGroup_ = nullptr;
    QButtonGroup* largeMethodGroup_ = nullptr;
    QButtonGroup* largeSizeGroup_ = nullptr;
};

}  // namespace moravin
