#pragma once
// Pictures and files the imaging tests make.

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace moravin {

// A picture in which every pixel differs from its neighbours, so a misplaced copy shows.
inline QImage Pattern(int w, int h, unsigned seed) {
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
    return image;
}

// Writes bytes to a file called name in dir; returns its path.
inline std::string WriteTestFile(const QDir& dir, const std::string& name,
                                 const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromStdString(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path.toStdString();
}

}  // namespace moravin
