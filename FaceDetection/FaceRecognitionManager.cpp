#include "FaceDetection/FaceRecognitionManager.h"

#include "FaceDetection/FaceImagePreparation.h"
#include "Utils/KRLogger.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "platform/ImageIO/ImageIO.h"

#include <cstdio>
#include <functional>
#include <new>
#include <vector>

KR_DEFINE_CLASS(FaceRecognitionManager, NSObject)

namespace {

FaceVendorLibrary gNeutralVendor;
std::atomic<FaceVendorLibrary *> gVendor{nullptr};
std::mutex gClassMutex;

const NSStringConstant kFace{"Face"};
const NSStringConstant kDetecting{"Detecting"};

} // namespace

FaceVendorLibrary &FaceVendor()
{
    FaceVendorLibrary *installed = gVendor.load();
    return installed ? *installed : gNeutralVendor;
}

void FaceSetVendorLibrary(FaceVendorLibrary *library) { gVendor = library; }

namespace {
std::atomic<FaceGrayScaler *> gGrayScaler{nullptr};
}  // namespace

void FaceSetGrayScaler(FaceGrayScaler *scaler) { gGrayScaler = scaler; }
FaceGrayScaler *FaceInstalledGrayScaler() { return gGrayScaler.load(); }

void FaceLogLine(const Ref<NSString> &category, const Ref<NSString> &subcategory, const Ref<NSString> &message)
{
    // The message is written as text, never used as a format.
    std::string line = kr::toStdString(kr_logger::buildBriefLine(category, subcategory, 3, message));
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void FaceRecognitionManager::initialize()
{
    std::lock_guard<std::mutex> g(gClassMutex);
    static bool logged = false;
    if (logged)
        return;
    logged = true;
    struct {
        const char *name;
        int32_t (FaceVendorLibrary::*call)(uint8_t *, uint8_t *);
    } versions[] = {{"VFACE_GetDtVersion", &FaceVendorLibrary::VFACE_GetDtVersion},
                    {"VFACE_GetPtVersion", &FaceVendorLibrary::VFACE_GetPtVersion},
                    {"VFACE_GetFrVersion", &FaceVendorLibrary::VFACE_GetFrVersion}};
    for (const auto &v : versions) {
        uint8_t major = 0, minor = 0;
        int32_t err = (FaceVendor().*v.call)(&major, &minor);
        // For developers: they go to the program's log, whose defaults say where they appear.
        KRLoggerLogBrief(kFace, kDetecting, 3, __FILE__, __LINE__, "%s(): %lu.%lu (err=%ld)"_ns, v.name,
                         (unsigned long)major, (unsigned long)minor, (long)err);
    }
}

Ref<FaceRecognitionManager> FaceRecognitionManager::sharedInstance()
{
    initialize();
    std::lock_guard<std::mutex> g(gClassMutex);
    static Ref<FaceRecognitionManager> shared;
    if (!shared)
        shared = makeRef<FaceRecognitionManager>();
    return shared;
}

FaceRecognitionManager::FaceRecognitionManager()
    : _forbiddenAssociations(ForbiddenAssociationsInfo::forbiddenAssociationsInfo())
{
    setDetectionThreshold(500);
    setMinCorrelationThreshold(600);
    setStandardCorrelationThreshold(700);
    setMaxCorrelationThreshold(800);
    setNominalCorrelatedFacesPerPerson(50);
    setMaxCorrelatedFacesPerPerson(250);
    setSimilarFacesTestThreshold(400);
    setSimilarFacesDropThreshold(50);
    _sRGBColorSpace = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    _deviceRGBColorSpace = CGColorSpaceCreateDeviceRGB();
    _grayColorSpace = CGColorSpaceCreateDeviceGray();
    _createVFACEHandles();  // a failure is logged; the engine still answers
}

FaceRecognitionManager::~FaceRecognitionManager()
{
    _destroyVFACEHandles();
    CGContextRelease(_resuableGrayContext);
    CGColorSpaceRelease(_grayColorSpace);
    CGColorSpaceRelease(_deviceRGBColorSpace);
    CGColorSpaceRelease(_sRGBColorSpace);
}

bool FaceRecognitionManager::_createVFACEHandles()
{
    auto &v = FaceVendor();
    struct {
        VFACEHandle *handle;
        VFACEHandle (*make)(FaceVendorLibrary &);
        const char *failure;
    } steps[] = {
        {&_hDT, [](FaceVendorLibrary &l) { return l.VFACE_CreateDetection(0); }, "VFACE_CreateDetection() failed"},
        {&_hDtResult, [](FaceVendorLibrary &l) { return l.VFACE_CreateDtResult(); }, "VFACE_CreateDtResult() failed"},
        {&_hPT, [](FaceVendorLibrary &l) { return l.VFACE_CreatePointer(); }, "VFACE_CreatePointer() failed"},
        {&_hPtResult, [](FaceVendorLibrary &l) { return l.VFACE_CreatePtResult(); }, "VFACE_CreatePtResult() failed"},
        {&_hFR, [](FaceVendorLibrary &l) { return l.VFACE_CreateFaceData(); }, "VFACE_CreateFaceData() failed"},
    };
    for (const auto &s : steps) {
        if (!*s.handle)
            *s.handle = s.make(v);
        if (!*s.handle) {
            FaceLog(kFace, kDetecting, "%s"_ns, s.failure);
            return false;
        }
    }
    return true;
}

void FaceRecognitionManager::_destroyVFACEHandles()
{
    auto &v = FaceVendor();
    if (_hFR)
        v.VFACE_DeleteFaceData(_hFR);
    if (_hPtResult)
        v.VFACE_DeletePtResult(_hPtResult);
    if (_hPT)
        v.VFACE_DeletePointer(_hPT);
    if (_hDtResult)
        v.VFACE_DeleteDtResult(_hDtResult);
    if (_hDT)
        v.VFACE_DeleteDetection(_hDT);
    _hFR = _hPtResult = _hPT = _hDtResult = _hDT = nullptr;
}

bool FaceRecognitionManager::_setupForAdvancedDetectionWithMinDimension(float minDimension, float maxDimension,
                                                                        unsigned options)
{
    auto &v = FaceVendor();
    struct Step {
        const char *failure;
        std::function<int32_t()> call;
    };
    const Step steps[] = {
        {"VFACE_SetDtFaceSizeRange() failed with %ld",
         [&] { return v.VFACE_SetDtFaceSizeRange(_hDT, int32_t(minDimension), int32_t(maxDimension)); }},
        {"VFACE_SetDtDetectDirection() failed with %ld", [&] { return v.VFACE_SetDtDetectDirection(_hDT, 15); }},
        {"VFACE_SetDtDetectAngle() failed with %ld",
         [&] { return v.VFACE_SetDtDetectAngle(_hDT, (options & (16 | 32)) ? 1 : 0); }},
        {"VFACE_SetDtThreshold() failed with %ld", [&] { return v.VFACE_SetDtThreshold(_hDT, int32_t(detectionThreshold())); }},
        {"VFACE_SetDtPose() failed with %ld", [&] { return v.VFACE_SetDtPose(_hDT, 3); }},
        {"VFACE_SetPtMode() failed with %ld", [&] { return v.VFACE_SetPtMode(_hPT, 0); }},
    };
    for (const auto &step : steps)
        if (int32_t code = step.call()) {
            FaceLog(kFace, kDetecting, NSString::stringWithUTF8String(step.failure), (long)code);
            return false;
        }
    return true;
}

CGImageRef FaceRecognitionManager::_fastMakeGrayCGImageOfMaxDimensionUsingCG(CGFloat maxDimension, CGImageRef source,
                                                                             Ref<NSData> *rawData)
{
    if (!source)
        return nullptr;
    const CGSize size =
        FaceScaledImageSize(CGFloat(CGImageGetWidth(source)), CGFloat(CGImageGetHeight(source)), maxDimension, false);
    const size_t width = size_t(size.width), height = size_t(size.height);
    if (!width || !height)
        return nullptr;
    if (size.width != _resuableGrayContextSize.width || size.height != _resuableGrayContextSize.height ||
        !_resuableGrayContextBitmap || !_resuableGrayContext) {
        CGContextRelease(_resuableGrayContext);
        _resuableGrayContext = nullptr;
        _resuableGrayContextSize = size;
        _resuableGrayContextBitmap.reset(new (std::nothrow) uint8_t[width * height]);
        if (!_resuableGrayContextBitmap)
            return nullptr;
        _resuableGrayContext = CGBitmapContextCreate(_resuableGrayContextBitmap.get(), width, height, 8, width,
                                                     _grayColorSpace, kCGImageAlphaNone);
        if (!_resuableGrayContext)
            return nullptr;
    }
    CGContextSetInterpolationQuality(_resuableGrayContext, kCGInterpolationNone);
    CGContextDrawImage(_resuableGrayContext, CGRectMake(0, 0, size.width, size.height), source);
    CGImageRef image = CGBitmapContextCreateImage(_resuableGrayContext);
    if (rawData)
        *rawData = NSData::dataWithBytes(_resuableGrayContextBitmap.get(), width * height);
    return image;
}

bool FaceRecognitionManager::saveCGImage(CGImageRef image, const Ref<NSString> &path)
{
    if (!image || !path || path->length() == 0)
        return false;
    CGImageDestinationRef destination = CGImageDestinationCreateWithURL(path, kUTTypeJPEG, 1, nullptr);
    if (!destination)
        return false;
    CGImageDestinationAddImage(
        destination, image,
        NSDictionary::dictionaryWithObject(NSNumber::numberWithDouble(0.6), kCGImageDestinationLossyCompressionQuality));
    const bool finalised = CGImageDestinationFinalize(destination);
    CGImageDestinationRelease(destination);
    return finalised;
}

CGImageRef FaceRecognitionManager::_fastMakeGrayCGImageOfMaxDimensionUsingCI(CGFloat maxDimension, CGImageRef source,
                                                                             Ref<NSData> *rawData)
{
    FaceGrayScaler *scaler = FaceInstalledGrayScaler();
    if (!source || !scaler)
        return nullptr;
    const size_t width = CGImageGetWidth(source), height = CGImageGetHeight(source);
    const CGSize size = FaceScaledImageSize(CGFloat(width), CGFloat(height), maxDimension, false);
    const size_t w = size_t(size.width), h = size_t(size.height);
    if (!w || !h || double(width) * double(height) > kFaceMakerMaxPixels)
        return nullptr;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[width * height * 4]);
    std::vector<uint8_t> gray;
    if (!pixels)
        return nullptr;
    CGContextRef context = CGBitmapContextCreate(pixels.get(), width, height, 8, width * 4, _sRGBColorSpace,
                                                 kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder32Big);
    if (!context)
        return nullptr;
    CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), source);
    CGContextRelease(context);
    try {
        gray.resize(w * h);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    if (!scaler->scaleToGray(pixels.get(), width, height, width * 4, gray.data(), w, h))
        return nullptr;
    if (rawData)
        *rawData = NSData::dataWithBytes(gray.data(), gray.size());
    CGDataProviderRef provider = KRDataProviderCreateWithBytes(std::move(gray));
    CGImageRef image =
        CGImageCreate(w, h, 8, 8, w, _grayColorSpace, kCGImageAlphaNone, provider, nullptr, false, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    return image;
}

namespace {

// One request's engine: a new FaceRecognitionManager, released with the request.
class FaceRecognitionRequest : public FaceRecognitionEngine {
public:
    NSInteger detectFacesInPhotos(const Ref<NSArray> &photos, unsigned options, FaceRecognitionManagerDelegate *delegate,
                                  const Ref<NSString> &context) override
    {
        return mEngine->detectFacesInPhotos(photos, options, delegate, context);
    }
    void beginCorrelationWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) override
    {
        mEngine->beginCorrelationWithDelegate(delegate, context);
    }
    bool performCorrelationOfFacesInPhotos(const Ref<NSArray> &photos, FaceRecognitionManagerDelegate *delegate,
                                           const Ref<NSString> &context) override
    {
        return mEngine->performCorrelationOfFacesInPhotos(photos, delegate, context);
    }
    void endCorrelationWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) override
    {
        mEngine->endCorrelationWithDelegate(delegate, context);
    }
    float testCorrelateFace(FaceRecognitionInfo *face, const Ref<NSArray> &faces, NSUInteger *bestIndex) override
    {
        return mEngine->testCorrelateFace(face, faces, bestIndex);
    }
    void beginSimilarFacesWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) override
    {
        mEngine->beginSimilarFacesWithDelegate(delegate, context);
    }
    void similarFacesAddSeedFaceKey(uint32_t faceKey, const Ref<NSIndexSet> &excludeFaceKeys,
                                    FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) override
    {
        mEngine->similarFacesAddSeedFaceKey(faceKey, excludeFaceKeys, delegate, context);
    }
    Ref<NSMutableArray> similarFacesWithKeys(const Ref<NSArray> &faceKeys, NSInteger matchCriteria,
                                             FaceRecognitionManagerDelegate *delegate,
                                             const Ref<NSString> &context) override
    {
        return mEngine->similarFacesWithKeys(faceKeys, matchCriteria, delegate, context);
    }
    void endSimilarFacesWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) override
    {
        mEngine->endSimilarFacesWithDelegate(delegate, context);
    }
    uint32_t maxCorrelatedFacesPerPerson() const override { return mEngine->maxCorrelatedFacesPerPerson(); }

private:
    Ref<FaceRecognitionManager> mEngine = makeRef<FaceRecognitionManager>();
};

} // namespace

std::unique_ptr<FaceRecognitionEngine> FaceMakeRecognitionManagerEngine()
{
    FaceRecognitionManager::initialize();
    return std::make_unique<FaceRecognitionRequest>();
}
