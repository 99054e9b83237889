#pragma once
// What the configuration window's tests share: a process over the fake platform whose
// installation and temporary folder is a private folder of its own, the window opened over it
// and waited for, and readers of the queue file's bytes at the format's literal offsets.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/configunit.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_state.h"

namespace moravin::uitest {

using Bytes = std::vector<unsigned char>;

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline int i16(const Bytes& b, std::size_t at) {
    return std::int16_t(std::uint16_t(b[at] | (b[at + 1] << 8)));
}
inline std::string text(const Bytes& b, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(&b[at + 1]), b[at]);
}
// The 5120 bytes of slot's record.
inline Bytes recordBytes(const std::string& queue, int slot) {
    const Bytes b = readBytes(queue);
    const auto at = std::size_t(25600 + slot * 5120);
    return Bytes(b.begin() + long(at), b.begin() + long(at + 5120));
}

// A file URL as a file manager sends it: the path's bytes percent-encoded.
inline QUrl localUrl(const std::string& path) {
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"),
                             QUrl::StrictMode);
}

struct ConfigProcess : FakeProcess {
    QueueState queue;
    LoadingState loading;
    QTemporaryDir folder;
    std::string dir;

    explicit ConfigProcess(const std::string& queueName = "named.qu3")
        : dir(folder.path().toStdString()) {
        startup.RunMode = ModeConfigure;
        startup.InstallFolder = dir;
        startup.TempFolder = dir;
        startup.QueueFileName = dir + "/" + queueName;
        // The desktop's trash and data live in the test's folder too.
        ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
        std::filesystem::create_directories(dir + "/data");
    }
    FakeDialogs& dialogs() { return platform.fakeDialogs; }
};

struct ConfigWindow {
    explicit ConfigWindow(ConfigProcess& p) : window(new TConfig(p.ctx, p.queue, p.loading)) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(
            timer()->isActive());  // the first paint filled the list and started the preview
    }
    ~ConfigWindow() {
        if (window) window->close();
    }
    ConfigWindow(const ConfigWindow&) = delete;
    ConfigWindow& operator=(const ConfigWindow&) = delete;

    QTimer* timer() { return window->findChild<QTimer*>("Timer1"); }
    QAction* action(const char* name) { return window->findChild<QAction*>(name); }
    QTreeView* list() { return window->findChild<QTreeView*>("lstqueue"); }
    // URLs dropped on the window, as a file manager drops them.
    void drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window, &dropped);
    }
    // A click on a line, with the modifiers held: the window takes the selection on release.
    void click(int row, Qt::KeyboardModifiers modifiers = {}) {
        const QRect line = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, line.center());
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    QPointer<TConfig> window;
};

}  // namespace moravin::uitest
