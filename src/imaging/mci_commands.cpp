/*
 * Builds open, play and close commands as plain data and turns each into one call on the sound
 * output. A builder fills only the fields its verb uses, and nothing is sent until SendMciCommand
 * switches on the verb. Play and close name the sequencer by alias alone.
 */
#include "imaging/mci_commands.h"

#include "settings/conversions.h"

namespace moravin {

MciCommand MciOpen(std::string deviceType, std::string element, std::string alias) {
    MciCommand command;
    command.verb = MciCommand::Verb::Open;
    command.deviceType = std::move(deviceType);
    command.element = std::move(element);
    command.alias = std::move(alias);
    return command;
}

MciCommand MciPlay(std::string alias, bool notify, WindowHandle callbackWindow) {
    MciCommand command;
    command.verb = MciCommand::Verb::Play;
    command.alias = std::move(alias);
    command.notify = notify;
    command.callbackWindow = callbackWindow;
    return command;
}

MciCommand MciClose(std::string alias) {
    MciCommand command;
    command.verb = MciCommand::Verb::Close;
    command.alias = std::move(alias);
    return command;
}

SoundResult SendMciCommand(SoundOutput& output, const MciCommand& command) {
    switch (command.verb) {
        case MciCommand::Verb::Open:
            // Compared in upper case, so "sequencer" and "Sequencer" both match; another kind
            // returns before the output is called.
            if (UpperAscii(command.deviceType) != "SEQUENCER")
                return SoundResult::DeviceUnavailable;
            return output.openSequencer(command.alias, command.element);
        case MciCommand::Verb::Play:
            return output.playSequencer(command.alias, command.notify, command.callbackWindow);
        case MciCommand::Verb::Close:
            return output.closeSequencer(command.alias);
    }
    // Reached only if verb holds a value outside the enumeration.
    return SoundResult::DeviceUnavailable;
}

}  // namespace moravin
