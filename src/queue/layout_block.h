#pragma once
// A fixed-size byte block read and written field by field through its layout table. Integer
// fields are little-endian; a text field keeps its length byte and its unused character bytes
// (those stay as they were when a shorter text is stored). Reads never leave the block: a
// length byte above the field's capacity reads as the capacity, an array index outside the
// field reads as 0 and is not written.

#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "queue/queue_layout.h"

namespace moravin {

template <typename FieldId, int BlockSize, const auto& Layout>
class LayoutBlock {
public:
    using Bytes = std::array<std::uint8_t, BlockSize>;

    static constexpr const FieldSpec& layoutOf(FieldId id) {
        return Layout[static_cast<std::size_t>(id)];
    }

    // An integer field (U8, I16 or I32).
    int get(FieldId id) const {
        const FieldSpec& f = layoutOf(id);
        assert(f.kind == FieldKind::U8 || f.kind == FieldKind::I16 || f.kind == FieldKind::I32);
        return readInt(f.offset, f.kind);
    }
    // Stores the value's low bits as the field holds them (a byte, or 16 or 32 bits).
    void set(FieldId id, int value) {
        const FieldSpec& f = layoutOf(id);
        assert(f.kind == FieldKind::U8 || f.kind == FieldKind::I16 || f.kind == FieldKind::I32);
        writeInt(f.offset, f.kind, value);
    }

    // Element index (0-based) of an I16Array field.
    int element(FieldId id, int index) const {
        const FieldSpec& f = layoutOf(id);
        assert(f.kind == FieldKind::I16Array);
        if (index < 0 || index >= f.count) return 0;
        return readInt(f.offset + 2 * index, FieldKind::I16);
    }
    void setElement(FieldId id, int index, int value) {
        const FieldSpec& f = layoutOf(id);
        assert(f.kind == FieldKind::I16Array);
        assert(index >= 0 && index < f.count);
        if (index < 0 || index >= f.count) return;
        writeInt(f.offset + 2 * index, FieldKind::I16, value);
    }

    // The text of a Text field: as many character bytes as its length byte says.
    std::string text(FieldId id) const {
        const FieldSpec& f = layoutOf(id);
        assert(f.kind == FieldKind::Text);
        int length = bytes_[std::size_t(f.offset)];
        if (length > f.count) length = f.count;
        return std::string(reinterpret_cast<const char*>(bytes_.data() + f.offset + 1),
                           std::size_t(length));
    }
    // Stores a text that fits the field and returns true; a longer text is refused (false)
    // and the field keeps its value, since a cut path would name another file.
    bool setText(FieldId id, std::string_view value) {
        const FieldSpec& f = layoutOf(id);
        assert(f.kind == FieldKind::Text);
        if (value.size() > std::size_t(f.count)) return false;
        bytes_[std::size_t(f.offset)] = static_cast<std::uint8_t>(value.size());
        if (!value.empty()) std::memcpy(bytes_.data() + f.offset + 1, value.data(), value.size());
        return true;
    }
    static constexpr int capacity(FieldId id) { return layoutOf(id).count; }

    // The raw bytes of any field.
    std::span<const std::uint8_t> field(FieldId id) const {
        const FieldSpec& f = layoutOf(id);
        return {bytes_.data() + f.offset, std::size_t(f.size)};
    }
    std::span<std::uint8_t> field(FieldId id) {
        const FieldSpec& f = layoutOf(id);
        return {bytes_.data() + f.offset, std::size_t(f.size)};
    }

    // The whole block, as it goes to and from the file.
    Bytes& raw() { return bytes_; }
    const Bytes& raw() const { return bytes_; }
    void clear() { bytes_.fill(0); }

private:
    int readInt(int offset, FieldKind kind) const {
        const std::uint8_t* p = bytes_.data() + offset;
        switch (kind) {
            case FieldKind::U8:
                return p[0];
            case FieldKind::I16:
                return static_cast<std::int16_t>(std::uint16_t(p[0] | (p[1] << 8)));
            default:
                return static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                                 (std::uint32_t(p[2]) << 16) |
                                                 (std::uint32_t(p[3]) << 24));
        }
    }
    void writeInt(int offset, FieldKind kind, int value) {
        std::uint8_t* p = bytes_.data() + offset;
        const auto v = static_cast<std::uint32_t>(value);
        const int size = kind == FieldKind::U8 ? 1 : (kind == FieldKind::I16 ? 2 : 4);
        for (int i = 0; i < size; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

    Bytes bytes_{};
};

}  // namespace moravin
