#include "imaging/heif_item_check.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace moravin {

namespace {

using ItemId = std::uint32_t;

constexpr std::uint32_t fourcc(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

std::string typeName(std::uint32_t type) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((type >> shift) & 0xff);
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return out;
}

// What a fault found deep in the parse carries out to FindHeifItemFault.
struct Refusal {
    HeifItemFault fault;
};
[[noreturn]] void refuse(std::string why) {
    throw Refusal{{std::move(why), false}};
}

// The file's bytes: small reads (box headers) come from a window kept in memory, so that a file
// of many small boxes costs few system calls.
class FileBytes {
public:
    FileBytes(std::uint64_t size, const PositionedRead& read) : size_(size), read_(read) {}

    std::uint64_t size() const { return size_; }

    bool read(std::uint64_t at, std::span<std::uint8_t> out) {
        if (at > size_ || out.size() > size_ - at) return false;
        if (out.size() > kWindow / 2) return read_(at, out);
        if (at < windowStart_ || at + out.size() > windowStart_ + window_.size()) {
            const std::uint64_t length = std::min<std::uint64_t>(kWindow, size_ - at);
            window_.resize(std::size_t(length));
            windowStart_ = at;
            if (!read_(at, window_)) {
                window_.clear();
                return false;
            }
        }
        std::copy_n(window_.begin() + std::ptrdiff_t(at - windowStart_), out.size(), out.begin());
        return true;
    }

private:
    static constexpr std::size_t kWindow = 64 * 1024;
    std::uint64_t size_;
    const PositionedRead& read_;
    std::vector<std::uint8_t> window_;
    std::uint64_t windowStart_ = 0;
};

std::uint64_t bigEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (std::uint8_t b : bytes) value = value << 8 | b;
    return value;
}

struct Box {
    std::uint32_t type = 0;
    std::uint64_t begin = 0;
    std::uint64_t payload = 0;  // after the header (and a 'uuid' box's extended type)
    std::uint64_t end = 0;
    bool pastParent = false;  // its size runs past the end of what holds it
};

// The box at `at` among children that end at `parentEnd`; nothing when fewer than a header's
// bytes are left. A size of 0 runs to the parent's end, a size of 1 is followed by 64 bits.
template <typename Reader>
std::optional<Box> boxAt(Reader& bytes, std::uint64_t at, std::uint64_t parentEnd) {
    if (at >= parentEnd || parentEnd - at < 8) return std::nullopt;
    std::array<std::uint8_t, 16> head{};
    if (!bytes.read(at, std::span(head).first(8))) return std::nullopt;
    Box box;
    box.begin = at;
    box.type = std::uint32_t(bigEndian(std::span(head).subspan(4, 4)));
    std::uint64_t size = bigEndian(std::span(head).first(4));
    std::uint64_t header = 8;
    if (size == 1) {
        if (parentEnd - at < 16 || !bytes.read(at + 8, std::span(head).subspan(8, 8)))
            refuse("a '" + typeName(box.type) + "' box is cut short");
        size = bigEndian(std::span(head).subspan(8, 8));
        header = 16;
    } else if (size == 0) {
        size = parentEnd - at;
    }
    if (size < header) refuse("a '" + typeName(box.type) + "' box is smaller than its own header");
    if (box.type == fourcc("uuid")) header += 16;
    box.pastParent = size > parentEnd - at;
    box.end = box.pastParent ? parentEnd : at + size;
    if (header > box.end - at) refuse("a '" + typeName(box.type) + "' box is cut short");
    box.payload = at + header;
    return box;
}

// A box read whole into memory, parsed field by field; a field past its end is a fault.
class BoxBytes {
public:
    BoxBytes(std::vector<std::uint8_t> bytes, std::uint32_t type)
        : bytes_(std::move(bytes)), type_(type) {}

    std::uint64_t size() const { return bytes_.size(); }

    bool read(std::uint64_t at, std::span<std::uint8_t> out) const {
        if (at > bytes_.size() || out.size() > bytes_.size() - at) return false;
        std::copy_n(bytes_.begin() + std::ptrdiff_t(at), out.size(), out.begin());
        return true;
    }

    std::uint64_t number(std::uint64_t& at, std::size_t width) const {
        if (at > bytes_.size() || width > bytes_.size() - at)
            refuse("a '" + typeName(type_) + "' box is cut short");
        const std::uint64_t value = bigEndian(std::span(bytes_).subspan(std::size_t(at), width));
        at += width;
        return value;
    }

    // Past a NUL-terminated string; one that runs to the end of the box ends there.
    void skipString(std::uint64_t& at, std::uint64_t end) const {
        while (at < end && bytes_[std::size_t(at)] != 0) ++at;
        if (at < end) ++at;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t type_;
};

// The item types libheif 1.15 decodes as pictures (tried one by one): all others, such as
// 'jpeg', 'mime', 'unci', 'hvt1', or a version 0 or 1 entry without a type, are not pictures
// to it, and a derivation from one of them aborts the process.
enum class ItemKind : std::uint8_t { Coded, Derived, NotPicture };

ItemKind kindOf(std::uint32_t type) {
    if (type == fourcc("grid") || type == fourcc("iden") || type == fourcc("iovl"))
        return ItemKind::Derived;
    if (type == fourcc("hvc1") || type == fourcc("av01") || type == fourcc("vvc1"))
        return ItemKind::Coded;
    return ItemKind::NotPicture;
}

// The items of one 'meta' box and how they are made of one another.
struct MetaItems {
    std::unordered_map<ItemId, ItemKind> kinds;
    std::unordered_map<ItemId, std::uint32_t>
        derivedTypes;  // the first entry's type of each derived item
    std::unordered_map<ItemId, std::vector<ItemId>> madeOf;  // 'dimg': a derived picture's inputs
    std::unordered_map<ItemId, std::vector<ItemId>>
        auxiliaries;  // 'auxl' turned round: a picture's alpha or depth
    std::optional<ItemId> primary;
    std::optional<BoxBytes> locations;  // the 'iloc' box, read only for the items it is asked about
    std::optional<Box> itemData;        // the 'idat' box, where the file itself

    // An id given twice counts as a picture only if every entry says so, and as derived if any
    // does.
    void add(ItemId id, ItemKind kind) {
        auto [at, fresh] = kinds.emplace(id, kind);
        if (fresh || at->second == ItemKind::NotPicture) return;
        if (kind == ItemKind::NotPicture || kind == ItemKind::Derived) at->second = kind;
    }

    const ItemKind* find(ItemId id) const {
        const auto at = kinds.find(id);
        return at == kinds.end() ? nullptr : &at->second;
    }
};

BoxBytes readWhole(FileBytes& file, const Box& box) {
    if (box.pastParent)
        refuse("the '" + typeName(box.type) + "' box runs past the end of the file");
    const std::uint64_t length = box.end - box.begin;
    if (length > kMaxHeifItemBoxBytes) refuse("the '" + typeName(box.type) + "' box is too large");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (!file.read(box.begin, bytes)) refuse("the '" + typeName(box.type) + "' box cannot be read");
    return BoxBytes(std::move(bytes), box.type);
}

// Offsets inside a box read whole, which begins at 0.
Box relative(const Box& box) {
    Box out = box;
    out.payload -= box.begin;
    out.end -= box.begin;
    out.begin = 0;
    return out;
}

void readPrimary(const BoxBytes& bytes, const Box& box, MetaItems& items) {
    std::uint64_t at = box.payload;
    const auto version = bytes.number(at, 1);
    at += 3;
    items.primary = ItemId(bytes.number(at, version == 0 ? 2 : 4));
    if (at > box.end) refuse("the 'pitm' box is cut short");
}

void readItemInfo(const BoxBytes& bytes, const Box& box, MetaItems& items) {
    std::uint64_t at = box.payload;
    const auto version = bytes.number(at, 1);
    at += 3;
    // The entry count is not trusted: every entry box there is read.
    bytes.number(at, version == 0 ? 2 : 4);
    while (const std::optional<Box> entry = boxAt(bytes, at, box.end)) {
        if (entry->pastParent) refuse("an item entry runs past its 'iinf' box");
        at = entry->end;
        if (entry->type != fourcc("infe")) continue;
        std::uint64_t field = entry->payload;
        const auto entryVersion = bytes.number(field, 1);
        field += 3;
        if (entryVersion > 3)
            refuse("an item entry of unknown version " + std::to_string(entryVersion));
        const auto id = ItemId(bytes.number(field, entryVersion == 3 ? 4 : 2));
        std::uint32_t type = 0;  // versions 0 and 1 name no item type
        if (entryVersion >= 2) {
            bytes.number(field, 2);  // protection index
            type = std::uint32_t(bytes.number(field, 4));
        }
        if (field > entry->end) refuse("an item entry is cut short");
        items.add(id, kindOf(type));
        if (kindOf(type) == ItemKind::Derived) items.derivedTypes.emplace(id, type);
    }
}

void readReferences(const BoxBytes& bytes, const Box& box, MetaItems& items) {
    std::uint64_t at = box.payload;
    const auto version = bytes.number(at, 1);
    at += 3;
    if (version > 1) refuse("an 'iref' box of unknown version " + std::to_string(version));
    const std::size_t width = version == 0 ? 2 : 4;
    while (const std::optional<Box> reference = boxAt(bytes, at, box.end)) {
        if (reference->pastParent) refuse("an item reference runs past its 'iref' box");
        at = reference->end;
        std::uint64_t field = reference->payload;
        const auto from = ItemId(bytes.number(field, width));
        const auto count = bytes.number(field, 2);
        if (field > reference->end || count * width > reference->end - field)
            refuse("an item reference names more items than its box holds");
        const bool derivation = reference->type == fourcc("dimg");
        const bool auxiliary = reference->type == fourcc("auxl");
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto to = ItemId(bytes.number(field, width));
            if (derivation) items.madeOf[from].push_back(to);
            if (auxiliary) items.auxiliaries[to].push_back(from);
        }
    }
}

MetaItems readMeta(FileBytes& file, const Box& meta) {
    if (meta.pastParent) refuse("the 'meta' box runs past the end of the file");
    MetaItems items;
    bool seenPrimary = false, seenInfo = false, seenReferences = false, seenLocations = false,
         seenData = false;
    const auto once = [](bool& seen, std::uint32_t type) {
        if (seen) refuse("the 'meta' box holds two '" + typeName(type) + "' boxes");
        seen = true;
    };
    std::uint64_t at = meta.payload + 4;  // past its version and flags
    while (const std::optional<Box> child = boxAt(file, at, meta.end)) {
        if (child->pastParent)
            refuse("a '" + typeName(child->type) + "' box runs past its 'meta' box");
        at = child->end;
        if (child->type == fourcc("pitm")) {
            once(seenPrimary, child->type);
            readPrimary(readWhole(file, *child), relative(*child), items);
        } else if (child->type == fourcc("iinf")) {
            once(seenInfo, child->type);
            readItemInfo(readWhole(file, *child), relative(*child), items);
        } else if (child->type == fourcc("iref")) {
            once(seenReferences, child->type);
            readReferences(readWhole(file, *child), relative(*child), items);
        } else if (child->type == fourcc("iloc")) {
            once(seenLocations, child->type);
            items.locations.emplace(readWhole(file, *child));
        } else if (child->type == fourcc("idat")) {
            once(seenData, child->type);
            items.itemData = *child;
        }
    }
    return items;
}

// Every derivation, from any item: no cycle, and no chain deeper than the limit. Each item's
// height (its longest chain) is found once.
class DerivationDepth {
public:
    explicit DerivationDepth(const MetaItems& items) : items_(items) {}

    void checkAll() {
        for (const auto& [id, kind] : items_.kinds) visit(id, 0);
    }

private:
    int visit(ItemId id, int depth) {
        if (depth > kMaxHeifDerivationDepth)
            refuse("derived pictures are nested more than " +
                   std::to_string(kMaxHeifDerivationDepth) + " deep");
        if (const auto known = height_.find(id); known != height_.end()) {
            if (depth + known->second > kMaxHeifDerivationDepth)
                refuse("derived pictures are nested more than " +
                       std::to_string(kMaxHeifDerivationDepth) + " deep");
            return known->second;
        }
        if (!open_.insert(id).second)
            refuse("item " + std::to_string(id) + " is derived from itself");
        int height = 0;
        const auto follow = [&](ItemId next) {
            if (items_.find(next)) height = std::max(height, visit(next, depth + 1) + 1);
        };
        const ItemKind* kind = items_.find(id);
        if (kind && *kind == ItemKind::Derived)
            if (const auto inputs = items_.madeOf.find(id); inputs != items_.madeOf.end())
                for (ItemId next : inputs->second) follow(next);
        if (const auto aux = items_.auxiliaries.find(id); aux != items_.auxiliaries.end())
            for (ItemId next : aux->second) follow(next);
        open_.erase(id);
        height_.emplace(id, height);
        return height;
    }

    const MetaItems& items_;
    std::unordered_map<ItemId, int> height_;
    std::unordered_set<ItemId> open_;
};

// What decoding the primary picture decodes: each derived picture's inputs must be pictures of
// the file, and so must theirs, and their alpha pictures'. Gives the derived pictures reached.
std::unordered_set<ItemId> checkPrimaryInputs(const MetaItems& items) {
    std::unordered_set<ItemId> derived;
    if (!items.primary) return derived;
    std::vector<ItemId> pending{*items.primary};
    std::unordered_set<ItemId> seen{*items.primary};
    const auto reach = [&](ItemId id) {
        if (seen.insert(id).second) pending.push_back(id);
    };
    while (!pending.empty()) {
        const ItemId id = pending.back();
        pending.pop_back();
        const ItemKind* kind = items.find(id);
        if (!kind || *kind == ItemKind::NotPicture)
            continue;  // the primary itself: libheif refuses it
        if (*kind == ItemKind::Derived) derived.insert(id);
        if (*kind == ItemKind::Derived)
            if (const auto inputs = items.madeOf.find(id); inputs != items.madeOf.end())
                for (ItemId input : inputs->second) {
                    const ItemKind* inputKind = items.find(input);
                    if (!inputKind)
                        refuse("picture item " + std::to_string(id) + " is made of item " +
                               std::to_string(input) + ", which the file does not hold");
                    if (*inputKind == ItemKind::NotPicture)
                        refuse("picture item " + std::to_string(id) + " is made of item " +
                               std::to_string(input) + ", which is not a picture");
                    reach(input);
                }
        if (const auto aux = items.auxiliaries.find(id); aux != items.auxiliaries.end())
            for (ItemId auxiliary : aux->second) {
                const ItemKind* auxKind = items.find(auxiliary);
                if (auxKind && *auxKind != ItemKind::NotPicture) reach(auxiliary);
            }
    }
    return derived;
}

// Where an item's bytes are: its extents, in order, as offsets in the file ('iloc' construction
// method 0) or in the 'idat' box (method 1). Items held elsewhere are not looked at.
struct Extent {
    bool inItemData;
    std::uint64_t offset;
    std::uint64_t length;  // 0: to the end of the file or the 'idat' box
};

std::unordered_map<ItemId, std::vector<Extent>> extentsOf(
    const MetaItems& items, const std::unordered_set<ItemId>& wanted) {
    std::unordered_map<ItemId, std::vector<Extent>> out;
    if (!items.locations || wanted.empty()) return out;
    const BoxBytes& bytes = *items.locations;
    std::uint64_t at = 8;  // the box was read from its start; its header is a plain one
    const auto version = bytes.number(at, 1);
    at += 3;
    if (version > 2) refuse("an 'iloc' box of unknown version " + std::to_string(version));
    const auto sizes = bytes.number(at, 2);
    const std::size_t offsetSize = (sizes >> 12) & 15, lengthSize = (sizes >> 8) & 15,
                      baseSize = (sizes >> 4) & 15;
    const std::size_t indexSize = version == 0 ? 0 : sizes & 15;
    for (std::size_t size : {offsetSize, lengthSize, baseSize, indexSize})
        if (size != 0 && size != 4 && size != 8) refuse("an 'iloc' box of unknown field sizes");
    const std::uint64_t count = bytes.number(at, version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto id = ItemId(bytes.number(at, version < 2 ? 2 : 4));
        const auto method = version == 0 ? 0 : bytes.number(at, 2) & 15;
        bytes.number(at, 2);  // data reference index
        const std::uint64_t base = bytes.number(at, baseSize);
        const auto extents = bytes.number(at, 2);
        const bool keep = (method == 0 || method == 1) && wanted.count(id) && !out.count(id);
        std::vector<Extent> found;
        for (std::uint64_t e = 0; e < extents; ++e) {
            bytes.number(at, indexSize);
            const std::uint64_t offset = bytes.number(at, offsetSize);
            const std::uint64_t length = bytes.number(at, lengthSize);
            // An offset past 64 bits reads nothing; libheif refuses it.
            if (keep && offset <= UINT64_MAX - base)
                found.push_back({method == 1, base + offset, length});
        }
        if (keep) out.emplace(id, std::move(found));
    }
    return out;
}

// Up to `wanted` of the first bytes of an item, as far as its extents hold them.
std::vector<std::uint8_t> itemHead(FileBytes& file, const MetaItems& items,
                                   const std::vector<Extent>& extents, std::size_t wanted) {
    std::vector<std::uint8_t> head;
    for (const Extent& extent : extents) {
        if (head.size() >= wanted) break;
        std::uint64_t start = extent.offset, end = file.size();
        if (extent.inItemData) {
            if (!items.itemData || extent.offset > items.itemData->end - items.itemData->payload)
                break;
            start = items.itemData->payload + extent.offset;
            end = items.itemData->end;
        }
        if (start > end) break;
        const std::uint64_t length =
            extent.length == 0 ? end - start : std::min(extent.length, end - start);
        const std::size_t take = std::size_t(std::min<std::uint64_t>(length, wanted - head.size()));
        std::vector<std::uint8_t> part(take);
        if (!file.read(start, part)) break;
        head.insert(head.end(), part.begin(), part.end());
        if (take < length || length < extent.length)
            break;  // cut short: what follows is not this item's
    }
    return head;
}

// Each grid's and overlay's canvas, as its own description gives it, within the pixel limit.
void checkCanvases(FileBytes& file, const MetaItems& items,
                   const std::unordered_set<ItemId>& derived, std::int64_t maxPixels) {
    std::unordered_set<ItemId> canvases;
    for (ItemId id : derived)
        if (const auto type = items.derivedTypes.find(id);
            type != items.derivedTypes.end() &&
            (type->second == fourcc("grid") || type->second == fourcc("iovl")))
            canvases.insert(id);
    for (const auto& [id, extents] : extentsOf(items, canvases)) {
        const bool grid = items.derivedTypes.at(id) == fourcc("grid");
        // A grid: version, flags, rows - 1, columns - 1; an overlay: version, flags, four
        // 16-bit fill values. Then the width and height, of 32 bits when flags bit 0 is set.
        const std::size_t sizesAt = grid ? 4 : 10;
        const std::vector<std::uint8_t> head = itemHead(file, items, extents, sizesAt + 8);
        if (head.size() < 2) continue;
        const std::size_t width = (head[1] & 1) ? 4 : 2;
        if (head.size() < sizesAt + 2 * width) continue;
        const std::uint64_t w = bigEndian(std::span(head).subspan(sizesAt, width));
        const std::uint64_t h = bigEndian(std::span(head).subspan(sizesAt + width, width));
        if (w * h > std::uint64_t(maxPixels))
            throw Refusal{{"the canvas of picture item " + std::to_string(id) + " is " +
                               std::to_string(w) + "x" + std::to_string(h) +
                               ", above the pixel limit",
                           true}};
    }
}

}  // namespace

std::optional<HeifItemFault> FindHeifItemFault(std::uint64_t fileSize, const PositionedRead& read,
                                               std::int64_t maxPixels) {
    FileBytes file(fileSize, read);
    try {
        std::uint64_t at = 0;
        while (const std::optional<Box> box = boxAt(file, at, file.size())) {
            // libheif reads every top-level box; a 'meta' box other than the one it uses is
            // checked all the same.
            if (box->type == fourcc("meta")) {
                const MetaItems items = readMeta(file, *box);
                DerivationDepth(items).checkAll();
                checkCanvases(file, items, checkPrimaryInputs(items), maxPixels);
            }
            if (box->pastParent) break;  // a cut 'mdat' is libheif's to judge
            at = box->end;
        }
    } catch (const Refusal& refusal) {
        return refusal.fault;
    }
    return std::nullopt;
}

}  // namespace moravin
