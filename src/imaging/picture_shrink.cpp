/*
 * Shrinks a picture by feeding its rows, top to bottom, to a row averager picked once from the
 * sizes and the output format. ShrinkByAreaAverage settles that format, creates the output, passes
 * every source row through addRow and ends with finish. Palette pictures are turned into colours a
 * row at a time, in one reused buffer.
 */
#include "imaging/picture_shrink.h"

#include "imaging/shrink_rows.h"

#include <vector>

namespace moravin {

AreaShrinker::AreaShrinker(int sourceWidth, int sourceHeight, QImage& out)
    : sourceHeight_(sourceHeight) {
    const bool opaque = out.format() != QImage::Format_ARGB32;
    // The half-size test goes first, so the second is asked only when it fails; an ARGB32 output
    // goes straight to the float rows.
    if (opaque && shrink::HalfRowsFit(sourceWidth, sourceHeight, out))
        rows_ = shrink::MakeHalfRows(out);
    else if (opaque && shrink::DownFirstRowsFit(sourceWidth, sourceHeight, out))
        rows_ = shrink::MakeDownFirstRows(sourceWidth, sourceHeight, out);
    else
        rows_ = shrink::MakeFloatRows(sourceWidth, sourceHeight, out);
}

AreaShrinker::~AreaShrinker() = default;

void AreaShrinker::addRow(const QRgb* row) {
    if (input_ >= sourceHeight_) return;
    rows_->add(row, input_++);
}

void AreaShrinker::finish() {
    if (input_ < sourceHeight_) return;
    rows_->finish();
}

QImage ShrinkByAreaAverage(const QImage& storage, int width, int height) {
    const int w = storage.width(), h = storage.height();
    if (storage.isNull() || width < 1 || height < 1 || width > w || height > h) return {};
    const bool indexed = storage.format() == QImage::Format_Indexed8;
    const QList<QRgb> palette = indexed ? storage.colorTable() : QList<QRgb>();
    bool alpha = storage.format() == QImage::Format_ARGB32;
    // One palette entry that is not fully opaque is enough for ARGB32, even if no pixel uses it.
    for (QRgb c : palette) alpha = alpha || qAlpha(c) != 255;
    QImage out(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull()) return {};
    AreaShrinker shrinker(w, h, out);
    std::vector<QRgb> converted(indexed ? std::size_t(w) : 0);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(storage.constScanLine(y));
        if (indexed) {
            const uchar* in = storage.constScanLine(y);
            // An index past the palette's end gives opaque black: with 16 colours, index 20 does.
            for (int x = 0; x < w; ++x)
                converted[std::size_t(x)] = in[x] < palette.size() ? palette[in[x]] : qRgb(0, 0, 0);
            line = converted.data();
        }
        shrinker.addRow(line);
    }
    shrinker.finish();
    return out;
}

}  // namespace moravin
