// A fetched picture's bytes decoded into frames scaled to fit the popup.
// Pure: runs on a worker thread, touches no widget and no network. What a
// host sends is data: anything that is not a picture within the bounds is
// an error, never a crash or a huge allocation.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

// A picture may say it is at most this large before any pixel is decoded.
inline constexpr qint64 MaxPicturePixels = 40'000'000;
// An animation keeps at most this many frames.
inline constexpr int MaxPictureFrames = 200;

struct PictureFrame {
    QImage image;
    int delayMs = 0;  // how long the frame shows; 0 for a still picture
};

struct DecodedPicture {
    std::vector<PictureFrame> frames;  // empty when the picture failed
    QString error;                     // why, for the status line
    QSize fullSize;                    // the picture's own size
    // The memory the frames take, for the cache's bound.
    qint64 Bytes() const;
};

// Qt's own bound on one image allocation, set once before any decoding.
void LimitPictureAllocation();
// Decodes `data`, scaling every frame down (never up) to fit `fit`.
DecodedPicture DecodePicture(const QByteArray& data, QSize fit);
