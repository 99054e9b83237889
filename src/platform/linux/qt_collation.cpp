#include "platform/linux/qt_collation.h"

#include <QString>

#include <algorithm>
#include <numeric>

namespace moravin {

namespace {
QString fromBytes(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

QtCollation::QtCollation(const QLocale& locale) : collator_(locale) {
    collator_.setCaseSensitivity(Qt::CaseSensitive);
    collator_.setNumericMode(false);
    collator_.setIgnorePunctuation(false);
}

int QtCollation::compare(std::string_view a, std::string_view b) {
    const int order = collator_.compare(fromBytes(a), fromBytes(b));
    if (order != 0) return order;
    // Texts the locale holds equal still get one fixed order.
    return a.compare(b);
}

std::vector<std::size_t> QtCollation::sortedOrder(const std::vector<std::string>& texts) {
    // Comparing two texts directly skips the prefix they share, which for the paths of one
    // folder is most of them; a sort key would be built over the whole text.
    std::vector<QString> prepared;
    prepared.reserve(texts.size());
    for (const std::string& text : texts) prepared.push_back(fromBytes(text));
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int byLocale = collator_.compare(prepared[a], prepared[b]);
        return byLocale != 0 ? byLocale < 0 : texts[a] < texts[b];
    });
    return order;
}

}  // namespace moravin
