#pragma once
// The system locale's collation through QCollator, case-sensitive, digits compared as text.

#include <QCollator>
#include <QLocale>

#include "platform/collation.h"

namespace moravin {

class QtCollation : public Collation {
public:
    explicit QtCollation(const QLocale& locale = QLocale::system());
    int compare(std::string_view a, std::string_view b) override;
    // Converts each text once.
    std::vector<std::size_t> sortedOrder(const std::vector<std::string>& texts) override;

private:
    QCollator collator_;
};

}  // namespace moravin
