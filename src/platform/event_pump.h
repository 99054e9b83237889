#pragma once
// Event pump service: lets pending window messages run in the middle of a long operation,
// and sleeps. The fake runs the events a test has scripted instead.

namespace moravin {

class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void processMessages() = 0;
    virtual void sleep(int milliseconds) = 0;
};

}  // namespace moravin
