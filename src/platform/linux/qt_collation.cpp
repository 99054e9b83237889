#include "platform/linux/qt_collation.h"

#include <QString>

namespace moravin {

QtCollation::QtCollation(const QLocale& locale) : collator_(locale) {
    collator_.setCaseSensitivity(Qt::CaseSensitive);
    collator_.setNumericMode(false);
    collator_.setIgnorePunctuation(false);
}

int QtCollation::compare(std::string_view a, std::string_view b) {
    const QString left = QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
    const QString right = QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
    const int order = collator_.compare(left, right);
    if (order != 0) return order;
    // Texts the locale holds equal still get one fixed order.
    return a.compare(b);
}

}  // namespace moravin
