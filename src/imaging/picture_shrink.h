#pragma once
// Shrinking by area averaging, one source row at a time: each output pixel is the mean of the
// source area it covers (partly covered pixels count by their share). Needs no converted copy
// of the source, whatever its storage form, so a huge picture is never held twice; a decoder
// that hands out rows can feed them straight in, so that the full-size picture never exists.

#include <QImage>

#include <memory>

namespace moravin {

// Takes the source's rows from top to bottom and writes the output's rows as they complete.
// out: width x height, Format_RGB32 or Format_ARGB32 (then rows are read as unpremultiplied
// ARGB32 and colours are averaged by their opacity), at most the source's size.
class AreaShrinker {
public:
    AreaShrinker(int sourceWidth, int sourceHeight, QImage& out);
    ~AreaShrinker();
    AreaShrinker(const AreaShrinker&) = delete;
    AreaShrinker& operator=(const AreaShrinker&) = delete;
    // One source row of sourceWidth pixels (QRgb; the alpha byte is read only for ARGB32).
    void addRow(const QRgb* row);
    // Writes the rows still open; the rows of a source that ended early stay as they were.
    void finish();

    // How the sums are kept, chosen by the sizes and the output format: for opaque pictures
    // a 2x2 box at exactly half the size and exact whole numbers where the ratios allow it,
    // floats otherwise.
    class Rows;

private:
    std::unique_ptr<Rows> rows_;
    int sourceHeight_;
    int input_ = 0;  // source rows taken
};

// storage: Format_RGB32, Format_ARGB32 or Format_Indexed8; width <= its width and height <=
// its height. Gives Format_RGB32, or Format_ARGB32 (colours averaged by their opacity) when
// the picture is transparent; a null image when memory is short.
QImage ShrinkByAreaAverage(const QImage& storage, int width, int height);

}  // namespace moravin
