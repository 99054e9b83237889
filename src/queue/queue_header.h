#pragma once
// The queue header in memory: the 25600-byte block at the start of a queue file, with one
// accessor per field. Values read back exactly as stored (no range checks here; the load
// normalises them). Texts are the path's bytes; a text longer than its field is refused.

#include <string>
#include <string_view>

#include "queue/layout_block.h"

namespace moravin {

#define MORAVIN_INT_FIELD(Name)        \
    int Name() const {                 \
        return get(HeaderField::Name); \
    }                                  \
    void Set##Name(int value) {        \
        set(HeaderField::Name, value); \
    }
#define MORAVIN_TEXT_FIELD(Name)                  \
    std::string Name() const {                    \
        return text(HeaderField::Name);           \
    }                                             \
    bool Set##Name(std::string_view value) {      \
        return setText(HeaderField::Name, value); \
    }

class QueueHeader : public LayoutBlock<HeaderField, kHeaderSize, kHeaderLayout> {
public:
    std::string Signature() const {
        const auto f = field(HeaderField::Signature);
        return std::string(f.begin(), f.end());
    }
    void SetSignature(std::string_view three) {
        auto f = field(HeaderField::Signature);
        for (std::size_t i = 0; i < f.size(); ++i)
            f[i] = i < three.size() ? std::uint8_t(three[i]) : 0;
    }
    MORAVIN_INT_FIELD(LastPosition)
    MORAVIN_TEXT_FIELD(RelinkFolder)
    MORAVIN_TEXT_FIELD(ImageFolder)
    MORAVIN_INT_FIELD(DisplayOrder)
    MORAVIN_INT_FIELD(GammaOn)
    MORAVIN_INT_FIELD(SortedByName)
    MORAVIN_INT_FIELD(EntryCount)
    MORAVIN_INT_FIELD(DefaultSoundOff)
    MORAVIN_INT_FIELD(StartWithFirst)
    MORAVIN_INT_FIELD(DefaultTiled)
    MORAVIN_INT_FIELD(LargeResizeMode)
    MORAVIN_INT_FIELD(LargeFixedHeight)
    MORAVIN_INT_FIELD(LargeFixedWidth)
    MORAVIN_INT_FIELD(LargeFixedSize)
    MORAVIN_INT_FIELD(SmallResizeMode)
    MORAVIN_INT_FIELD(SmallFixedHeight)
    MORAVIN_INT_FIELD(SmallFixedWidth)
    MORAVIN_INT_FIELD(SmallFixedSize)
    MORAVIN_INT_FIELD(ThresholdWidth)
    MORAVIN_INT_FIELD(ThresholdHeight)
    MORAVIN_INT_FIELD(FolderQueue)
    MORAVIN_TEXT_FIELD(DefaultSoundFile)

    // Element s-1 of SlotTable: s while slot s is in use, 0 while free. index is 0-based.
    int SlotTable(int index) const { return element(HeaderField::SlotTable, index); }
    void SetSlotTable(int index, int value) { setElement(HeaderField::SlotTable, index, value); }
    // Element k-1 of EntryOrder: the slot of queue entry k. index is 0-based.
    int EntryOrder(int index) const { return element(HeaderField::EntryOrder, index); }
    void SetEntryOrder(int index, int value) { setElement(HeaderField::EntryOrder, index, value); }
};

#undef MORAVIN_INT_FIELD
#undef MORAVIN_TEXT_FIELD

}  // namespace moravin
