#pragma once
// Collation service: the system's locale-aware, case-sensitive comparison of two texts (UTF-8
// bytes), as the list views sort names. The fake models a typical locale's order.

#include <string_view>

namespace moravin {

class Collation {
public:
    virtual ~Collation() = default;
    // Below 0 when a sorts before b, 0 when they are equal, above 0 otherwise.
    virtual int compare(std::string_view a, std::string_view b) = 0;
};

}  // namespace moravin
