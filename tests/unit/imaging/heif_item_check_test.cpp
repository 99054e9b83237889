// The item boxes of a HEIF file checked before libheif decodes it: derivations from items that
// are missing or not pictures, cycles and deep nesting are refused, damaged boxes are refused
// without reading past them, and the item layouts of real pictures pass. Files that once
// aborted libheif are refused through DecodeHeif as corrupt pictures.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "imaging/heif_item_check.h"
#include "imaging/heif_pictures.h"
#include "imaging/picture_buffer.h"

using namespace moravin;

namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& out, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}
void put(Bytes& out, const char* fourcc) {
    out.insert(out.end(), fourcc, fourcc + 4);
}
void put(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

Bytes box(const char* type, const Bytes& payload) {
    Bytes out;
    put(out, 8 + payload.size(), 4);
    put(out, type);
    put(out, payload);
    return out;
}

Bytes fullBox(const char* type, int version, const Bytes& payload) {
    Bytes body;
    put(body, std::uint64_t(version) << 24, 4);
    put(body, payload);
    return box(type, body);
}

struct Item {
    std::uint32_t id;
    const char* type;  // nullptr: a version 1 entry, which names no type
};
struct Reference {
    const char* type;
    std::uint32_t from;
    std::vector<std::uint32_t> to;
};

struct Payload {
    std::uint32_t id;
    Bytes bytes;
};

// A file of item boxes, and the payloads of derived pictures: enough for the check, which reads
// no coded picture data.
struct Layout {
    std::vector<Item> items;
    std::vector<Reference> references;
    std::uint32_t primary;
    bool wideIds = false;  // 32-bit ids: entries of version 3, references and 'pitm' of version 1
    std::vector<Payload> payloads = {};
    bool payloadsInMdat = false;  // else in the 'idat' box
    Bytes damagedLocations = {};  // in place of the 'iloc' box

    // 'iloc' version 1: 32-bit offsets and lengths, one extent an item.
    Bytes locations(std::uint64_t mdatPayload) const {
        Bytes body{0x44, 0x00};
        put(body, payloads.size(), 2);
        std::uint64_t at = payloadsInMdat ? mdatPayload : 0;
        for (const Payload& p : payloads) {
            put(body, p.id, 2);
            put(body, payloadsInMdat ? 0 : 1, 2);
            put(body, 0, 2);
            put(body, 1, 2);
            put(body, at, 4);
            put(body, p.bytes.size(), 4);
            at += p.bytes.size();
        }
        return fullBox("iloc", 1, body);
    }

    Bytes joinedPayloads() const {
        Bytes out;
        for (const Payload& p : payloads) put(out, p.bytes);
        return out;
    }

    Bytes meta(std::uint64_t mdatPayload = 0) const {
        const int idWidth = wideIds ? 4 : 2;
        Bytes primaryId;
        put(primaryId, primary, idWidth);
        Bytes entries;
        put(entries, items.size(), 2);
        for (const Item& item : items) {
            Bytes entry;
            put(entry, item.id, item.type ? idWidth : 2);
            put(entry, 0, 2);
            if (item.type) put(entry, item.type);
            entry.push_back(0);  // name
            put(entries, fullBox("infe", item.type ? (wideIds ? 3 : 2) : 1, entry));
        }
        Bytes links;
        for (const Reference& r : references) {
            Bytes link;
            put(link, r.from, idWidth);
            put(link, r.to.size(), 2);
            for (std::uint32_t to : r.to) put(link, to, idWidth);
            put(links, box(r.type, link));
        }
        Bytes body;
        put(body, fullBox("pitm", wideIds ? 1 : 0, primaryId));
        put(body, fullBox("iinf", 0, entries));
        if (!references.empty()) put(body, fullBox("iref", wideIds ? 1 : 0, links));
        if (!payloads.empty()) {
            put(body, damagedLocations.empty() ? locations(mdatPayload) : damagedLocations);
            if (!payloadsInMdat) put(body, box("idat", joinedPayloads()));
        }
        return fullBox("meta", 0, body);
    }

    Bytes file() const {
        Bytes out = box("ftyp", Bytes{'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1'});
        const std::uint64_t mdatPayload = out.size() + meta().size() + 8;
        put(out, meta(mdatPayload));
        put(out, box("mdat", payloadsInMdat ? joinedPayloads() : Bytes(32, 0)));
        return out;
    }
};

constexpr std::int64_t kPixelLimit = 100'000'000;

// The fault's text, with " (too large)" after a canvas above the limit.
std::optional<std::string> faultOf(const Bytes& file) {
    const std::optional<HeifItemFault> fault = FindHeifItemFault(
        file.size(),
        [&file](std::uint64_t at, std::span<std::uint8_t> out) {
            if (at > file.size() || out.size() > file.size() - at) return false;
            std::memcpy(out.data(), file.data() + at, out.size());
            return true;
        },
        kPixelLimit);
    if (!fault) return std::nullopt;
    return fault->what + (fault->tooLarge ? " (too large)" : "");
}

// One case of a table: the file passes when `expected` is null, else it is refused with a fault
// that says `expected`.
void expectFault(const char* name, const Bytes& file, const char* expected) {
    const std::optional<std::string> fault = faultOf(file);
    if (!expected) {
        EXPECT_FALSE(fault) << name << ": " << *fault;
    } else if (!fault) {
        ADD_FAILURE() << name << " passed";
    } else {
        EXPECT_NE(fault->find(expected), std::string::npos) << name << ": " << *fault;
    }
}

Bytes gridPayload(std::uint32_t width, std::uint32_t height, bool wide = false) {
    Bytes out{0, std::uint8_t(wide ? 1 : 0), 1, 1};
    put(out, width, wide ? 4 : 2);
    put(out, height, wide ? 4 : 2);
    return out;
}

Bytes overlayPayload(std::uint32_t width, std::uint32_t height, bool wide = false) {
    Bytes out{0, std::uint8_t(wide ? 1 : 0)};
    put(out, 0xffff, 8);  // fill colour
    put(out, width, wide ? 4 : 2);
    put(out, height, wide ? 4 : 2);
    return out;
}

// A 2x2 grid, turned by an 'iden', whose canvas is given by `payload`.
Layout canvas(const char* type, Bytes payload, bool inMdat = false) {
    return {{{1, "hvc1"}, {2, "hvc1"}, {10, type}, {30, "iden"}},
            {{"dimg", 10, {1, 2, 1, 2}}, {"dimg", 30, {10}}},
            30,
            false,
            {{10, std::move(payload)}},
            inMdat};
}

// A 2x2 grid of coded tiles with an alpha grid of its own, turned by an 'iden', with a
// thumbnail and EXIF: the layout of a phone's photograph.
Layout phonePicture(bool wideIds) {
    return {{{1, "hvc1"},
             {2, "hvc1"},
             {3, "hvc1"},
             {4, "hvc1"},
             {10, "grid"},
             {21, "hvc1"},
             {22, "hvc1"},
             {20, "grid"},
             {30, "iden"},
             {40, "hvc1"},
             {50, "Exif"},
             {60, "av01"},
             {61, "iovl"}},
            {{"dimg", 10, {1, 2, 3, 4}},
             {"dimg", 20, {21, 22, 21, 22}},
             {"auxl", 20, {10}},
             {"dimg", 30, {10}},
             {"thmb", 40, {30}},
             {"cdsc", 50, {30}},
             {"dimg", 61, {60, 10}}},
            30,
            wideIds};
}

// `depth` derived pictures, each made of the next, down to one coded picture.
Layout chain(int depth, const char* derived) {
    Layout layout{{{1, "hvc1"}}, {}, 100};
    for (int i = 0; i < depth; ++i) {
        layout.items.push_back({std::uint32_t(100 + i), derived});
        layout.references.push_back(
            {"dimg", std::uint32_t(100 + i), {i + 1 < depth ? std::uint32_t(101 + i) : 1}});
    }
    return layout;
}

TEST(HeifItemCheck, RefusesWhatLibheifCannotSurviveAndPassesRealLayouts) {
    struct Case {
        const char* name;
        Layout layout;
        const char* fault;  // nullptr: passes
    };
    const std::vector<Case> cases = {
        {"phone picture", phonePicture(false), nullptr},
        {"phone picture, 32-bit ids", phonePicture(true), nullptr},
        {"coded primary, no references", {{{1, "hvc1"}}, {}, 1}, nullptr},
        {"derivations sixteen deep", chain(kMaxHeifDerivationDepth, "grid"), nullptr},
        // What the primary does not decode is left to libheif, which reports it as an error.
        {"unused derivation from a missing item",
         {{{1, "hvc1"}, {2, "iden"}}, {{"dimg", 2, {9}}}, 1},
         nullptr},
        {"primary that is not a picture", {{{1, "Exif"}}, {}, 1}, nullptr},
        {"missing primary", {{{1, "hvc1"}}, {}, 7}, nullptr},

        {"iden of a non-picture",
         {{{1, "bvc1"}, {2, "iden"}}, {{"dimg", 2, {1}}}, 2},
         "item 2 is made of item 1, which is not a picture"},
        {"iden of a JPEG item",
         {{{1, "jpeg"}, {2, "iden"}}, {{"dimg", 2, {1}}}, 2},
         "not a picture"},
        {"iden of an untyped entry",
         {{{1, nullptr}, {2, "iden"}}, {{"dimg", 2, {1}}}, 2},
         "not a picture"},
        {"overlay of a missing item",
         {{{1, "hvc1"}, {2, "iovl"}}, {{"dimg", 2, {1, 5}}}, 2},
         "item 2 is made of item 5, which the file does not hold"},
        {"grid tile that is an iden of a non-picture",
         {{{1, "hvc1"}, {3, "unci"}, {4, "iden"}, {5, "grid"}},
          {{"dimg", 5, {1, 4}}, {"dimg", 4, {3}}},
          5},
         "item 4 is made of item 3"},
        {"alpha picture that is an iden of a non-picture",
         {{{1, "hvc1"}, {2, "iden"}, {3, "mime"}}, {{"auxl", 2, {1}}, {"dimg", 2, {3}}}, 1},
         "item 2 is made of item 3"},
        {"32-bit ids: iden of a missing item",
         {{{70000, "hvc1"}, {70001, "iden"}}, {{"dimg", 70001, {70002}}}, 70001, true},
         "item 70002"},
        {"an item given twice, once not a picture",
         {{{1, "hvc1"}, {1, "bvc1"}, {2, "iden"}}, {{"dimg", 2, {1}}}, 2},
         "not a picture"},
        {"iden of itself", {{{2, "iden"}}, {{"dimg", 2, {2}}}, 2}, "derived from itself"},
        {"two grids made of each other",
         {{{1, "hvc1"}, {2, "grid"}, {3, "grid"}}, {{"dimg", 2, {1, 3}}, {"dimg", 3, {2}}}, 2},
         "derived from itself"},
        {"a cycle away from the primary",
         {{{1, "hvc1"}, {2, "iden"}, {3, "iden"}}, {{"dimg", 2, {3}}, {"dimg", 3, {2}}}, 1},
         "derived from itself"},
        {"derivations seventeen deep", chain(kMaxHeifDerivationDepth + 1, "iden"),
         "nested more than 16 deep"},
        // libheif allocates a grid's or an overlay's canvas at its own size, whatever the
        // picture claims.
        {"grid canvas at the pixel limit", canvas("grid", gridPayload(10000, 10000)), nullptr},
        {"overlay canvas in the 'mdat' box", canvas("iovl", overlayPayload(4000, 3000), true),
         nullptr},
        {"grid canvas above the pixel limit", canvas("grid", gridPayload(25600, 30720)),
         "canvas of picture item 10 is 25600x30720, above the pixel limit (too large)"},
        {"grid canvas of 32-bit sizes in the 'mdat' box",
         canvas("grid", gridPayload(1u << 20, 1u << 20, true), true), "(too large)"},
        {"overlay canvas above the pixel limit", canvas("iovl", overlayPayload(32768, 32768, true)),
         "(too large)"},
        {"grid canvas cut short", canvas("grid", Bytes{0, 0, 1, 1, 0x7f}), nullptr},
        {"derivations thousands deep, unused",
         [] {
             Layout deep = chain(5000, "grid");
             deep.primary = 1;
             return deep;
         }(),
         "nested more than 16 deep"},
    };
    for (const Case& c : cases) expectFault(c.name, c.layout.file(), c.fault);
}

TEST(HeifItemCheck, DamagedBoxesAreRefusedWithoutReadingPastThem) {
    const Layout bad{{{1, "bvc1"}, {2, "iden"}}, {{"dimg", 2, {1}}}, 2};
    const Bytes whole = bad.file();
    const Bytes meta = bad.meta();
    const std::size_t metaAt = whole.size() - 40 - meta.size();  // before the 32-byte 'mdat'

    // Cut anywhere after the 'meta' box's header: refused, and never read past the end.
    for (std::size_t cut = metaAt + 8; cut < metaAt + meta.size(); ++cut) {
        const Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        EXPECT_TRUE(faultOf(part)) << cut;
    }
    // A 'meta' box running to the file's end (size 0) or with a 64-bit size is still read.
    Bytes toEnd = whole;
    toEnd.resize(whole.size() - 40);
    std::memset(toEnd.data() + metaAt, 0, 4);
    EXPECT_TRUE(faultOf(toEnd));
    Bytes large(whole.begin(), whole.begin() + std::ptrdiff_t(metaAt));
    put(large, 1, 4);
    put(large, "meta");
    put(large, meta.size() + 8, 8);
    large.insert(large.end(), meta.begin() + 8, meta.end());
    ASSERT_TRUE(faultOf(large));
    EXPECT_NE(faultOf(large)->find("not a picture"), std::string::npos);

    struct Case {
        const char* name;
        Bytes file;
        const char* fault;  // nullptr: passes
    };
    const auto withMeta = [&](const Bytes& body) {
        Bytes out(whole.begin(), whole.begin() + std::ptrdiff_t(metaAt));
        put(out, fullBox("meta", 0, body));
        return out;
    };
    Bytes overCounted;  // one reference claiming three ids and holding one
    put(overCounted, 2, 2);
    put(overCounted, 3, 2);
    put(overCounted, 1, 2);
    Bytes entry;
    put(entry, 1, 2);
    Bytes tiny;
    put(tiny, 4, 4);  // a box size below its own header
    put(tiny, "iinf");
    // The 'iloc' box is read only when a grid's canvas is to be found.
    const auto withLocations = [](const Bytes& iloc) {
        Layout layout = canvas("grid", gridPayload(25600, 30720));
        layout.damagedLocations = iloc;
        return layout.file();
    };
    const Bytes mdatCut = [&] {
        Bytes out(whole.begin(), whole.end() - 40);
        put(out, 4096, 4);
        put(out, "mdat");
        return out;
    }();
    const std::vector<Case> cases = {
        {"reference naming more items than its box holds",
         withMeta(fullBox("iref", 0, box("dimg", overCounted))), "more items than its box holds"},
        {"entry cut short",
         withMeta(fullBox("iinf", 0,
                          [&] {
                              Bytes b{0, 1};
                              put(b, fullBox("infe", 2, entry));
                              return b;
                          }())),
         "cut short"},
        {"entry of version 4",
         withMeta(fullBox("iinf", 0,
                          [&] {
                              Bytes b{0, 1};
                              put(b, fullBox("infe", 4, Bytes(12, 0)));
                              return b;
                          }())),
         "unknown version 4"},
        {"box smaller than its header", withMeta(tiny), "smaller than its own header"},
        {"two 'iinf' boxes", withMeta([&] {
             Bytes b = fullBox("iinf", 0, Bytes{0, 0});
             put(b, fullBox("iinf", 0, Bytes{0, 0}));
             return b;
         }()),
         "two 'iinf' boxes"},
        {"'iref' of an unknown version", withMeta(fullBox("iref", 2, Bytes{})),
         "unknown version 2"},
        {"'iloc' of an unknown version", withLocations(fullBox("iloc", 3, Bytes{})),
         "unknown version 3"},
        {"'iloc' of unknown field sizes", withLocations(fullBox("iloc", 1, Bytes{0x33, 0, 0, 0})),
         "unknown field sizes"},
        {"'iloc' naming more items than it holds",
         withLocations(fullBox("iloc", 1, Bytes{0x44, 0, 0, 2, 0, 10})), "'iloc' box is cut short"},
        // The picture data is libheif's to judge.
        {"'mdat' cut short", mdatCut, "made of item 1"},
        {"good items, 'mdat' cut short",
         [&] {
             Bytes out = Layout{{{1, "hvc1"}}, {}, 1}.file();
             out.resize(out.size() - 10);
             return out;
         }(),
         nullptr},
    };
    for (const Case& c : cases) expectFault(c.name, c.file, c.fault);
}

// Files the fuzzer found aborting libheif (an 'iden' of a non-picture inside a grid) or making
// it take 4.6 GB and half a minute (a grid's canvas of 25600x30720 for a picture of 120x100)
// are refused in this process too, where the fuzzer runs them.
TEST(HeifItemCheck, FilesThatBrokeLibheifAreRefusedBeforeItReadsThem) {
    struct Case {
        const char* file;
        std::int32_t error;
        const char* what;
    };
    for (const Case& c : {
             Case{"iden-of-a-non-picture.heic", picture_error::CorruptData,
                  "corrupt HEIF picture: picture item 4 is made of item 3, which is not a picture"},
             Case{"grid-canvas-above-the-pixel-limit.heic", picture_error::TooLarge,
                  "picture above the pixel limit: the canvas of picture item 10 is 25600x30720, "
                  "above the pixel "
                  "limit"},
         }) {
        try {
            DecodeHeif(RegularFile::open(std::string(MORAVIN_TEST_DATA) +
                                         "/fuzz-regressions/heif/" + c.file));
            ADD_FAILURE() << c.file << " decoded";
        } catch (const PictureBufferError& error) {
            EXPECT_EQ(error.number(), c.error) << c.file;
            EXPECT_STREQ(error.what(), c.what);
        }
    }
}

}  // namespace
