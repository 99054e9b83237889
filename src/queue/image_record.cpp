#include "queue/image_record.h"

#include <algorithm>
#include <cstring>

#include "queue/queue_header.h"

namespace moravin {

std::string TrimPathText(std::string_view text) {
    const auto isTrimmed = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmed(text[begin])) ++begin;
    // A Linux name may well end in a space: a Linux path (one that starts with '/') keeps its
    // trailing blanks and loses only trailing control characters. Paths stored by a Windows
    // copy of the program never start with '/' and are trimmed as they always were.
    const bool linuxPath = begin < end && text[begin] == '/';
    while (end > begin && isTrimmed(text[end - 1]) && !(linuxPath && text[end - 1] == ' ')) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string ImageRecord::ImagePath() const {
    return TrimPathText(text(RecordField::ImagePath));
}
std::string ImageRecord::SoundFile() const {
    return TrimPathText(text(RecordField::SoundFile));
}

bool ImageRecord::SetThumbnail(std::span<const std::uint8_t> jpeg) {
    if (jpeg.size() > std::size_t(kThumbnailSize)) return false;
    auto target = field(RecordField::Thumbnail);
    std::copy(jpeg.begin(), jpeg.end(), target.begin());
    return true;
}

bool ImageRecord::InitNewRecord(std::string_view path, const QueueHeader& header, int screenWidth,
                                int screenHeight) {
    if (path.size() > std::size_t(capacity(RecordField::ImagePath))) return false;
    clear();
    SetImagePath(path);
    SetTiled(header.DefaultTiled() != 0 ? 1 : 0);
    SetResizeMode(ResizeUseDefault);
    SetFixedWidth(screenWidth);
    SetFixedHeight(screenHeight);
    return true;
}

}  // namespace moravin
