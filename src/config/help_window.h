#pragma once
// The "Help Topics" window over the built help collection: Contents, Index and Search tabs
// beside the page shown, and the help service the windows call. The collection is copied to
// the per-user cache folder first, so that the search index can be written beside it.

#include <QWidget>

#include <memory>
#include <string>

#include "config/help.h"

class QHelpEngine;
class QTabWidget;
class QTextBrowser;
class QUrl;

namespace moravin {

class HelpTopicsWindow : public QWidget {
    Q_OBJECT
public:
    // collection: a .qhc file whose documentation can be read.
    explicit HelpTopicsWindow(const QString& collection, QWidget* parent = nullptr);
    ~HelpTopicsWindow() override;

    bool valid() const;
    void showContentsTab();
    void showPage(const std::string& page);
    QTabWidget* tabs() const { return tabs_; }
    // While a modal dialog is open, this window is a child window of it: the dialog then
    // leaves it working (its tabs, links and scrolling), as a dialog blocks every other window.
    void followModalDialog();

protected:
    // Application-wide: a modal dialog shown or hidden.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showUrl(const QUrl& url);

    QHelpEngine* engine_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTextBrowser* page_ = nullptr;
};

// The help service of a process. cacheFolder: where the collection is copied to.
class QtHelpService : public HelpService {
public:
    explicit QtHelpService(std::string cacheFolder);
    ~QtHelpService() override;

    void showTopics(bool firstTab) override;
    void showContext(int context) override;
    void showTopic(const std::string& topic) override;
    void quit() override;

    // The window, once help was asked for (tests look at it).
    HelpTopicsWindow* window() const;

private:
    HelpTopicsWindow* open();

    std::string cacheFolder_;
    std::unique_ptr<HelpTopicsWindow> window_;
};

// The built collection: installed beside the program, or in the build tree.
QString BuiltHelpCollection();

}  // namespace moravin
