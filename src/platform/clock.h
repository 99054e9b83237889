#pragma once
// Clock service: a monotonic clock in milliseconds, for timing that must not depend on how
// exactly a timer fires. The fake one stands still until a test moves it.

#include <cstdint>

namespace moravin {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary fixed moment; never goes back.
    virtual std::int64_t milliseconds() = 0;
};

}  // namespace moravin
