// A stand-in for a file manager: a window that starts a drag of the file URLs named on its
// command line when a mouse button is pressed in it, as a file manager does. The paths' bytes
// are percent-encoded into the URLs as they are. The title is "moravin drag source".

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
        setWindowTitle(QStringLiteral("moravin drag source"));
        resize(160, 160);
        move(0, 0);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        data->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }

private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i) {
        const QByteArray path(argv[i]);
        urls << (path.contains("://") ? QUrl::fromEncoded(path)
                                      : QUrl::fromEncoded("file://" + path.toPercentEncoding("/")));
    }
    DragSource source(urls);
    source.show();
    return app.exec();
}
