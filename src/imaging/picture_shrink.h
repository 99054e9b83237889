#pragma once
// Shrinking by area averaging, one source row at a time: each output pixel is the mean of the
// source area it covers (partly covered pixels count by their share). Needs no converted copy
// of the source, whatever its storage form, so a huge picture is never held twice; a decoder
// that hands out rows can feed them straight in, so that the full-size picture never exists.

#include <QImage>

#include <vector>

namespace moravin {

// How the source cells of one axis fall into the output cells when n cells shrink to m: cell j
// lies in output first[j] for the share part[j] and in the next output for the rest.
struct AxisShares {
    std::vector<int> first;
    std::vector<float> part;
};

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

    struct Sum {
        float b = 0, g = 0, r = 0, a = 0;
    };

    // The source pixels of one output column: [begin, end) fall in it, the last of them only
    // for lastShare; the pixel before begin spills into it for spillShare (0: none).
    struct Column {
        int begin, end;
        float lastShare, spillShare;
    };

private:
    void finishRow();

    QImage& out_;
    int sourceWidth_, sourceHeight_;
    bool alpha_;
    AxisShares ys_;
    std::vector<Column> columns_;
    float area_;
    std::vector<Sum> across_;  // the present source row, summed over each output column
    std::vector<Sum> current_, next_;
    int row_ = 0;   // the output row `current_` sums
    int input_ = 0; // source rows taken
};

// storage: Format_RGB32, Format_ARGB32 or Format_Indexed8; width <= its width and height <=
// its height. Gives Format_RGB32, or Format_ARGB32 (colours averaged by their opacity) when
// the picture is transparent; a null image when memory is short.
QImage ShrinkByAreaAverage(const QImage& storage, int width, int height);

}  // namespace moravin
