#include "config/help_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "config/glyphs.h"
#include "config/help_topics.h"

namespace moravin {

namespace {

// Shows the pages of the help collection, links included.
class HelpBrowser : public QTextBrowser {
public:
    HelpBrowser(QHelpEngine& engine, QWidget* parent) : QTextBrowser(parent), engine_(engine) {}
    // Pages and the images or style sheets they refer to arrive here by URL. Those with the help
    // scheme exist only inside the collection, so the base class could not load them.
    QVariant loadResource(int type, const QUrl& url) override {
        if (url.scheme() == QLatin1String("qthelp")) return engine_.fileData(url);
        return QTextBrowser::loadResource(type, url);
    }

private:
    // Not owned: the window passes in its own engine, and both are its children.
    QHelpEngine& engine_;
};

}  // namespace

HelpTopicsWindow::HelpTopicsWindow(const QString& collection, QWidget* parent) : QWidget(parent) {
    setObjectName("HelpTopics");
    setWindowTitle(QStringLiteral("Help Topics"));
    setWindowIcon(ApplicationIcon());
    engine_ = new QHelpEngine(collection, this);
    engine_->setUsesFilterEngine(true);
    engine_->setupData();

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("HelpTabs");
    tabs_->addTab(engine_->contentWidget(), QStringLiteral("Contents"));

    auto* index = new QWidget(tabs_);
    auto* indexLayout = new QVBoxLayout(index);
    // The index filtered by what is typed; Return opens the keyword shown first.
    auto* lookFor = new QLineEdit(index);
    lookFor->setObjectName("IndexFilter");
    lookFor->setPlaceholderText(QStringLiteral("Type a keyword to find"));
    lookFor->setClearButtonEnabled(true);
    auto* lookForLabel = new QLabel(QStringLiteral("&Look for:"), index);
    lookForLabel->setBuddy(lookFor);
    indexLayout->addWidget(lookForLabel);
    indexLayout->addWidget(lookFor);
    indexLayout->addWidget(engine_->indexWidget());
    QHelpIndexWidget* indexList = engine_->indexWidget();
    connect(lookFor, &QLineEdit::textChanged, indexList,
            [indexList](const QString& text) { indexList->filterIndices(text); });
    connect(lookFor, &QLineEdit::returnPressed, indexList, &QHelpIndexWidget::activateCurrentItem);
    tabs_->addTab(index, QStringLiteral("Index"));

    auto* search = new QWidget(tabs_);
    auto* searchLayout = new QVBoxLayout(search);
    searchLayout->addWidget(engine_->searchEngine()->queryWidget());
    searchLayout->addWidget(engine_->searchEngine()->resultWidget(), 1);
    tabs_->addTab(search, QStringLiteral("Search"));

    page_ = new HelpBrowser(*engine_, this);
    page_->setObjectName("HelpPage");
    page_->setOpenLinks(true);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(tabs_);
    splitter->addWidget(page_);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);
    resize(760, 520);

    connect(engine_->contentWidget(), &QHelpContentWidget::linkActivated, this,
            &HelpTopicsWindow::showUrl);
    connect(engine_->indexWidget(), &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& link, const QString&) { showUrl(link.url); });
    QHelpSearchEngine* searchEngine = engine_->searchEngine();
    connect(searchEngine->queryWidget(), &QHelpSearchQueryWidget::search, this,
            [searchEngine] { searchEngine->search(searchEngine->queryWidget()->searchInput()); });
    connect(searchEngine->resultWidget(), &QHelpSearchResultWidget::requestShowLink, this,
            &HelpTopicsWindow::showUrl);
    // The search index is built once, in the background, from the pages themselves.
    searchEngine->reindexDocumentation();
    showPage(kHelpContentsPage);
    qApp->installEventFilter(this);
}

HelpTopicsWindow::~HelpTopicsWindow() = default;

bool HelpTopicsWindow::valid() const {
    // Tells whether the collection really brought our documentation: an engine without a readable
    // collection has no such namespace registered.
    return engine_->registeredDocumentations().contains(kHelpNamespace);
}

void HelpTopicsWindow::showContentsTab() {
    tabs_->setCurrentIndex(0);
}

void HelpTopicsWindow::showPage(const std::string& page) {
    showUrl(QUrl(QString::fromStdString(HelpUrl(page))));
}

void HelpTopicsWindow::followModalDialog() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == this) modal = nullptr;
    winId();  // the native window carries the relation
    if (modal) modal->winId();
    QWindow* dialog = modal ? modal->windowHandle() : nullptr;
    if (windowHandle() && windowHandle()->transientParent() != dialog)
        windowHandle()->setTransientParent(dialog);
}

bool HelpTopicsWindow::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched != this &&
        watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        // The modal stack changes once the event is handled: follow it then.
        if (widget->isWindow() && widget->windowModality() != Qt::NonModal)
            QTimer::singleShot(0, this, &HelpTopicsWindow::followModalDialog);
    }
    return QWidget::eventFilter(watched, event);
}

void HelpTopicsWindow::showUrl(const QUrl& url) {
    page_->setSource(url);
}

QtHelpService::QtHelpService(std::string cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

QtHelpService::~QtHelpService() = default;

HelpTopicsWindow* QtHelpService::window() const {
    return window_.get();
}

HelpTopicsWindow* QtHelpService::open() {
    if (!window_) {
        const QString built = BuiltHelpCollection();
        QString collection = built;
        // A private copy: the installed one may be read-only, and the search index is written
        // beside the collection.
        const QDir cache(QString::fromStdString(cacheFolder_) + QStringLiteral("/help"));
        if (!built.isEmpty() && !cacheFolder_.empty() && QDir().mkpath(cache.path())) {
            const QFileInfo source(built);
            const QString qch = source.dir().filePath(QStringLiteral("moravin.qch"));
            const QString copyQhc = cache.filePath(source.fileName());
            const QString copyQch = cache.filePath(QStringLiteral("moravin.qch"));
            QFile::remove(copyQhc);
            QFile::remove(copyQch);
            if (QFile::copy(built, copyQhc) && QFile::copy(qch, copyQch)) {
                QFile::setPermissions(copyQhc, QFile::ReadOwner | QFile::WriteOwner);
                QFile::setPermissions(copyQch, QFile::ReadOwner | QFile::WriteOwner);
                collection = copyQhc;
            }
        }
        window_ = std::make_unique<HelpTopicsWindow>(collection);
    }
    window_->followModalDialog();
    window_->show();
    window_->raise();
    window_->activateWindow();
    return window_.get();
}

void QtHelpService::showTopics(bool firstTab) {
    HelpTopicsWindow* w = open();
    // Otherwise the tab is left alone, which is how the one used last comes up again.
    if (firstTab) w->showContentsTab();
}

void QtHelpService::showContext(int context) {
    open()->showPage(HelpPageForContext(context));
}

void QtHelpService::showTopic(const std::string& topic) {
    open()->showPage(HelpPageForTopic(topic));
}

void QtHelpService::quit() {
    // Closing just hides the window, since it is not set to delete itself. The object stays in
    // window_ with its tab and page for the next request, and nothing is created merely to be
    // closed.
    if (window_) window_->close();
}

QString BuiltHelpCollection() {
    const QDir program(QCoreApplication::applicationDirPath());
    const QStringList candidates = {
        program.filePath(QStringLiteral("../share/moravin/help/moravin.qhc")),
        QStringLiteral(MORAVIN_BUILD_HELP_COLLECTION)};
    // The installed collection wins over the one in the build tree. An empty string means neither
    // is a file.
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile()) return QFileInfo(path).absoluteFilePath();
    return {};
}

}  // namespace moravin
