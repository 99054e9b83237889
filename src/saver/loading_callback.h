#pragma once
// The callback of a show's main picture buffer: while a picture loads, pending input, timers and
// signals are served, so that a key or a signal is heard within the callback's period however
// long the decoder takes; once a close is asked for, the load gives up.

#include "imaging/picture_buffer.h"
#include "platform/event_pump.h"
#include "settings/process_state.h"

namespace moravin {

inline PictureBuffer::CallbackHandler ServeEventsWhileLoading(EventPump& pump,
                                                              const RunFlags& flags) {
    return [&pump, &flags](PictureBuffer&, std::int16_t& lines) {
        pump.processMessages();
        if (flags.Closing) lines = 0;
    };
}

}  // namespace moravin
