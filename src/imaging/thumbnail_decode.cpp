// The steps of the picture buffer's JPEG load and full decode, from memory: the signature
// test the load makes on the file's first bytes, the header, then the decode at full scale
// and the EXIF turn.

#include "imaging/thumbnail_decode.h"

#include <QByteArray>

#include <algorithm>

#include "imaging/exif_orientation.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_formats.h"

namespace moravin {

ThumbnailPicture DecodeThumbnail(std::span<const std::uint8_t> bytes) {
    const auto size = std::int64_t(bytes.size());
    const PictureSignature signature =
        DetectPictureFormat(bytes.first(std::min(bytes.size(), kProbeBytes)), size);
    if (signature.code != FormatJpeg)
        throw PictureBufferError(picture_error::NotThisFormat, "not this format");
    if (signature.width > 0 && signature.height > 0 &&
        std::int64_t(signature.width) * signature.height > kMaxPicturePixels)
        throw PictureBufferError(picture_error::TooLarge, "picture above the pixel limit");
    const auto source = JpegSource::FromBytes(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(size)));
    const JpegInfo info = ReadJpegInfo(*source);
    JpegDecodeTarget target = PrepareJpegDecode(info);
    DecodeJpegInto(*source, info, target);
    ThumbnailPicture out;
    out.image = ApplyOrientation(std::move(target.image), info.orientation);
    out.depth = info.grey ? 8 : 24;
    return out;
}

}  // namespace moravin
