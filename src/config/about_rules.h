#pragma once
// The About box's rules: where it places itself, and whether "System Info" has a program to
// open.

#include <QPoint>

#include <string>

#include "settings/settings_store.h"

namespace moravin {

inline constexpr const char* kMsInfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSInfo";
inline constexpr int kAboutIconContext = 22;
inline constexpr int kAboutPictureContext = 23;
inline constexpr const char* kAboutTopic = "infAbout";

// Centred on the screen, 30 pixels higher when the box leaves room for that.
QPoint AboutBoxPosition(int screenWidth, int screenHeight, int boxWidth, int boxHeight);

// The file named by the machine's "Path" under the system-information key when it exists as
// a regular file, else empty.
std::string SystemInfoProgram(SettingsStore& store);

}  // namespace moravin
