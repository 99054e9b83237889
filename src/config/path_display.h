#pragma once
// Paths shown in controls too narrow for them: shortened the way the configuration window
// and its dialogs show a queue's or a picture's path.

#include <QFontMetrics>
#include <functional>
#include <string>

namespace moravin {

// The path shortened to fit controlWidth pixels in the given font: folders after the root are
// replaced by "..." one at a time, then the end is cut.
std::string ShortenPathForDisplay(const std::string& path, const QFontMetrics& metrics,
                                  int controlWidth);
// The same with any text-width function (for tests and other measures).
std::string ShortenPathForDisplay(const std::string& path,
                                  const std::function<int(const std::string&)>& textWidth,
                                  int controlWidth);

}  // namespace moravin
