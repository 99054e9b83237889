#include "config/module_help_service.h"

#include "platform/program_modules.h"

namespace moravin {

ModuleHelpService::ModuleHelpService(std::string cacheFolder)
    : cacheFolder_(std::move(cacheFolder)) {}

ModuleHelpService::~ModuleHelpService() = default;

HelpService* ModuleHelpService::service() {
    if (!loadTried_) {
        loadTried_ = true;
        if (auto* make = ProgramModuleFunction<HelpServiceFunction>(kHelpModule, kHelpServiceEntry))
            service_.reset(make(&cacheFolder_));
    }
    return service_.get();
}

void ModuleHelpService::showTopics(bool firstTab) {
    if (HelpService* help = service()) help->showTopics(firstTab);
}

void ModuleHelpService::showContext(int context) {
    if (HelpService* help = service()) help->showContext(context);
}

void ModuleHelpService::showTopic(const std::string& topic) {
    if (HelpService* help = service()) help->showTopic(topic);
}

void ModuleHelpService::quit() {
    // No help window is open before help was first asked for.
    if (service_) service_->quit();
}

}  // namespace moravin
