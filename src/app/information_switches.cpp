/*
 * Answers a request for help or version text from the first argument alone, and tells the caller
 * by its result whether the program's work is already done.
 */
#include "app/information_switches.h"

namespace moravin {

namespace {

constexpr const char* kUsage =
    "Usage: moravin [/S | /C | /P <window id> | /A <window id>]\n"
    "Moravin Image Screen Saver: your own pictures full screen, one after another.\n"
    "\n"
    "  /S               run the screen saver on the current queue\n"
    "  /P <window id>   draw a live preview inside the X window of that decimal id\n"
    "  /C               open the configuration window (also with no argument)\n"
    "  /A <window id>   change the screen saver password\n"
    "  --root           run as an xscreensaver hack on $XSCREENSAVER_WINDOW or the root window\n"
    "  --window-id <id> run the same show inside that X window (decimal or 0x hex)\n"
    "  --help           print this text and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/moravin/user.reg (MORAVIN_HIVES=<dir> for another folder).\n"
    "See moravin(1) for every setting.\n";

}  // namespace

bool PrintInformationSwitch(const std::vector<std::string>& arguments, std::ostream& out) {
    // front() on an empty vector is undefined, so this test has to come first.
    if (arguments.empty()) return false;
    // The match is exact and case-sensitive: "--HELP", or "/S" followed by "--help", prints
    // nothing and gives false.
    if (arguments.front() == "--help") {
        out << kUsage;
        return true;
    }
    if (arguments.front() == "--version") {
        // MORAVIN_VERSION must be a string literal macro, because the compiler joins it with its
        // neighbours into one literal.
        out << "moravin " MORAVIN_VERSION "\n";
        return true;
    }
    return false;
}

}  // namespace moravin
