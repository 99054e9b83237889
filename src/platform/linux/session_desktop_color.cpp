#include "platform/linux/session_desktop_color.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <map>

#include "platform/linux/linux_services.h"
#include "platform/linux/user_folders.h"
#include "platform/regular_file.h"

namespace moravin {

namespace {

// The applets configuration of a real desktop is a few tens of kilobytes.
constexpr std::uint64_t kMaxPlasmaConfiguration = 4u << 20;

// The result is a view into the caller's text, which must outlive it. Line ends are cut only at
// the back, which also takes the carriage return off lines that end in CR LF.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Packs eight bits a channel with red highest: 255, 128, 0 becomes 0xFF8000. Alpha is dropped.
std::uint32_t rgbOf(const QColor& color) {
    return std::uint32_t(color.red()) << 16 | std::uint32_t(color.green()) << 8 |
           std::uint32_t(color.blue());
}

// A colour as KDE's configuration files write it: "r,g,b" (an alpha after them is ignored),
// or a name or #rrggbb.
std::optional<std::uint32_t> parseKdeColor(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    if (text.find(',') == std::string_view::npos) {
        const QColor color =
            QColor::fromString(QString::fromUtf8(text.data(), qsizetype(text.size())));
        return color.isValid() ? std::optional(rgbOf(color)) : std::nullopt;
    }
    int channels[3] = {};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        // The search gives npos after the last comma, and the minimum turns that into the end of
        // the text.
        const std::size_t end = std::min(text.find(',', at), text.size());
        const std::string_view part = trimmed(text.substr(at, end - at));
        // At most three digits are taken, so the sum stays below 1000 and cannot overflow before
        // the check against 255.
        if (part.empty() || part.size() > 3) return std::nullopt;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return std::nullopt;
        channels[i] = value;
        // The text ended before the third channel. For "10,20" the second part ends at the text's
        // size with i = 1, so nothing is returned; going on would put the next start past the end,
        // where substr throws.
        if (end == text.size() && i < 2) return std::nullopt;
        at = end + 1;
    }
    return std::uint32_t(channels[0]) << 16 | std::uint32_t(channels[1]) << 8 |
           std::uint32_t(channels[2]);
}

// "[Containments][12]" and "[Containments][12][Wallpaper][org.kde.color][General]": the
// containment's number and the rest of the group name after it.
bool containmentGroup(std::string_view group, long& id, std::string_view& rest) {
    constexpr std::string_view prefix = "[Containments][";
    if (group.substr(0, prefix.size()) != prefix) return false;
    group.remove_prefix(prefix.size());
    const std::size_t close = group.find(']');
    // An empty number is refused, and so is one longer than nine digits: 999999999 still fits a
    // 32-bit long.
    if (close == 0 || close == std::string_view::npos || close > 9) return false;
    id = 0;
    for (char c : group.substr(0, close)) {
        if (c < '0' || c > '9') return false;
        id = id * 10 + (c - '0');
    }
    // The rest is empty for the containment's own group and "[Applets][3]" for
    // "[Containments][12][Applets][3]"; the caller tells groups apart by it.
    rest = group.substr(close + 1);
    return true;
}

std::string configFolderOfUser() {
    return userBaseFolder("XDG_CONFIG_HOME", ".config");
}

// The standard output of one short program run; nothing when it fails or takes too long.
std::optional<std::string> outputOf(const std::string& program, const QStringList& arguments,
                                    int timeoutMs) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Starting and running share this one limit: with 2000 ms, a start that takes 300 leaves 1700
    // for the run. Each wait below still gets at least 1 ms.
    const QDeadlineTimer deadline(timeoutMs);
    process.start(QString::fromStdString(program), arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(int(std::max<qint64>(1, deadline.remainingTime()))))
        return std::nullopt;
    if (!process.waitForFinished(int(std::max<qint64>(1, deadline.remainingTime())))) {
        // The second wait lets the killed child be collected before the QProcess is destroyed.
        process.kill();
        process.waitForFinished(500);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    // Caps the text handed on to the parser at 4096 bytes; a colour needs far less.
    return process.readAllStandardOutput().left(4096).toStdString();
}

}  // namespace

std::optional<std::uint32_t> ParseSettingsColor(std::string_view output) {
    std::string_view text = trimmed(output);
    // The size check keeps a lone quote character from counting as both the opening and the
    // closing one. The output '#336699' with its quotes and line end becomes #336699.
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
        text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    if (text.empty() || text.size() > 64) return std::nullopt;
    const QColor color = QColor::fromString(QString::fromUtf8(text.data(), qsizetype(text.size())));
    return color.isValid() ? std::optional(rgbOf(color)) : std::nullopt;
}

// Works in two passes: the first collects what each containment says about itself, the second
// chooses the desktop. The choice cannot be made while reading, because a containment's keys are
// spread over several groups and a later containment may be the one on the first screen.
std::optional<std::uint32_t> PlasmaWallpaperColor(std::string_view configuration) {
    struct Containment {
        std::string wallpaperPlugin;
        long lastScreen = -1;
        std::optional<std::uint32_t> color;
    };
    // Ordered by containment number, which makes the choice below independent of the order in the
    // file. Both kinds of group add to the same entry, whichever comes first, and map entries stay
    // in place while others are added, so the pointer below remains valid.
    std::map<long, Containment> containments;
    Containment* current = nullptr;
    bool inColorGroup = false;
    std::size_t at = 0;
    while (at < configuration.size()) {
        const std::size_t end = std::min(configuration.find('\n', at), configuration.size());
        const std::string_view line = trimmed(configuration.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            long id = 0;
            std::string_view rest;
            // Every group header ends the previous group. Without this reset the keys of an
            // applet's group would be written into the containment read before it.
            current = nullptr;
            inColorGroup = false;
            if (!containmentGroup(line, id, rest)) continue;
            if (rest.empty()) {
                current = &containments[id];
            } else if (rest == "[Wallpaper][org.kde.color][General]") {
                current = &containments[id];
                inColorGroup = true;
            }
            continue;
        }
        if (!current) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (inColorGroup) {
            // The last Color line wins, even one that cannot be parsed: it clears an earlier
            // value.
            if (key == "Color") current->color = parseKdeColor(value);
        } else if (key == "wallpaperplugin") {
            current->wallpaperPlugin = std::string(value);
        } else if (key == "lastScreen") {
            // Only screen 0 matters to the choice, so any other value, negative ones included, is
            // stored as 1.
            current->lastScreen = value == "0" ? 0 : 1;
        }
    }
    // The desktop containment on the first screen, else the first desktop containment at all
    // (panels have no wallpaper).
    const Containment* desktop = nullptr;
    for (const auto& [id, containment] : containments) {
        if (containment.wallpaperPlugin.empty()) continue;
        // Goes by ascending number: with 3 on screen 1, 7 on screen 0 and 9 on screen 0, the
        // choice moves from 3 to 7 and stays there.
        if (!desktop || (containment.lastScreen == 0 && desktop->lastScreen != 0))
            desktop = &containment;
    }
    // The chosen desktop may still carry a colour group while another wallpaper plugin is active;
    // that colour is not on show, so the plugin decides. No other containment is tried instead.
    if (!desktop || desktop->wallpaperPlugin != "org.kde.color") return std::nullopt;
    return desktop->color;
}

std::string BackgroundSchema(DesktopKind desktop) {
    switch (desktop) {
        case DesktopKind::Gnome:
            return "org.gnome.desktop.background";
        case DesktopKind::Cinnamon:
            return "org.cinnamon.desktop.background";
        case DesktopKind::Mate:
            return "org.mate.background";
        // These have no schema to query. readColor handles Plasma before it asks for one, so there
        // the empty result stands for the plain X session.
        case DesktopKind::Kde:
        case DesktopKind::PlainX:
            break;
    }
    return {};
}

SessionDesktopColor::SessionDesktopColor()
    : SessionDesktopColor(CurrentDesktop(), "gsettings", configFolderOfUser()) {}

SessionDesktopColor::SessionDesktopColor(DesktopKind desktop, std::string gsettingsProgram,
                                         std::string configFolder, int timeoutMs)
    : desktop_(desktop)
    , gsettings_(std::move(gsettingsProgram))
    , configFolder_(std::move(configFolder))
    , timeoutMs_(timeoutMs) {}

std::uint32_t SessionDesktopColor::backgroundColor() {
    // The default colour is stored as well, so a failed or timed-out read is not tried again and
    // costs its delay only once.
    if (!color_) color_ = readColor().value_or(kPlainDesktopColor);
    return *color_;
}

std::optional<std::uint32_t> SessionDesktopColor::readColor() const {
    if (desktop_ == DesktopKind::Kde) {
        if (configFolder_.empty()) return std::nullopt;
        std::string configuration;
        // A file that is missing, not regular or over the size limit counts as no colour, not as
        // an error.
        if (readRegularFile(configFolder_ + "/plasma-org.kde.plasma.desktop-appletsrc",
                            kMaxPlasmaConfiguration, configuration) != FileOpenError::None)
            return std::nullopt;
        return PlasmaWallpaperColor(configuration);
    }
    const std::string schema = BackgroundSchema(desktop_);
    if (schema.empty()) return std::nullopt;
    const auto output =
        outputOf(gsettings_, {"get", QString::fromStdString(schema), "primary-color"}, timeoutMs_);
    return output ? ParseSettingsColor(*output) : std::nullopt;
}

}  // namespace moravin
