#include "platform/linux/desktop_wallpaper.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "platform/linux/x11_root_background.h"
#include "platform/regular_file.h"

namespace moravin {

namespace {

// A GVariant text literal of the string: gsettings parses its value argument, so the path
// must reach it quoted and escaped, never as text it could read as something else.
std::string variantString(const std::string& text) {
    std::string literal = "'";
    for (unsigned char c : text) {
        if (c == '\'' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            literal += "\\u00";
            literal += hex[c >> 4];
            literal += hex[c & 15];
        } else {
            literal += static_cast<char>(c);
        }
    }
    return literal + "'";
}

std::string fileUri(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

bool runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QString::fromStdString(program), list);
    if (!process.waitForStarted(5000)) return false;
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

std::vector<BackgroundSettingCall> BackgroundSettingCalls(DesktopKind desktop,
                                                          const std::string& bitmapPath,
                                                          bool tiled) {
    const std::string options = variantString(tiled ? "wallpaper" : "centered");
    switch (desktop) {
        case DesktopKind::Gnome: {
            const std::string schema = "org.gnome.desktop.background";
            const std::string uri = variantString(fileUri(bitmapPath));
            return {{{"set", schema, "picture-options", options}, true},
                    {{"set", schema, "picture-uri", uri}, true},
                    // Only GNOME 42 and later have a separate picture for the dark style.
                    {{"set", schema, "picture-uri-dark", uri}, false}};
        }
        case DesktopKind::Cinnamon: {
            const std::string schema = "org.cinnamon.desktop.background";
            return {{{"set", schema, "picture-options", options}, true},
                    {{"set", schema, "picture-uri", variantString(fileUri(bitmapPath))}, true}};
        }
        case DesktopKind::Mate: {
            const std::string schema = "org.mate.background";
            return {{{"set", schema, "picture-options", options}, true},
                    {{"set", schema, "picture-filename", variantString(bitmapPath)}, true}};
        }
        case DesktopKind::Kde:  // Plasma's wallpaper is changed only by its own shell: the root
                                // window shows it
        case DesktopKind::PlainX:
            break;
    }
    return {};
}

DesktopWallpaper::DesktopWallpaper() : desktop_(CurrentDesktop()), gsettings_("gsettings") {}

DesktopWallpaper::DesktopWallpaper(DesktopKind desktop, std::string gsettingsProgram,
                                   std::string display)
    : desktop_(desktop), gsettings_(std::move(gsettingsProgram)), display_(std::move(display)) {}

bool DesktopWallpaper::applyWallpaper(const std::string& bitmapPath, bool tiled) {
    // The bitmap lies in a folder others may write: it is read only as a regular file, never
    // through a FIFO or a device put in its place.
    QImage picture;
    if (const auto file = openRegularQFile(bitmapPath)) picture = QImageReader(file.get()).read();
    if (picture.isNull()) return false;
    const auto calls = BackgroundSettingCalls(desktop_, bitmapPath, tiled);
    if (!calls.empty()) {
        bool taken = true;
        for (const BackgroundSettingCall& call : calls)
            if (!runProgram(gsettings_, call.arguments) && call.required) taken = false;
        if (taken) return true;
    }
    // No desktop of its own draws the background (or it refused): the root window shows it.
    return SetRootBackground(picture, tiled, display_);
}

}  // namespace moravin
