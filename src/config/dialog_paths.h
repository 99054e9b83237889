#pragma once
// Paths between the Qt file dialog, which names files in text, and the rest of the program,
// which keeps them as bytes. A name whose bytes are not valid UTF-8 reaches the dialog with
// replacement characters; it is found again by listing its folder, so the bytes the program
// receives are the file's own.

#include <QString>

#include <string>

namespace moravin {

// The bytes of a path the dialog shows. Each component that does not exist as encoded is
// looked up among its folder's entries by the text they show; a component found nowhere (a
// name still to be created) is encoded as it is.
std::string BytePathOf(const QString& dialogPath);

// The text the dialog shows for a path of bytes.
QString DialogPathOf(const std::string& path);

}  // namespace moravin
