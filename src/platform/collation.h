#pragma once
// Collation service: the system's locale-aware, case-sensitive comparison of two texts (UTF-8
// bytes), as the list views sort names. The fake models a typical locale's order.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace moravin {

class Collation {
public:
    virtual ~Collation() = default;
    // Below 0 when a sorts before b, 0 when they are equal, above 0 otherwise.
    virtual int compare(std::string_view a, std::string_view b) = 0;
    // The indexes of texts in sorted order; texts that compare equal keep their order. A
    // backend may prepare each text once instead of at every comparison.
    virtual std::vector<std::size_t> sortedOrder(const std::vector<std::string>& texts) {
        std::vector<std::size_t> order(texts.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return compare(texts[a], texts[b]) < 0;
        });
        return order;
    }
};

}  // namespace moravin
