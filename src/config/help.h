#pragma once
// The help of the program, as its windows ask for it: the "Help Topics" window on its first
// tab or as last used, the page of a help context number or of a topic name, and closing it.

#include <string>

namespace moravin {

class HelpService {
public:
    virtual ~HelpService() = default;
    // HELP_TAB (the Contents tab) when firstTab, else HELP_FINDER (the tab used last).
    virtual void showTopics(bool firstTab) = 0;
    virtual void showContext(int context) = 0;
    virtual void showTopic(const std::string& topic) = 0;
    // HELP_QUIT: an open help window closes.
    virtual void quit() = 0;
};

}  // namespace moravin
