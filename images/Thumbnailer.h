// Scaled, optionally rotated copies of images in a chosen file format:
// thumbnails and web-sized copies of photo files, small JPEG thumbnails from
// JPEG bytes in memory, and copies of a file with another file's metadata.
// One object is configured (limits, quality, rotation, format, metadata) and
// then asked to convert; one conversion at a time per object.
//
// Quality codes and the compression quality (0 .. 1023) they stand for:
//   1: 768, no metadata; 2: "WebImageQuality"; 3: "WebThumbnailQuality";
//   6: 1023 with metadata and a 100 x 100 embedded thumbnail, or 992 towards
//   a byte target; any other: 512 with metadata and thumbnail. With a byte
//   target nothing but the pixels (and the colour profile) is written, and
//   the highest quality that fits the target is chosen.
// Degrees turn clockwise: orientation 6 is a rotation of +90.
#pragma once
#include "images/ImageContainer.h"
#include "images/ImageUserData.h"
#include "images/KRThumbRender.h"
#include "model/KRImageServices.h"
#include "platform/Foundation/NSGeometry.h"
#include "Utils/ThreadManager.h"
#include "support/MessageChannel.h"

#include <atomic>
#include <deque>

#include <cstdint>
#include <mutex>
#include <vector>

struct ThumbnailerOptions {
    uint32_t outputFormat;
    int32_t quality;  // 2: 768, 3: 1023, 0: 256, other: 512
    float aFloat;
    uint32_t unused1, unused2;
    int32_t flags;  // bit 0: write metadata
};

// One queued conversion: the source, the destination and the thumbnailer's
// settings when it was queued.
struct JobQueueEntry {
    Ref<NSString> source, destination;
    bool useTempFile;
    uint32_t maxBytes;
    float maxWidth, maxHeight;
    int32_t quality;
    float customQuality, rotation, originalRotation;
    bool autoRotate;
    Ref<ImageUserData> userData;
};

inline constexpr NSStringConstant kTMThumbnailCreated{"TMThumbnailCreated"};
inline constexpr NSStringConstant kTMThumbnailFailed{"TMThumbnailFailed"};

class Thumbnailer : public NSObject, public KRTask {
    KR_DECLARE_CLASS(Thumbnailer, NSObject)
public:
    Thumbnailer();
    ~Thumbnailer() override;

    // ---- Configuration
    void setMax(uint32_t maxBytes, uint32_t width, uint32_t height);
    CGSize maxBounds() const { return mMaxBounds.size; }
    void setQuality(int32_t quality) { mQuality = quality; }
    int32_t quality() const { return mQuality; }
    void setCustomQuality(float quality) { mCustomQuality = quality; }
    float customQuality() const { return mCustomQuality; }
    void setRotation(float degrees) { mRotation = degrees; }
    float rotation() const { return mRotation; }
    void setOriginalRotation(float degrees) { mOriginalRotation = degrees; }
    float originalRotation() const { return mOriginalRotation; }
    void setAutoRotate(bool autoRotate) { mAutoRotate = autoRotate; }
    float autoRotate() const { return mAutoRotate ? 1.0f : 0.0f; }
    void setOutputFormat(uint32_t format) { mOutputFormat = format; }
    uint32_t outputFormat() const { return mOutputFormat; }
    void setOutputExtension(const Ref<NSString> &extension) { mOutputExtension = extension; }
    Ref<NSString> outputExtension() const { return mOutputExtension; }
    void setUserData(const Ref<ImageUserData> &userData) { mUserData = userData; }
    Ref<ImageUserData> userData() const { return mUserData; }
    MessageSender *messageSender() { return &mMessageSender; }
    CGSize lastImageSize() const { return mLastImageSize; }
    CGSize lastThumbSize() const { return mLastThumbSize; }

    // ---- Conversions: YES when at least one byte was written.
    bool createThumbnail(const Ref<NSString> &source, const Ref<NSString> &dest);
    bool createThumbnail(const Ref<NSString> &source, const Ref<NSString> &dest, const ThumbnailerOptions &options);
    // The first conversion kept in memory: the file's bytes and, when asked,
    // the picture they were encoded from (premultiplied B, G, R, A in the
    // source's colour space; the caller releases it).
    bool createThumbnail(const Ref<NSString> &source, std::vector<uint8_t> &bytes, CGImageRef *picture);
    bool createThumbnailFromJPEG(const HandleData *jpeg, const Ref<NSString> &dest);
    bool createThumbnailFromJPEG(const HandleData *jpeg, Handle handle);
    bool createThumbnailFromJPEGData(Handle jpeg, Handle handle);
    // Both cached thumbnails of a photo from one decode of its JPEG thumbnail
    // file: the JPEG as createThumbnailFromJPEG makes it with this object's
    // settings, and the 64 x 64 square (stretched, premultiplied A, R, G, B,
    // 256 bytes a row, generic RGB) when argb64 is given.
    bool createThumbnailRecordsFromJPEG(const uint8_t *bytes, size_t size, Handle jpeg, std::vector<uint8_t> *argb64);
    bool copyUserDataFromPath(const Ref<NSString> &source, const Ref<NSString> &toPath);

    // ---- Metadata and profile
    Ref<ImageUserData> userDataForSrc(const Ref<NSString> &path);
    bool retrieveMetadata(const Ref<NSString> &path, Ref<ImageUserData> *userData);
    Ref<NSData> retrieveColorProfile(const Ref<NSString> &path);

    // ---- Job queue: conversions in the background, each reported with
    // 'thmc' (made) or 'thmf' (failed) on the message sender (data1 the
    // thumbnailer, data2 the result dictionary) and then with a notification
    // posted on the main thread.
    void addToJobQueue(const Ref<NSString> &source, const Ref<NSString> &dest, bool useTempFile);
    // Starts the loop on the task runner ("Thumbnailer") unless it runs.
    void processJobQueue();
    void performTask() override;
    // Asks a running loop to drop the jobs after the current one and waits
    // for it to end (running the run loop meanwhile).
    void clearJobQueue();
    id _canTerminate();
    int32_t _queueCount();
    // Runs the loop on a thread of its own.
    void thumbThread();
    bool isThreadActive() const { return mThreadActive; }

    // The EXIF orientation written for a total rotation: the angle is brought
    // into (-180, 180] first, so 270 writes 8 and -180 writes 3.
    static int16_t orientationForRotation(float degrees);
    // The compression quality (0 .. 1023) of a quality code.
    int32_t compressionQualityForCode(int32_t code) const;

private:
    struct Source;
    struct Output {
        int32_t compressionQuality = 512;
        bool metadata = true;
        bool embeddedThumbnail = true;
    };
    bool convert(Source &source, const Output &output, std::vector<uint8_t> &bytes, CGImageRef *picture = nullptr);
    bool convertFile(const Ref<NSString> &source, const ThumbnailerOptions &options, std::vector<uint8_t> &bytes,
                     CGImageRef *picture);
    void prepare(Source &source);
    Output outputForCode(int32_t code) const;
    bool encode(const KRPixelRaster &raster, const Source &source, const Output &output, std::vector<uint8_t> &bytes);
    bool encodeOther(const KRPixelRaster &raster, const Source &source, std::vector<uint8_t> &bytes);
    bool writeBytes(const std::vector<uint8_t> &bytes, const Ref<NSString> &dest);

    CGRect mMaxBounds{{0, 0}, {0, 0}};
    uint32_t mMaxFileBytes = 0;
    int32_t mQuality = 6;
    float mCustomQuality = 0;
    float mRotation = 0;
    float mOriginalRotation = 0;
    bool mAutoRotate = false;
    bool mMirror = false;
    uint32_t mOutputFormat = kKRFormatJPEG;
    Ref<NSString> mOutputExtension;
    Ref<ImageUserData> mUserData;
    MessageSender mMessageSender{};
    CGRect mImageBounds{{0, 0}, {0, 0}};
    CGSize mLastImageSize{0, 0};
    CGSize mLastThumbSize{0, 0};
    std::recursive_mutex mLock;
    std::deque<JobQueueEntry> *mJobQueue = nullptr;
    std::mutex mQueueLock;
    std::atomic<bool> mThreadActive{false};
    std::atomic<bool> mClearRequested{false};

    friend class ThumbnailerJobQueue;
};
