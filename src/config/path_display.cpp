#include "config/path_display.h"

#include <QString>

namespace moravin {

std::string ShortenPathForDisplay(const std::string& path,
                                  const std::function<int(const std::string&)>& textWidth,
                                  int controlWidth) {
    QString text = QString::fromStdString(path);
    const auto width = [&](const QString& s) { return textWidth(s.toStdString()); };
    // The root stays: a drive and its separator ("C:\"), or the leading "/".
    const bool drive = text.size() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
    const qsizetype keep = drive ? 3 : 1;
    const qsizetype searchFrom = keep + 5;
    while (width(text) > controlWidth && text.size() >= 12) {
        qsizetype slash = -1;
        for (qsizetype i = searchFrom; i < text.size(); ++i) {
            if (text[i] == '/' || text[i] == '\\') {
                slash = i;
                break;
            }
        }
        if (slash < 0) break;
        text = text.left(keep) + "..." + text.mid(slash);
    }
    if (width(text) > controlWidth) {
        while (!text.isEmpty() && width(text) > controlWidth) text.chop(1);
        text = text.size() >= 3 ? text.left(text.size() - 3) + "..." : QString("...");
    }
    return text.toStdString();
}

std::string ShortenPathForDisplay(const std::string& path, const QFontMetrics& metrics,
                                  int controlWidth) {
    return ShortenPathForDisplay(
        path,
        [&](const std::string& s) { return metrics.horizontalAdvance(QString::fromStdString(s)); },
        controlWidth);
}

}  // namespace moravin
