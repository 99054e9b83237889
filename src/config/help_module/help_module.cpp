// The "Help Topics" window as a program module: Qt Help is loaded with the first request for help.

#include "config/help_window.h"
#include "config/module_help_service.h"

namespace moravin {

MORAVIN_MODULE_ENTRY HelpService* moravin_help_service_1(const std::string* cacheFolder) {
    return new QtHelpService(cacheFolder ? *cacheFolder : std::string());
}

}  // namespace moravin
