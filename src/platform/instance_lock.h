#pragma once
// Saver instance lock service: a lock that a showing saver holds, so that two savers started
// at the same moment cannot both run (each would find no saver window yet). The lock is
// taken without waiting and given up when the saver starts to close, the moment its window
// stops counting as a running saver.

namespace moravin {

class SaverInstanceLock {
public:
    virtual ~SaverInstanceLock() = default;
    // True when this process now holds the lock, or when no lock can be had at all (the
    // window search alone then decides); false when another saver holds it.
    virtual bool acquire() = 0;
    // Gives the lock up; nothing happens when it is not held.
    virtual void release() = 0;
};

}  // namespace moravin
