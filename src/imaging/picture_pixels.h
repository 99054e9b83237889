#pragma once
// Pixel operations of the picture buffer, on QImages in the buffer's storage formats
// (Format_Indexed8 for 8 bits or fewer, Format_RGB32 or, for transparent pictures,
// Format_ARGB32 above).

#include <QImage>

#include <array>
#include <cstdint>

namespace moravin {

// The storage form of any decoded picture: indexed pictures stay indexed (with at most 256
// colours), everything else becomes RGB32, or ARGB32 when it is transparent.
QImage ToStorage(QImage image);

// The depth a picture of this storage reports when its file did not say: 1, 4 or 8 by the
// size of its palette, 32 with transparency, else 24.
int DepthOfImage(const QImage& storage);

// Whether a Format_ARGB32 picture has a pixel that is not fully opaque (false for any other
// format). Stops at the first row that has one.
bool HasSeeThroughPixel(const QImage& argb);

// Resamples to exactly width x height: area averaging along an axis that shrinks, bilinear
// along one that grows. Gives RGB32 (ARGB32 for transparent pictures).
QImage Resample(const QImage& storage, int width, int height);

// Lays a transparent picture on a background colour: an indexed picture has its palette
// composited, any other becomes RGB32. An opaque picture comes back as it is.
QImage CompositeOnBackground(const QImage& storage, QRgb background);

// A blank picture: black, with a palette of 2^bits grey levels for 8 bits or fewer.
QImage BlankPicture(int bits, int width, int height);

// The gamma value g that an ApplyGamma parameter stands for (5 is 1).
double GammaOfParameter(double parameter);
// Applies out = 255 * (in / 255)^(1/g) to each colour channel (the palette of an indexed
// picture); alpha is kept.
void ApplyGammaCurve(QImage& storage, double gamma);

// Reduces to at most `colours` colours (2..256) with libimagequant, dithered when asked.
// Returns an Indexed8 picture, or a null image when the quantiser fails.
QImage QuantiseColours(const QImage& storage, int colours, bool dither);

// The 20 colours of a palette display that pictures must leave free: 10 at the start of the
// 256-entry palette, 10 at its end.
extern const std::array<QRgb, 20> kSystemColours;

// Moves the (at most 236) colours of an indexed picture to entries 10..245 and puts the
// system colours around them, so that the palette is the one a palette display realises.
QImage WithSystemColours(const QImage& indexed);

}  // namespace moravin
