// The detection pass over the scripted vendor library, on small solid-colour
// photos made here; a plain grey scaler stands in for the toolkit's.
#include "FaceEngineSupport.h"
#include "FaceTestSupport.h"

#include "FaceDetection/FaceMeasurements.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <future>

using namespace face_test;

namespace {

using Events = std::vector<std::string>;

// Grey of the top-left pixel of each target pixel's area (values are uniform here).
class PlainGrayScaler : public FaceGrayScaler {
public:
    bool scaleToGray(const uint8_t *rgbx, size_t width, size_t height, size_t rowBytes, uint8_t *gray, size_t gw,
                     size_t gh) override
    {
        for (size_t y = 0; y < gh; ++y)
            for (size_t x = 0; x < gw; ++x) {
                const uint8_t *p = rgbx + (y * height / gh) * rowBytes + (x * width / gw) * 4;
                gray[y * gw + x] = uint8_t((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
            }
        return true;
    }
};

// An opaque sRGB photo of one colour.
CGImageRef solidPhoto(size_t width, size_t height, uint8_t r, uint8_t g, uint8_t b)
{
    return opaqueImage(width, height, [=](size_t, size_t) { return std::array<uint8_t, 3>{r, g, b}; });
}

// Gives each photo key its image, turns unit y upward (as the photo's
// original image space), and records what the engine reports.
class DetectionDelegate : public RecordingDelegate {
public:
    std::map<uint32_t, std::pair<size_t, size_t>> photoSizes;  // photo -> size of its red image
    std::map<uint32_t, Ref<NSArray>> written;
    std::map<std::string, std::string> logged;  // face data (or "none") -> debug text
    CGFloat askedMaxDimension = 0;
    int niceWhenAsked = -100;  // the asking thread's nice value
    bool validates = true;

    CGImageRef getCGImageOfPhoto(const id &photo, id *, CGFloat max, FaceRecognitionEngine *,
                                 const Ref<NSString> &) override
    {
        askedMaxDimension = max;
        niceWhenAsked = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
        note("image " + std::to_string(keyOf(photo)));
        auto it = photoSizes.find(keyOf(photo));
        return it == photoSizes.end() ? nullptr : solidPhoto(it->second.first, it->second.second, 255, 0, 0);
    }
    void releaseCGImage(CGImageRef image, const id &photo, id *, FaceRecognitionEngine *, const Ref<NSString> &) override
    {
        note(std::string(image ? "release image " : "release no image ") + std::to_string(keyOf(photo)));
        CGImageRelease(image);
    }
    bool writeDetectionAndThumbnailInfoOfFaces(const Ref<NSArray> &faces, const id &photo, id *,
                                               FaceRecognitionEngine *, const Ref<NSString> &) override
    {
        note("write " + std::to_string(keyOf(photo)) + (faces ? " " + std::to_string(faces->count()) : " nil"));
        written[keyOf(photo)] = faces;
        return true;
    }
    Ref<NSDate> getDateOriginalOfPhoto(const id &, id *, float *shutter, float *aperture, float *iso,
                                       FaceRecognitionEngine *, const Ref<NSString> &) override
    {
        *shutter = 1.0f / 16, *aperture = 4, *iso = 100;
        return NSDate::dateWithTimeIntervalSinceReferenceDate(3600);
    }
    CGAffineTransform transformForProvidedImageSpaceToOriginalImageOfPhoto(const id &, id *, FaceRecognitionEngine *,
                                                                           const Ref<NSString> &) override
    {
        return CGAffineTransformMake(1, 0, 0, -1, 0, 1);
    }
    bool validateFace(FaceRecognitionInfo *, const id &, id *, FaceRecognitionEngine *, const Ref<NSString> &,
                      NSMutableString *debug) override
    {
        debug->appendString(validates ? " {valid}"_ns : " {not valid}"_ns);
        return validates;
    }
    void logDetectFace(FaceRecognitionInfo *face, const id &, const Ref<NSString> &debug, FaceRecognitionEngine *,
                       const Ref<NSString> &) override
    {
        logged[face ? dataName(face) : "none"] = debug ? debug->UTF8String() : "";
    }
    FaceRecognitionInfo *face(uint32_t photo, NSUInteger i) const
    {
        return kr_cast<FaceRecognitionInfo>(written.at(photo)->objectAtIndex(i)).get();
    }
};

class FaceDetectionPassTest : public ScriptedVendorTest {
protected:
    FaceDetectionPassTest() { FaceSetGrayScaler(&mScaler); }
    ~FaceDetectionPassTest() override { FaceSetGrayScaler(nullptr); }

    NSInteger detect(uint32_t photo, unsigned options)
    {
        id info;
        return engine->detectFacesInPhoto(NSNumber::numberWithUnsignedInt(photo), &info, options, &delegate, nullptr);
    }

    PlainGrayScaler mScaler;
    Ref<FaceRecognitionManager> engine = makeRef<FaceRecognitionManager>();
    DetectionDelegate delegate;
};

void expectNear(CGPoint p, double x, double y)
{
    EXPECT_NEAR(p.x, x, 1e-6);
    EXPECT_NEAR(p.y, y, 1e-6);
}

} // namespace

TEST_F(FaceDetectionPassTest, TheGreyImageAndFaceSizesFollowTheOptions)
{
    struct Case {
        size_t w, h;
        unsigned options;
        int32_t greyW, greyH, minSize, maxSize, angle;
        CGFloat asked;
    } cases[] = {
        {3000, 2000, 1, 2048, 1365, 54, 1536, 0, 2048},
        {400, 300, 1, 400, 300, 20, 1536, 0, 2048},
        {400, 300, 17, 400, 300, 20, 1536, 1, 2048},
        {400, 300, 16, 400, 300, 20, 1536, 1, 2048},
        {400, 300, 33, 400, 300, 20, 6144, 1, 8192},
        {600, 1000, 0, 600, 1000, 24, 1536, 0, 2048},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " options " + std::to_string(c.options));
        delegate.photoSizes[1] = {c.w, c.h};
        EXPECT_EQ(detect(1, c.options), 0);
        EXPECT_EQ(vendor.detectedWidth, c.greyW);
        EXPECT_EQ(vendor.detectedHeight, c.greyH);
        EXPECT_EQ(vendor.minSize, c.minSize);
        EXPECT_EQ(vendor.maxSize, c.maxSize);
        EXPECT_EQ(vendor.angle, c.angle);
        EXPECT_EQ(delegate.askedMaxDimension, c.asked);
        EXPECT_EQ(delegate.logged["none"], " {" + std::to_string(c.greyW) + "x" + std::to_string(c.greyH) + "}");
        EXPECT_EQ(delegate.written[1]->count(), 0u);
    }
}

TEST_F(FaceDetectionPassTest, AFaceIsDescribedFully)
{
    delegate.photoSizes[1] = {400, 300};
    vendor.faces = {uprightFace(100, 100, 100, "A")};
    EXPECT_EQ(detect(1, 1), 1);
    FaceRecognitionInfo *f = delegate.face(1, 0);
    EXPECT_FALSE(f->m_isRejected);
    EXPECT_EQ(f->m_faceFlags, 0u);
    EXPECT_EQ(f->m_faceIndex, 0u);
    EXPECT_FALSE(f->m_isMultifaceImage);
    EXPECT_EQ(f->m_detectionImageWidth, 400);
    EXPECT_FLOAT_EQ(f->m_faceConfidence, 0.9f);
    EXPECT_EQ(f->m_faceDirectionAngle, 0);
    // Corners and points through the delegate's transform (y up).
    expectNear(f->m_faceTopLeft, 0.25, 1 - 100.0 / 300);
    expectNear(f->m_faceBottomRight, 0.5, 1 - 200.0 / 300);
    expectNear(f->m_faceFeatureLocations[3], 103.0 / 400, 1 - 100.0 / 300);
    EXPECT_FLOAT_EQ(f->m_faceFeatureConfidences[3], 0.897f);
    EXPECT_EQ(dataName(f), "A");
    // Padded by 0.6 of the size on each side: (0.25 - 0.15, 1/3 - 0.2, 0.55, 1/3 + 0.4).
    EXPECT_NEAR(f->m_facePaddedUnitRect.origin.x, 0.1, 1e-6);
    EXPECT_NEAR(f->m_facePaddedUnitRect.origin.y, 2.0 / 15, 1e-6);
    EXPECT_NEAR(f->m_facePaddedUnitRect.size.width, 0.55, 1e-6);
    EXPECT_NEAR(f->m_facePaddedUnitRect.size.height, 11.0 / 15, 1e-6);
    EXPECT_EQ(f->m_faceThumbnailPosition, 0);
    // The square of 220 (40..260 by 40..260) is enlarged to 240.
    ASSERT_NE(f->m_faceThumbnailImage, nullptr);
    EXPECT_EQ(CGImageGetWidth(f->m_faceThumbnailImage), 240u);
    EXPECT_EQ(CGImageGetHeight(f->m_faceThumbnailImage), 240u);
    ASSERT_EQ(f->m_faceThumbnailImageData->length(), 240u * 240 * 4);
    const uint8_t *argb = f->m_faceThumbnailImageData->bytes();
    EXPECT_EQ((std::vector<uint8_t>(argb, argb + 4)), (std::vector<uint8_t>{255, 255, 0, 0}));
    EXPECT_EQ(f->m_faceSharpness, 0);  // a flat crop
    EXPECT_EQ(f->m_imageDate, 3600);
    EXPECT_FLOAT_EQ(f->m_imageExposureValue, 8);  // f/4 at 1/16 s, ISO 100
    // One face: the histogram of the whole red photo (luma 76 -> bin 19, red -> bin 63).
    ASSERT_EQ(f->m_faceHistogram64Data->length(), kFaceHistogram64Bytes);
    float bins[256];
    std::memcpy(bins, f->m_faceHistogram64Data->bytes(), sizeof bins);
    EXPECT_FLOAT_EQ(bins[19], 1);
    EXPECT_FLOAT_EQ(bins[64 + 63], 1);
    EXPECT_FLOAT_EQ(bins[128], 1);
    EXPECT_EQ(delegate.logged["A"], " {400x300, tile=100x100 [20..1536] @ {0.25,0.33,0.25x0.33}} {valid}");
}

TEST_F(FaceDetectionPassTest, AnUpsideDownFaceBesideAnUprightOneIsSkipped)
{
    delegate.photoSizes[1] = {400, 300};
    vendor.faces = {uprightFace(20, 20, 80, "U"), upsideDownFace(200, 100, 100, "D")};
    EXPECT_EQ(detect(1, 1), 2);
    FaceRecognitionInfo *up = delegate.face(1, 0), *down = delegate.face(1, 1);
    EXPECT_FALSE(up->m_isRejected);
    EXPECT_TRUE(up->m_isMultifaceImage);
    EXPECT_EQ(down->m_faceDirectionAngle, 180);
    EXPECT_TRUE(down->m_isRejected);
    EXPECT_EQ(down->m_faceFlags, 2u);
    EXPECT_EQ(down->m_faceThumbnailImage, nullptr);
    EXPECT_EQ(down->m_faceData, nullptr);
    EXPECT_NE(delegate.logged["-"].find(" {up side down}"), std::string::npos);
    // Two faces: the histogram is of the thumbnail (all red as well).
    float bins[256];
    std::memcpy(bins, up->m_faceHistogram64Data->bytes(), sizeof bins);
    EXPECT_FLOAT_EQ(bins[64 + 63], 1);

    vendor.faces = {upsideDownFace(200, 100, 100, "D")};
    EXPECT_EQ(detect(1, 1), 1);
    down = delegate.face(1, 0);
    EXPECT_FALSE(down->m_isRejected);
    EXPECT_EQ(down->m_faceFlags, 0u);
    ASSERT_NE(down->m_faceThumbnailImage, nullptr);
    EXPECT_EQ(dataName(down), "D");
}

TEST_F(FaceDetectionPassTest, WithoutOption1OnlyPointsAreLocated)
{
    delegate.photoSizes[1] = {400, 300};
    vendor.faces = {uprightFace(100, 100, 100, "A")};
    EXPECT_EQ(detect(1, 0), 1);
    FaceRecognitionInfo *f = delegate.face(1, 0);
    EXPECT_FALSE(f->m_isRejected);
    EXPECT_EQ(f->m_faceFlags, 0u);
    EXPECT_EQ(f->m_faceData, nullptr);
    EXPECT_EQ(f->m_faceThumbnailImage, nullptr);
    EXPECT_EQ(f->m_faceHistogram64Data, nullptr);
    expectNear(f->m_faceFeatureLocations[10], 110.0 / 400, 1 - 100.0 / 300);
}

TEST_F(FaceDetectionPassTest, AVendorFailureRejectsOnlyItsFace)
{
    delegate.photoSizes[1] = {400, 300};
    vendor.faces = {uprightFace(20, 20, 80, "X"), uprightFace(200, 100, 100, "Y")};
    vendor.cornerFailures = {0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(detect(1, 1), 2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Face\t\tDetecting\t3\tVFACE_GetDtCorner(#0) failed with 5\n");
    EXPECT_TRUE(delegate.face(1, 0)->m_isRejected);
    EXPECT_EQ(delegate.face(1, 0)->m_faceFlags, 1u);
    EXPECT_FALSE(delegate.face(1, 1)->m_isRejected);

    struct Case {
        const char *call;
        std::string logged;  // on standard output, or in the face's debug text
    } cases[] = {
        {"SetPtPosition", "VFACE_SetPtPosition(#0) failed with 6"},
        {"Pointer", "VFACE_Pointer(#0) failed with 6"},
        {"GetPtPoint", "VFACE_GetPtPoint(#0) failed with 6"},
        {"SetFaceData", "{VFACE_SetFaceData("},
        {"GetFaceDataSize", ",#0) failed with 6"},
        {"GetFaceData", "VFACE_GetFaceData("},
    };
    vendor.cornerFailures.clear();
    vendor.faces = {uprightFace(20, 20, 80, "X")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        vendor.failures = {{c.call, 6}};
        delegate.logged.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(detect(1, 1), 1);
        std::string text = testing::internal::GetCapturedStdout() + delegate.logged["-"];
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        EXPECT_TRUE(delegate.face(1, 0)->m_isRejected);
        EXPECT_EQ(delegate.face(1, 0)->m_faceFlags, 1u);
        EXPECT_EQ(delegate.face(1, 0)->m_faceThumbnailImage, nullptr);
    }
}

TEST_F(FaceDetectionPassTest, TheDelegatesValidationDecides)
{
    delegate.photoSizes[1] = {400, 300};
    vendor.faces = {uprightFace(100, 100, 100, "A")};
    delegate.validates = false;
    EXPECT_EQ(detect(1, 1), 1);
    EXPECT_TRUE(delegate.face(1, 0)->m_isRejected);
    EXPECT_NE(delegate.face(1, 0)->m_faceThumbnailImage, nullptr);
    EXPECT_NE(delegate.logged["A"].find(" {not valid}"), std::string::npos);
}

TEST_F(FaceDetectionPassTest, AFailedDetectionGivesNoFacesAndIsLogged)
{
    delegate.photoSizes[1] = {400, 300};
    vendor.faces = {uprightFace(100, 100, 100, "A")};
    vendor.failures = {{"Detection", 4}};
    testing::internal::CaptureStdout();
    EXPECT_EQ(detect(1, 1), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\tVFACE_Detection("), std::string::npos) << out;
    EXPECT_NE(out.find("data=120000-bytes"), std::string::npos) << out;
    EXPECT_NE(out.find(",400x300) failed with 4\n"), std::string::npos) << out;
    EXPECT_EQ(delegate.written[1]->count(), 0u);
}

TEST_F(FaceDetectionPassTest, TheBatchReportsEveryPhotoInOrder)
{
    delegate.photoSizes[1] = {40, 30};
    auto photos = photoKeys({1, 0, 2});
    EXPECT_EQ(engine->detectFacesInPhotos(photos, 1, &delegate, nullptr), 3);
    EXPECT_EQ(delegate.events,
              (Events{"start 1", "image 1", "release image 1", "write 1 0", "release 1", "item 0/3 phase 1",
                      "item 1/3 phase 1", "image 2", "release no image 2", "write 2 nil", "release 2",
                      "item 2/3 phase 1", "end 1"}));
    id info;
    EXPECT_EQ(engine->detectFacesInPhoto(NSNumber::numberWithUnsignedInt(2), &info, 1, &delegate, nullptr), -1);

    delegate.events.clear();
    delegate.abortAfter = [](NSUInteger i) { return i == 0; };
    EXPECT_EQ(engine->detectFacesInPhotos(photos, 1, &delegate, nullptr), 1);
    EXPECT_EQ(delegate.events.back(), "end 1");
    EXPECT_TRUE(delegate.eventsStartingWith("image 2").empty());
}

TEST_F(FaceDetectionPassTest, TheFactoryMakesAnEnginePerRequest)
{
    FaceSetRecognitionEngineFactory(FaceMakeRecognitionManagerEngine);
    auto engine = FaceMakeRecognitionEngine();
    ASSERT_TRUE(engine);
    delegate.photoSizes[1] = {400, 300};
    vendor.faces = {uprightFace(100, 100, 100, "A"), uprightFace(250, 50, 100, "B")};
    EXPECT_EQ(engine->detectFacesInPhotos(photoKeys({1}), 1, &delegate, nullptr), 1);
    ASSERT_EQ(delegate.written[1]->count(), 2u);
    // Correlation of the two faces of the photo: each becomes a person, never merged.
    delegate.facesByPhoto[1] = {delegate.face(1, 0), delegate.face(1, 1)};
    delegate.face(1, 0)->m_faceKey = 1, delegate.face(1, 1)->m_faceKey = 2;
    vendor.score("A", "B", 990);
    engine->beginCorrelationWithDelegate(&delegate, nullptr);
    EXPECT_TRUE(engine->performCorrelationOfFacesInPhotos(photoKeys({1}), &delegate, nullptr));
    engine->endCorrelationWithDelegate(&delegate, nullptr);
    EXPECT_TRUE(delegate.eventsStartingWith("merge").empty());
    EXPECT_EQ(delegate.eventsStartingWith("completed"), (Events{"completed A", "completed B"}));
    const size_t handles = vendor.liveFaceData();
    engine.reset();
    EXPECT_EQ(vendor.liveFaceData(), handles - 1);  // the request's engine is gone with it
    FaceSetRecognitionEngineFactory(nullptr);
}

TEST_F(FaceDetectionPassTest, ABatchOffTheMainThreadRunsAtABackgroundNiceValue)
{
    delegate.photoSizes[1] = {40, 30};
    const int mainNice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    EXPECT_EQ(engine->detectFacesInPhotos(photoKeys({1}), 1, &delegate, nullptr), 1);
    EXPECT_EQ(delegate.niceWhenAsked, mainNice);  // the interface's own thread keeps its value

    auto batch = std::async(std::launch::async, [&] {
        const id_t thread = id_t(syscall(SYS_gettid));
        const int before = getpriority(PRIO_PROCESS, thread);
        engine->detectFacesInPhotos(photoKeys({1}), 1, &delegate, nullptr);
        return std::make_pair(before, getpriority(PRIO_PROCESS, thread));
    });
    ASSERT_EQ(batch.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [before, after] = batch.get();
    EXPECT_EQ(delegate.niceWhenAsked, std::max(before, 10));
    if (geteuid() == 0) EXPECT_EQ(after, before);  // only a privileged thread may raise its priority again
}
