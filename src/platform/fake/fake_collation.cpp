/*
 * Compares two texts in one pass over their common length: a letter difference decides at once,
 * then length, and case only as the last resort.
 */
#include "platform/fake/fake_collation.h"

namespace moravin {

namespace {
unsigned char fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
bool isUpper(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}
}  // namespace

int FakeCollation::compare(std::string_view a, std::string_view b) {
    ++calls;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    int caseOrder = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (fold(x) != fold(y)) return fold(x) < fold(y) ? -1 : 1;
        // Only the first case difference counts: "aB" against "Ab" gives -1.
        if (caseOrder == 0 && x != y) caseOrder = isUpper(x) ? 1 : -1;
    }
    // Length outranks case, so "A" sorts before "ab".
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return caseOrder;
}

}  // namespace moravin
