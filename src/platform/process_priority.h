#pragma once
// Process priority service, in the priority classes of the design.

namespace moravin {

enum PriorityClass : unsigned {
    IdlePriorityClass = 0x40,
    NormalPriorityClass = 0x20,
    HighPriorityClass = 0x80,
    RealtimePriorityClass = 0x100,
    BelowNormalPriorityClass = 0x4000,
    AboveNormalPriorityClass = 0x8000,
};

class ProcessPriority {
public:
    virtual ~ProcessPriority() = default;
    virtual unsigned priorityClass() = 0;
    virtual void setPriorityClass(unsigned priorityClass) = 0;
};

}  // namespace moravin
