#pragma once
// Shrinking by area averaging, one source row at a time: each output pixel is the mean of the
// source area it covers (partly covered pixels count by their share). Needs no converted copy
// of the source, whatever its storage form, so a huge picture is never held twice; a decoder
// that hands out rows can feed them straight in, so that the full-size picture never exists.

#include <QImage>

#include <cstdint>
#include <vector>

namespace moravin {

// Takes the source's rows from top to bottom and writes the output's rows as they complete.
// out: width x height, Format_RGB32 or Format_ARGB32 (then rows are read as unpremultiplied
// ARGB32 and colours are averaged by their opacity), at most the source's size.
class AreaShrinker {
public:
    AreaShrinker(int sourceWidth, int sourceHeight, QImage& out);
    // One source row of sourceWidth pixels (QRgb; the alpha byte is read only for ARGB32).
    void addRow(const QRgb* row);
    // Writes the rows still open; the rows of a source that ended early stay as they were.
    void finish();

private:
    void finishRow();

    QImage& out_;
    int sourceWidth_, sourceHeight_;
    bool alpha_;
    // Down: source row y falls in output row rowOf_[y] for rowShare_[y] of that row and in the
    // next for rowSpill_[y]; its pixels are added into the sums (b, g, r, a per source pixel)
    // of the output row they fall in, colours premultiplied by opacity with alpha. Across,
    // once an output row is complete: output column o averages taps_ of those sums from
    // start_[o] with weights_[o * taps_ + k] (which sum to 1).
    std::vector<int> rowOf_;
    std::vector<float> rowShare_, rowSpill_;
    int taps_ = 1;
    std::vector<int> start_;
    std::vector<float> weights_;
    std::vector<float> current_, next_;  // b, g, r, a for each source pixel
    int row_ = 0;    // the output row `current_` sums
    int input_ = 0;  // source rows taken
};

// storage: Format_RGB32, Format_ARGB32 or Format_Indexed8; width <= its width and height <=
// its height. Gives Format_RGB32, or Format_ARGB32 (colours averaged by their opacity) when
// the picture is transparent; a null image when memory is short.
QImage ShrinkByAreaAverage(const QImage& storage, int width, int height);

}  // namespace moravin
