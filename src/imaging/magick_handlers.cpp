/*
 * Tells from a device's first bytes whether it holds a PCX or TGA picture, then passes the whole
 * content to a decoder fetched from a program module.
 */
#include "imaging/magick_handlers.h"

#include <QIODevice>
#include <QImage>

#include <span>

#include "imaging/picture_formats.h"
#include "platform/program_modules.h"

namespace moravin {

MagickDecodeFunction* LoadMagickDecoder() {
    return ProgramModuleFunction<MagickDecodeFunction>(kMagickModule, kMagickDecodeEntry);
}

bool MagickPictureHandler::canRead() const {
    QIODevice* d = device();
    if (!d) return false;
    const QByteArray head = d->peek(qint64(kProbeBytes));
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(head.constData()),
                          std::size_t(head.size()));
    // A sequential device has no known total length, so only the peeked count is passed on.
    const qint64 size = d->isSequential() ? head.size() : d->size() - d->pos();
    return kind_ == Kind::Pcx ? LooksLikePcx(bytes, size) : LooksLikeTga(bytes, size);
}

bool MagickPictureHandler::read(QImage* image) {
    if (!canRead()) return false;
    MagickDecodeFunction* decode = LoadMagickDecoder();
    if (!decode) return false;
    // canRead only peeked, so this still starts at the picture's first byte.
    const QByteArray data = device()->readAll();
    QImage out;
    if (!decode(int(kind_), data.constData(), std::size_t(data.size()), &out) || out.isNull())
        return false;
    *image = std::move(out);
    return true;
}

}  // namespace moravin
