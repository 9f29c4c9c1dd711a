// NSMovie: a movie file read by FFmpeg, for movie slides: its length and its
// frame at a time as an image.
#pragma once

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <memory>
#include <mutex>

class NSImage;

class NSMovie : public NSObject {
    KR_DECLARE_CLASS(NSMovie, NSObject)
public:
    NSMovie();
    ~NSMovie() override;

    // initWithURL:byReference: for a file; nil when it holds no video that decodes.
    static Ref<NSMovie> movieWithContentsOfFile(const Ref<NSString> &path);

    Ref<NSString> path() const { return mPathString; }
    // Seconds.
    NSTimeInterval duration() const { return mDuration; }
    long pixelsWide() const;
    long pixelsHigh() const;
    // The first frame shown at or after `seconds` (the last frame past the
    // end; the first before the start), as an image of 8-bit RGBA pixels at the
    // movie's size; nil when it does not decode.
    Ref<NSImage> frameImageAtTime(NSTimeInterval seconds);

    struct Reader;

private:
    Ref<NSString> mPathString;
    NSTimeInterval mDuration = 0;
    std::mutex mLock;  // one decode at a time
    std::unique_ptr<Reader> mReader;
};
