// Decoding of a fetched picture: the size is checked from the header before
// any pixel is decoded, Qt's allocation limit stands behind that, and an
// animation is bounded in frames.
#include "pictures/picture_decode.h"

#include <QBuffer>
#include <QImageReader>

namespace {
// Browsers show a frame that asks for 10 ms or less for 100 ms; pictures are made for that.
int FrameDelay(int delayMs) { return delayMs <= 10 ? 100 : delayMs; }
}  // namespace

qint64 DecodedPicture::Bytes() const {
    qint64 bytes = 0;
    for (const PictureFrame& frame : frames) bytes += frame.image.sizeInBytes();
    return bytes;
}

void LimitPictureAllocation() {
    // In MiB: 40 megapixels of 32-bit pixels, and a little room.
    QImageReader::setAllocationLimit(static_cast<int>(MaxPicturePixels * 4 / (1024 * 1024)) + 16);
}

DecodedPicture DecodePicture(const QByteArray& data, QSize fit) {
    DecodedPicture picture;
    QByteArray bytes = data;  // QBuffer needs a buffer of its own to read from
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        picture.error = QString::fromUtf8("不是圖片");
        return picture;
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        picture.error = QString::fromUtf8("不是圖片");
        return picture;
    }
    if (static_cast<qint64>(size.width()) * size.height() > MaxPicturePixels) {
        picture.error = QString::fromUtf8("圖片太大（%1 x %2）").arg(size.width()).arg(size.height());
        return picture;
    }
    picture.fullSize = size;
    const QSize scaled = fit.isValid() && !fit.isEmpty() && (size.width() > fit.width() || size.height() > fit.height())
                             ? size.scaled(fit, Qt::KeepAspectRatio)
                             : size;
    while (static_cast<int>(picture.frames.size()) < MaxPictureFrames) {
        QImage frame;
        if (!reader.read(&frame) || frame.isNull()) break;
        // A frame larger than the header said is refused as a lie.
        if (static_cast<qint64>(frame.width()) * frame.height() > MaxPicturePixels) break;
        if (frame.size() != scaled)
            frame = frame.scaled(scaled.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.frames.push_back({frame.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                  reader.supportsAnimation() ? FrameDelay(reader.nextImageDelay()) : 0});
        if (!reader.supportsAnimation() || !reader.canRead()) break;
    }
    if (picture.frames.empty()) picture.error = QString::fromUtf8("圖片無法解碼");
    if (picture.frames.size() == 1) picture.frames.front().delayMs = 0;
    return picture;
}
