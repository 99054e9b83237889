#include "platform/linux/qt_collation.h"

#include <QString>

namespace moravin {

namespace {
QString fromBytes(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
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
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const std::string& text : texts) keys.push_back(collator_.sortKey(fromBytes(text)));
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int byKey = keys[a].compare(keys[b]);
        return byKey != 0 ? byKey < 0 : texts[a] < texts[b];
    });
    return order;
}

}  // namespace moravin
