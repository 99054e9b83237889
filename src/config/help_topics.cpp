#include "config/help_topics.h"

#include "settings/conversions.h"

namespace moravin {

const std::vector<HelpTarget>& HelpTargets() {
    static const std::vector<HelpTarget> targets = {
        {"8", "default_resize.html"},     // the default resize dialog
        {"13", "adding_images.html"},     // the dialog that adds pictures
        {"22", "infAbout.html#icon"},     // the About box's icon
        {"23", "infAbout.html#picture"},  // the About box's picture
        {"24", "gamma.html"},             // the gamma dialog
        {"infAbout", "infAbout.html"},    // the About box's Help button
        {"infResizeImageImg", "infResizeImageImg.html"},
        {"infdefsounds", "infdefsounds.html"},
        {"infimgsounds", "infimgsounds.html"},
        {"rgnDeleteButton", "rgnDeleteButton.html"},
    };
    return targets;
}

std::string HelpPageForContext(int context) {
    return HelpPageForTopic(std::to_string(context));
}

std::string HelpPageForTopic(const std::string& topic) {
    const std::string wanted = UpperAscii(topic);
    for (const HelpTarget& target : HelpTargets())
        if (UpperAscii(target.key) == wanted) return target.page;
    return kHelpContentsPage;
}

std::string HelpUrl(const std::string& page) {
    return std::string("qthelp://") + kHelpNamespace + "/doc/" + page;
}

}  // namespace moravin
