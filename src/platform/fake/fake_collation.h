#pragma once
// A working model of a typical locale's case-sensitive order: letters compare alphabetically
// without regard to case first ("apple" < "Banana" < "cherry"); at the first place where only
// the case differs, the lower-case letter comes first ("a" < "A"); texts equal so far compare
// by their bytes. Non-ASCII bytes compare by value.

#include <string_view>

#include "platform/collation.h"

namespace moravin {

class FakeCollation : public Collation {
public:
    int compare(std::string_view a, std::string_view b) override;
    int calls = 0;
};

}  // namespace moravin
