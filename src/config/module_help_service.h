#pragma once
// The program's help service: the "Help Topics" window (help_window.h) lives in the program
// module "moravin-help.so" (platform/program_modules.h) with Qt Help and the SQL and network
// libraries it brings, loaded the first time help is asked for. Without the module no help
// window opens.

#include <memory>
#include <string>

#include "config/help.h"

namespace moravin {

// The module's entry: a new QtHelpService copying the collection to cacheFolder.
inline constexpr const char* kHelpModule = "moravin-help.so";
inline constexpr const char* kHelpServiceEntry = "moravin_help_service_1";
using HelpServiceFunction = HelpService*(const std::string* cacheFolder);

class ModuleHelpService : public HelpService {
public:
    explicit ModuleHelpService(std::string cacheFolder);
    ~ModuleHelpService() override;

    void showTopics(bool firstTab) override;
    void showContext(int context) override;
    void showTopic(const std::string& topic) override;
    void quit() override;

private:
    // The module's service, loaded on the first request; null when the module is missing.
    HelpService* service();

    std::string cacheFolder_;
    std::unique_ptr<HelpService> service_;
    bool loadTried_ = false;
};

}  // namespace moravin
