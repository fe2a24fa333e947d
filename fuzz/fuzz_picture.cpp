// Fuzzes the decoding of a fetched picture: whatever a host sends, the
// decoder answers with frames within the bounds or with an error, and never
// crashes or allocates past Qt's limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>

#include "pictures/picture_decode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LimitPictureAllocation();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QSize fit(64, 48);
    const DecodedPicture picture = DecodePicture(bytes, fit);
    const bool bounded = picture.frames.size() <= static_cast<std::size_t>(MaxPictureFrames) &&
                         (picture.frames.empty() || picture.error.isEmpty());
    for (const PictureFrame& frame : picture.frames)
        if (frame.image.width() > fit.width() || frame.image.height() > fit.height() || frame.image.isNull()) {
            std::fprintf(stderr, "broken: a frame outside the fit\n");
            std::abort();
        }
    if (!bounded) {
        std::fprintf(stderr, "broken: frames past the bound, or frames with an error\n");
        std::abort();
    }
    return 0;
}
