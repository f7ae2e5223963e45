// A picture encoded as PNG, as the resource files hold their images.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <string>

namespace testsupport {

inline std::string PngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace testsupport
