// The image services the photo model calls, installed at start-up.
#include "model/KRImageServices.h"
#include "support/SupportBase.h"
#include "images/ImageServices.h"

#include "Utils/PhotoDate.h"
#include "images/HiResManager.h"
#include "images/KRColorProfiles.h"
#include "images/ImageMetadataIO.h"
#include "images/ImageUserData.h"
#include "images/KRImageReader.h"
#include "images/KRJPEGCodec.h"
#include "images/KRThumbRender.h"
#include "images/QTUtils.h"
#include "images/Thumbnailer.h"
#include "platform/ImageIO/ImageIO.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

class ImageServices : public KRImageServices {
public:
    bool isMovieImageFormat(uint32_t format) override { return QTUtils::isMovieImageFormat(format); }
    bool isRawImageFormat(uint32_t format, const Ref<NSString> &path) override {
        return QTUtils::isRawImageFormat(format, path);
    }
    Ref<NSString> getExtensionForImageFormat(uint32_t format) override {
        return QTUtils::getExtensionForImageFormat(format);
    }
    uint32_t getImageFormatForExtension(const Ref<NSString> &extension) override {
        return QTUtils::getImageFormatForExtension(extension);
    }
    uint32_t loadableImageFormatAtPath(const Ref<NSString> &path) override {
        return QTUtils::loadableImageFormatAtPath(path);
    }
    CGSize bounds(const Ref<NSString> &path) override { return QTUtils::bounds(path); }
    CGSize imageSourcePixelSize(const Ref<NSString> &path) override { return QTUtils::bounds(path, 0); }

    Ref<KRImageMetadata> newImageMetadata(const Ref<NSData> &blob) override {
        auto record = ImageUserData::imageUserData();
        record->setData(blob);
        return record;
    }
    Ref<KRImageMetadata> getMetadata(const Ref<NSString> &path, uint32_t) override {
        return ImageUserData::imageUserDataFromFileAtPath(path);
    }
    bool importImage(const KRImageImportRequest &request, KRImageImportResult &result) override {
        return KRImportImage(request, result);
    }
    int32_t exportImage(const Ref<NSString> &path, uint32_t format, CGImageRef image,
                        const Ref<KRImageMetadata> &metadata, const Ref<NSData> &colorProfile,
                        uint64_t *bytesWritten) override {
        return KRExportImage(path, format, image, metadata, colorProfile, bytesWritten);
    }
    void loadFullSizePhoto(KRPhotoInfo *photo) override { HiResManager::defaultManager()->loadPhoto(photo); }
    double movieDurationSeconds(const Ref<NSString> &path) override { return QTUtils::movieDurationSeconds(path); }
    bool movieHasMPEGVideo(const Ref<NSString> &path) override;
    Ref<NSData> profileToEmbed(const Ref<NSString> &path) override {
        if (!path || !KRColorProfiles::quickTimeSupportsColorProfiles() ||
            !KRColorProfiles::userPrefUseColorProfileEXIF() || KRReadColorProfile(path))
            return nullptr;
        auto record = ImageUserData::imageUserDataFromFileAtPath(path);
        return record ? KRColorProfiles::createProfileHandleFromUserData(record.get(), false) : nullptr;
    }
    bool copyEmbeddingProfile(const Ref<NSString> &source, const Ref<NSString> &destination,
                              const Ref<NSData> &profile) override;
    bool createThumbnail(const KRThumbnailRequest &request, const Ref<NSString> &source,
                         const Ref<NSString> &destination, CGSize *lastImageSize, CGSize *lastThumbSize) override {
        KRThumbnailResult result;
        bool ok = createThumbnail(request, source, destination, result);
        if (lastImageSize) *lastImageSize = result.imageSize;
        if (lastThumbSize) *lastThumbSize = result.thumbSize;
        return ok;
    }
    bool createThumbnail(const KRThumbnailRequest &request, const Ref<NSString> &source,
                         const Ref<NSString> &destination, KRThumbnailResult &result) override;
    bool startThumbnailJob(const KRThumbnailRequest &request, const Ref<NSString> &source,
                           const Ref<NSString> &destination, bool useTempFile, MessageReceiver *receiver) override;
    bool retrieveMetadata(const Ref<NSString> &path, Ref<KRImageMetadata> *metadata) override {
        Ref<ImageUserData> record;
        bool ok = makeRef<Thumbnailer>()->retrieveMetadata(path, &record);
        if (metadata) *metadata = record;
        return ok;
    }
};

bool ImageServices::movieHasMPEGVideo(const Ref<NSString> &path) {
    AVFormatContext *context = nullptr;
    if (!path || avformat_open_input(&context, path->UTF8String().c_str(), nullptr, nullptr) != 0) return false;
    bool mpeg = false;
    if (avformat_find_stream_info(context, nullptr) >= 0)
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            AVCodecID id = context->streams[i]->codecpar->codec_id;
            mpeg |= id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO || id == AV_CODEC_ID_MPEG4 ||
                    id == AV_CODEC_ID_H264;
        }
    avformat_close_input(&context);
    return mpeg;
}

bool ImageServices::copyEmbeddingProfile(const Ref<NSString> &source, const Ref<NSString> &destination,
                                         const Ref<NSData> &profile) {
    auto bytes = NSData::dataWithContentsOfFile(source);
    if (!bytes || !profile) return false;
    std::vector<uint8_t> jpeg(static_cast<const uint8_t *>(bytes->bytes()),
                              static_cast<const uint8_t *>(bytes->bytes()) + bytes->length());
    KRDecodedJPEG decoded;
    if (!KRDecodeJPEG(jpeg.data(), jpeg.size(), 0, decoded)) return false;
    KRPixelRaster raster;
    if (!KRDrawImageInto(decoded.image, int(CGImageGetWidth(decoded.image)), int(CGImageGetHeight(decoded.image)), 0,
                         false, CGImageGetColorSpace(decoded.image),
                         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, 0, raster))
        return false;
    std::vector<uint8_t> icc(static_cast<const uint8_t *>(profile->bytes()),
                             static_cast<const uint8_t *>(profile->bytes()) + profile->length());
    std::vector<uint8_t> out;
    if (!KREncodeJPEG({raster.bytes.data(), raster.width, raster.height, raster.rowBytes}, 95, icc, out)) return false;
    if (!NSData::dataWithBytes(out.data(), out.size())->writeToFile(destination, true)) return false;
    KRCopyMetadata(source, destination);  // the copy keeps the photo's EXIF items
    return true;
}

// A thumbnailer with the request's settings. The request's maxSize is the
// model's side limit when no width and height are given.
Ref<Thumbnailer> thumbnailerFor(const KRThumbnailRequest &request) {
    auto thumbnailer = makeRef<Thumbnailer>();
    thumbnailer->setQuality(request.quality);
    thumbnailer->setOutputFormat(request.outputFormat);
    thumbnailer->setOriginalRotation(request.originalRotation);
    thumbnailer->setRotation(request.rotation);
    bool sideOnly = request.width == 0 && request.height == 0;
    thumbnailer->setMax(sideOnly ? 0 : request.maxSize, sideOnly ? request.maxSize : request.width,
                        sideOnly ? request.maxSize : request.height);
    thumbnailer->setUserData(kr_cast<ImageUserData>(id(request.userData)));
    thumbnailer->setAutoRotate(request.autoRotate);
    return thumbnailer;
}

bool ImageServices::createThumbnail(const KRThumbnailRequest &request, const Ref<NSString> &source,
                                    const Ref<NSString> &destination, KRThumbnailResult &result) {
    auto thumbnailer = thumbnailerFor(request);
    bool ok = thumbnailer->createThumbnail(source, destination);
    result.imageSize = thumbnailer->lastImageSize();
    result.thumbSize = thumbnailer->lastThumbSize();
    result.appliedRotation = thumbnailer->rotation();
    result.metadata = thumbnailer->userData();
    return ok;
}

bool ImageServices::startThumbnailJob(const KRThumbnailRequest &request, const Ref<NSString> &source,
                                      const Ref<NSString> &destination, bool useTempFile, MessageReceiver *receiver) {
    auto thumbnailer = thumbnailerFor(request);
    thumbnailer->addToJobQueue(source, destination, useTempFile);
    if (receiver) MessageSenderAddReceiver(thumbnailer->messageSender(), receiver);
    thumbnailer->thumbThread();  // the thread keeps the thumbnailer until the job is reported
    return true;
}

ImageServices gServices;

}  // namespace

void KRInstallImageServices() { KRImageServices::setShared(&gServices); }

int32_t KRExportImage(const Ref<NSString> &path, uint32_t format, CGImageRef image,
                      const Ref<KRImageMetadata> &metadata, const Ref<NSData> &colorProfile, uint64_t *bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    if (!path || !image) return -50;
    size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
    if (uint64_t(w) * h > kKRMaxDecodePixels) return -108;
    std::vector<uint8_t> out;
    if (format == kKRFormatJPEG) {
        KRPixelRaster raster;
        if (!KRDrawImageInto(image, int(w), int(h), 0, false, CGImageGetColorSpace(image),
                             kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, 0, raster))
            return -108;
        std::vector<uint8_t> icc;
        if (colorProfile)
            icc.assign(static_cast<const uint8_t *>(colorProfile->bytes()),
                       static_cast<const uint8_t *>(colorProfile->bytes()) + colorProfile->length());
        if (!KREncodeJPEG({raster.bytes.data(), raster.width, raster.height, raster.rowBytes}, 90, icc, out))
            return -1;
        if (auto record = kr_cast<ImageUserData>(id(metadata))) KRWriteMetadataToJPEG(out, record->userData(), nullptr);
    } else if (format == kKRFormatPNG) {
        if (!KRImageCopyPNGData(image, out)) return -1;
    } else if (format == kKRFormatTIFF) {
        auto data = NSMutableData::data();
        CGImageDestinationRef destination = CGImageDestinationCreateWithData(data, kUTTypeTIFF, 1, nullptr);
        CGImageDestinationAddImage(destination, image, nullptr);
        bool ok = CGImageDestinationFinalize(destination);
        CGImageDestinationRelease(destination);
        if (!ok) return -1;
        auto p = static_cast<const uint8_t *>(data->bytes());
        out.assign(p, p + data->length());
    } else {
        return -2003;
    }
    if (!NSData::dataWithBytes(out.data(), out.size())->writeToFile(path, true)) return -43;
    if (bytesWritten) *bytesWritten = out.size();
    return 0;
}
