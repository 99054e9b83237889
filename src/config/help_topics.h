#pragma once
// Help as data: which page (and anchor) of our help each help context number and each topic
// name opens. The pages are resources/help/<topic>.html, built into the help collection.

#include <string>
#include <vector>

namespace moravin {

inline constexpr const char* kHelpNamespace = "org.moravin.help";
inline constexpr const char* kHelpContentsPage = "index.html";

struct HelpTarget {
    std::string key;   // the context number as text, or the topic name
    std::string page;  // "page.html" or "page.html#anchor"
};

// Every context and topic the windows use, for the help service and for the test that each
// target exists in the built help.
const std::vector<HelpTarget>& HelpTargets();

// The page of a context number or a topic name (topic names compared without regard to case);
// the contents page for one we do not know.
std::string HelpPageForContext(int context);
std::string HelpPageForTopic(const std::string& topic);

// "qthelp://org.moravin.help/doc/" + page.
std::string HelpUrl(const std::string& page);

}  // namespace moravin
