// Face geometry: a face's rectangle in a target rectangle, the transform into
// it, padded, important-faces and Ken Burns rectangles, corner point arrays,
// and face boxes drawn into a bitmap context (colours read from its pixels).
#include "FaceTestSupport.h"

#include "FaceDetection/FaceEditTransforms.h"
#include "FaceDetection/FaceRecognitionInfo.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <vector>

using namespace face_test;

namespace {

struct GeoFace {
    int32_t index;
    CGRect box;  // original unit space, origin bottom-left
    uint32_t faceKey = 0;
    bool userDrawn = false;
    bool ignored = false;
};

void expectRect(CGRect got, CGRect want)
{
    EXPECT_NEAR(got.origin.x, want.origin.x, 1e-5);
    EXPECT_NEAR(got.origin.y, want.origin.y, 1e-5);
    EXPECT_NEAR(got.size.width, want.size.width, 1e-5);
    EXPECT_NEAR(got.size.height, want.size.height, 1e-5);
}

// A 200 x 200 RGBA bitmap context (y up), cleared.
class Canvas {
public:
    Canvas() : mBytes(200 * 200 * 4, 0)
    {
        CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
        mContext = CGBitmapContextCreate(mBytes.data(), 200, 200, 8, 800, srgb,
                                         kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
        CGColorSpaceRelease(srgb);
    }
    ~Canvas() { CGContextRelease(mContext); }
    CGContextRef context() const { return mContext; }
    // The most opaque pixel around (x, y) in the context's coordinates (y up): r, g, b, a.
    std::array<int, 4> around(int x, int y) const
    {
        std::array<int, 4> best{0, 0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int row = 199 - (y + dy), column = x + dx;
                const uint8_t *p = &mBytes[(size_t(row) * 200 + size_t(column)) * 4];
                if (p[3] > best[3])
                    best = {p[0], p[1], p[2], p[3]};
            }
        return best;
    }
    bool blank() const
    {
        return std::all_of(mBytes.begin(), mBytes.end(), [](uint8_t b) { return b == 0; });
    }
    // The first transparent column of row y (y up) from column 52 on: where a label box ends.
    int labelEnd(int y) const
    {
        for (int x = 52; x < 200; ++x)
            if (!mBytes[(size_t(199 - y) * 200 + size_t(x)) * 4 + 3])
                return x;
        return 200;
    }

private:
    std::vector<uint8_t> mBytes;
    CGContextRef mContext = nullptr;
};

// Colours by their dominant channels (anti-aliased edges mix with what lies below).
bool isWhite(std::array<int, 4> c) { return c[3] > 0 && c[0] == c[1] && c[1] == c[2] && c[0] > 0; }
bool isGreen(std::array<int, 4> c) { return c[3] > 0 && c[1] > c[0] + 50 && c[1] > c[2] + 50; }
bool isRed(std::array<int, 4> c) { return c[3] > 0 && c[0] > c[1] + 50 && c[0] > c[2] + 50; }
bool isYellow(std::array<int, 4> c) { return c[3] > 0 && c[0] > c[2] + 50 && c[1] > c[2] + 50 && std::abs(c[0] - c[1]) < 30; }

class FaceGeometryTest : public OpenedStoreTest {
protected:
    void store(uint32_t photo, const std::vector<GeoFace> &faces)
    {
        auto list = NSMutableArray::array();
        for (const auto &s : faces) {
            auto f = makeRef<FaceRecognitionInfo>();
            f->m_faceIndex = uint32_t(s.index);
            f->m_faceKey = s.faceKey;
            f->m_detectionImageWidth = 640, f->m_detectionImageHeight = 480;
            const CGFloat x = s.box.origin.x, y = s.box.origin.y, w = s.box.size.width, h = s.box.size.height;
            if (s.userDrawn) {
                f->m_userRect = s.box;
            } else {
                setFaceBox(*f, s.box);
                f->m_faceData = NSData::dataWithBytes("recognition", 11);
            }
            f->m_isIgnored = s.ignored;
            // Eye centres on the line 0.8 up the face, mouth corners 0.2 up.
            auto at = [&](CGFloat u, CGFloat v) { return CGPointMake(x + u * w, y + v * h); };
            f->m_faceFeatureLocations[0] = at(0.3f, 0.8f), f->m_faceFeatureLocations[1] = at(0.7f, 0.8f);
            f->m_faceFeatureLocations[7] = at(0.3f, 0.2f), f->m_faceFeatureLocations[8] = at(0.7f, 0.2f);
            list->addObject(f);
        }
        storeFaceRecords(*mStore, photo, list);
        for (const auto &item : *list) {
            auto f = kr_cast<FaceRecognitionInfo>(item);
            mStore->saveFeaturesForImage(photo, int32_t(f->m_faceIndex), 11, f->m_faceFeatureLocations,
                                         f->m_faceFeatureConfidences);
        }
    }
};

} // namespace

TEST_F(FaceGeometryTest, FaceRectangleInATargetRectangle)
{
    store(1, {{0, CGRectMake(0.1, 0.2, 0.3, 0.4)}, {4, CGRectMake(0.5, 0.5, 0.25, 0.25), 0, true}});
    expectRect(mStore->rectForFace(0, 1, CGRectMake(0, 0, 1, 1), nullptr), CGRectMake(0.1, 0.2, 0.3, 0.4));
    expectRect(mStore->rectForFace(0, 1, CGRectMake(0, 0, 640, 480), nullptr), CGRectMake(64, 96, 192, 192));
    expectRect(mStore->rectForFace(4, 1, CGRectMake(10, 20, 100, 100), nullptr), CGRectMake(60, 70, 25, 25));
    expectRect(mStore->rectForFace(1, 1, CGRectMake(0, 0, 1, 1), nullptr), CGRectZero);  // no such face
    expectRect(mStore->rectForFace(0, 9, CGRectMake(0, 0, 1, 1), nullptr), CGRectZero);  // no such photo
    // A given list of the photo's faces is where the face is looked for.
    auto onlyFour = NSMutableArray::array();
    const Ref<NSMutableArray> cached = mStore->detectedFaceCache()->detectedFacesForPhotoKey(1);
    for (const auto &item : *cached)
        if (kr_cast<DetectedFace>(item)->face_index == 4) onlyFour->addObject(item);
    ASSERT_EQ(onlyFour->count(), 1u);
    expectRect(mStore->rectForFace(4, 1, CGRectMake(10, 20, 100, 100), onlyFour), CGRectMake(60, 70, 25, 25));
    expectRect(mStore->rectForFace(0, 1, CGRectMake(0, 0, 1, 1), onlyFour), CGRectZero);
    expectRect(mStore->rectForFace(4, 9, CGRectMake(0, 0, 1, 1), onlyFour), CGRectZero);  // no such photo
    // An edited photo: its transform carries the face first; flipped turns y downward.
    mLibrary.mTransforms[1] = CGAffineTransformMake(2, 0, 0, 2, -0.5, -0.5);
    expectRect(mStore->rectForFace(0, 1, CGRectMake(0, 0, 1, 1), nullptr), CGRectMake(-0.3, -0.1, 0.6, 0.8));
    const CGPoint p = CGPointApplyAffineTransform(CGPointMake(0.5, 0.5),
                                                  mStore->getTransformFor2(1, CGRectMake(0, 0, 10, 10), true, nullptr));
    EXPECT_NEAR(p.x, 5, 1e-5);
    EXPECT_NEAR(p.y, 5, 1e-5);
    const CGPoint q = CGPointApplyAffineTransform(CGPointMake(0.5, 0.75),
                                                  mStore->getTransformFor2(1, CGRectMake(0, 0, 10, 10), true, nullptr));
    EXPECT_NEAR(q.y, 0, 1e-5);  // 2 x 0.75 - 0.5 = 1, flipped to 0
    const CGAffineTransform base = CGAffineTransformMakeTranslation(0.1, 0);
    const CGPoint r = CGPointApplyAffineTransform(CGPointMake(0.5, 0.5),
                                                  mStore->getTransformFor2(1, CGRectMake(5, 0, 10, 10), true, &base));
    EXPECT_NEAR(r.x, 11, 1e-5);  // the base instead of the photo's transform, unflipped
    EXPECT_NEAR(r.y, 5, 1e-5);
}

TEST_F(FaceGeometryTest, PaddedRectangleIsCutAtTheEdgesNotShifted)
{
    store(1, {{0, CGRectMake(0.05, 0.4, 0.2, 0.2)}, {1, CGRectMake(0.8, 0.7, 0.2, 0.1)}});
    expectRect(mStore->paddedPercentageRectForFace(0, 1, nullptr), CGRectMake(0, 0.28, 0.44, 0.44));
    // x 0.8 - 0.12 = 0.68, width 0.44 cut to 0.32; y 0.7 - 0.06 = 0.64, height 0.22.
    expectRect(mStore->paddedPercentageRectForFace(1, 1, nullptr), CGRectMake(0.68, 0.64, 0.32, 0.22));
    expectRect(mStore->paddedPercentageRectForFace(3, 1, nullptr), CGRectMake(0, 0, 0, 0));
}

// Faces wider than 0.05 count; their whole extent on both axes is spanned.
TEST_F(FaceGeometryTest, ImportantFacesAndTheKenBurnsRectangle)
{
    const CGRect none = mStore->percentageRectOfImportantFaces(3);
    EXPECT_EQ(none.origin.x, FLT_MAX);
    EXPECT_EQ(none.origin.y, FLT_MAX);
    EXPECT_EQ(none.size.width, 0);
    EXPECT_EQ(none.size.height, 0);
    EXPECT_EQ(mStore->kenBurnsSafePercentageRect(3).origin.x, FLT_MAX);  // unchanged

    store(1, {{0, CGRectMake(0.3, 0.4, 0.2, 0.3)}, {1, CGRectMake(0.9, 0.1, 0.04, 0.04), 0, false, true}});
    expectRect(mStore->percentageRectOfImportantFaces(1), CGRectMake(0.3, 0.4, 0.2, 0.3));  // the 0.04 face is skipped
    // One face not ignored: the pad is 0.5 of the size (0.1 and 0.15).
    expectRect(mStore->kenBurnsSafePercentageRect(1), CGRectMake(0.2, 0.25, 0.4, 0.6));

    store(2, {{0, CGRectMake(0.05, 0.2, 0.2, 0.2)}, {1, CGRectMake(0.6, 0.5, 0.06, 0.06)}});
    expectRect(mStore->percentageRectOfImportantFaces(2), CGRectMake(0.05, 0.2, 0.61, 0.36));
    // Two faces: the pad is 0.2 of the size: 0.122 and 0.072; x 0.05 - 0.122 is raised to 0.
    expectRect(mStore->kenBurnsSafePercentageRect(2), CGRectMake(0, 0.128, 0.854, 0.504));
    // One face again when the other is ignored: the span 0.85 x 0.36 gets pads
    // of 0.425 and 0.18; the width passing 1 is cut to 1.
    store(2, {{0, CGRectMake(0.05, 0.2, 0.2, 0.2)}, {1, CGRectMake(0.6, 0.5, 0.3, 0.06), 0, false, true}});
    expectRect(mStore->kenBurnsSafePercentageRect(2), CGRectMake(0, 0.02, 1, 0.72));
}

TEST_F(FaceGeometryTest, CornerPointArraysAreFlippedAndTurned)
{
    store(1, {{0, CGRectMake(0.2, 0.2, 0.4, 0.2)}});
    CGPoint points[6];
    for (CGPoint &p : points)
        p = CGPointMake(-1, -1);
    mStore->putFaceRectPointsForImage(1, 0, CGRectZero, points, 0);
    mStore->putFaceRectPointsForImage(1, 2, CGRectZero, points, 0);
    EXPECT_EQ(points[0], CGPointMake(-1, -1));  // face numbers count from 1
    mStore->putFaceRectPointsForImage(1, 1, CGRectZero, points, 0);
    const CGPoint want[] = {{0.2, 0.8}, {0.6, 0.8}, {0.6, 0.6}, {0.2, 0.6}, {0.32, 0.64}, {0.48, 0.64}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(points[i].x, want[i].x, 1e-5) << i;
        EXPECT_NEAR(points[i].y, want[i].y, 1e-5) << i;
    }
    mStore->putFaceRectPointsForImage(1, 1, CGRectZero, points, float(M_PI));
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(points[i].x, 1 - want[i].x, 1e-5) << i;
        EXPECT_NEAR(points[i].y, 1 - want[i].y, 1e-5) << i;
    }
}

// A face from (0.25, 0.25) to (0.75, 0.75) in a 200 x 200 rectangle: box
// edges at 50 and 150, eye centres at y 130, mouth corners at y 70.
TEST_F(FaceGeometryTest, FaceBoxesDrawnWithTopEdgeFeaturesAndLabel)
{
    store(1, {{2, CGRectMake(0.25, 0.25, 0.5, 0.5), 7}});
    {
        Canvas canvas;
        mStore->drawFaceDataForImage(1, CGRectMake(0, 0, 200, 200), canvas.context(), nullptr, 0, false);
        EXPECT_TRUE(isWhite(canvas.around(50, 100)));
        EXPECT_TRUE(isWhite(canvas.around(150, 100)));
        EXPECT_TRUE(isWhite(canvas.around(100, 50)));
        EXPECT_TRUE(isGreen(canvas.around(140, 150)));
        EXPECT_TRUE(isYellow(canvas.around(100, 130)));
        EXPECT_TRUE(isRed(canvas.around(100, 70)));
        EXPECT_EQ(canvas.around(100, 100)[3], 0);
        // The label's dark box above the top-left corner.
        const auto label = canvas.around(53, 162);
        EXPECT_GT(label[3], 100);
    }
    {
        Canvas canvas;  // highlighted: a red box
        mStore->drawFaceDataForImage(1, CGRectMake(0, 0, 200, 200), canvas.context(), nullptr, 7, false);
        EXPECT_TRUE(isRed(canvas.around(50, 100)));
        EXPECT_TRUE(isGreen(canvas.around(140, 150)));
    }
    {
        Canvas canvas;  // an empty face set draws nothing; a face set without the face neither
        mStore->drawFaceDataForImage(1, CGRectMake(0, 0, 200, 200), canvas.context(), NSIndexSet::indexSet(), 0, false);
        mStore->drawFaceDataForImage(1, CGRectMake(0, 0, 200, 200), canvas.context(), NSIndexSet::indexSetWithIndex(1),
                                     0, false);
        // Not whole inside the rectangle: not drawn.
        const CGAffineTransform zoom = CGAffineTransformMakeScale(2, 2);
        mStore->drawFaceDataForImage(1, CGRectMake(0, 0, 200, 200), canvas.context(), nullptr, 0, false, &zoom);
        EXPECT_TRUE(canvas.blank());
    }
    // A user-drawn face's label "[2]" is wider than a detected face's "2". A
    // user rectangle's top-left corner is its origin: the label sits at (50, 50).
    Canvas detected, drawn;
    mStore->drawFaceDataForImage(1, CGRectMake(0, 0, 200, 200), detected.context(), NSIndexSet::indexSetWithIndex(2), 0,
                                 false);
    store(1, {{2, CGRectMake(0.25, 0.25, 0.5, 0.5), 7, true}});
    mStore->drawFaceDataForImage(1, CGRectMake(0, 0, 200, 200), drawn.context(), nullptr, 0, false);
    EXPECT_GT(detected.labelEnd(157), 61);  // the text and 10 points
    EXPECT_GT(drawn.labelEnd(57), detected.labelEnd(157));
}

namespace {

CGPoint apply(CGAffineTransform t, CGFloat x, CGFloat y) { return CGPointApplyAffineTransform(CGPointMake(x, y), t); }

void expectPoint(CGPoint got, CGFloat x, CGFloat y)
{
    EXPECT_NEAR(got.x, x, 1e-3);
    EXPECT_NEAR(got.y, y, 1e-3);
}

// A library whose photos have edit geometry.
class EditedLibrary : public FakeFaceLibrary {
public:
    using FakeFaceLibrary::FakeFaceLibrary;
    bool photoEditGeometry(uint32_t key, FaceEditGeometry *geometry) override
    {
        auto it = mGeometry.find(key);
        if (it == mGeometry.end())
            return false;
        *geometry = it->second;
        return true;
    }
    std::map<uint32_t, FaceEditGeometry> mGeometry;
};

} // namespace

// Hand-computed mappings of the edit-list transforms.
TEST(FaceEditTransformsTest, DisplayAndEditListTransforms)
{
    const CGRect frame = CGRectMake(10, 20, 200, 100);
    FaceEditGeometry none;
    // No crop, no turn: the centre to the frame's centre, scaled by its size.
    expectPoint(apply(EditListDisplayTransform(none, frame, 0, 0, false), 0.5, 0.5), 110, 70);
    expectPoint(apply(EditListDisplayTransform(none, frame, 0, 0, false), 1, 1), 210, 120);
    expectPoint(apply(FaceEditListTransform(none, frame), 1, 1), 210, 120);
    // A crop of the right half (centre 0.75, 0.5): x 0.75 lands on the centre, x 1 on the right edge.
    FaceEditGeometry cropped;
    cropped.crop = CGRectMake(0.75, 0.5, 0.5, 1);
    expectPoint(apply(EditListDisplayTransform(cropped, frame, 0, 0, false), 0.75, 0.5), 110, 70);
    expectPoint(apply(EditListDisplayTransform(cropped, frame, 0, 0, false), 1, 0.5), 210, 70);
    // A quarter turn exchanges the scale factors: x 1 moves 100 (the height) from the centre.
    FaceEditGeometry turned;
    turned.rotation = 90;
    expectPoint(apply(EditListDisplayTransform(turned, frame, 0, 0, false), 1, 0.5), 110, 20);
    expectPoint(apply(EditListDisplayTransform(turned, frame, 0, 0, true), 1, 0.5), 110, 120);
    expectPoint(apply(FaceEditListTransform(turned, frame), 1, 0.5), 110, 20);
    // 45 degrees counts as one quarter turn, -45 as minus one (the factors exchanged both times).
    for (float angle : {45.0f, -45.0f}) {
        FaceEditGeometry g;
        g.rotation = angle;
        const CGPoint p = apply(EditListDisplayTransform(g, frame, 0, 0, false), 1, 0.5);
        EXPECT_NEAR(std::hypot(p.x - 110, p.y - 70), 50, 1e-3) << angle;  // half of the exchanged width 100
    }
}

// The scanned file's pixels (y down) into a target rectangle (y up).
TEST(FaceEditTransformsTest, ScannedFilePixelsIntoTheTarget)
{
    const CGRect target = CGRectMake(5, 10, 200, 150);
    FaceEditGeometry plain;
    plain.imageLandscape = true;
    CGAffineTransform t = FaceScannedFileTransform(plain, target, 400, 300);
    expectPoint(apply(t, 0, 0), 5, 160);      // top-left pixel to the target's top-left
    expectPoint(apply(t, 400, 300), 205, 10);
    expectPoint(apply(t, 200, 150), 105, 85);
    // A crop of the centre half: its top-left pixel (100, 75) to the target's top-left.
    FaceEditGeometry cropped = plain;
    cropped.crop = CGRectMake(0.5, 0.5, 0.5, 0.5);
    t = FaceScannedFileTransform(cropped, target, 400, 300);
    expectPoint(apply(t, 100, 75), 5, 160);
    expectPoint(apply(t, 300, 225), 205, 10);
    // Three points and their images give the transform back; collinear points give the identity.
    const CGPoint source[3] = {{1, 2}, {4, 0}, {0, 5}};
    const CGAffineTransform known = CGAffineTransformMake(2, 0.5f, -1, 3, 7, -4);
    CGPoint destination[3];
    for (int i = 0; i < 3; ++i)
        destination[i] = CGPointApplyAffineTransform(source[i], known);
    const CGAffineTransform solved = FaceAffineTransformFromPoints(source, destination);
    for (CGFloat v : {solved.a - 2, solved.b - 0.5f, solved.c + 1, solved.d - 3, solved.tx - 7, solved.ty + 4})
        EXPECT_NEAR(v, 0, 1e-4);
    const CGPoint line[3] = {{0, 0}, {1, 1}, {2, 2}};
    EXPECT_TRUE(CGAffineTransformIsIdentity(FaceAffineTransformFromPoints(line, destination)));
}

TEST(FaceEditTransformsTest, QuarterAndHalfTurnsOfAFrame)
{
    // A 4 x 2 frame; corners (0, 0) and (4, 2) worked by hand through
    // (-2, -1), the turn, and (1, 2) for quarter turns or (2, 1) for a half turn.
    const struct {
        double degrees;
        CGPoint origin, corner;
    } cases[] = {
        {90, {2, 0}, {0, 4}},           {-90, {0, 4}, {2, 0}},      {270, {0, 4}, {2, 0}},
        {-270, {2, 0}, {0, 4}},         {180, {4, 2}, {0, 0}},      {-180, {4, 2}, {0, 0}},
        {90 + 1e-8, {2, 0}, {0, 4}},    {90 + 1e-6, {0, 0}, {4, 2}},  // beyond the tolerance: unturned
        {45, {0, 0}, {4, 2}},           {0, {0, 0}, {4, 2}},        {360, {0, 0}, {4, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.degrees);
        const CGAffineTransform turn = KRFrameRotationTransform(c.degrees, 4, 2);
        expectPoint(apply(turn, 0, 0), c.origin.x, c.origin.y);
        expectPoint(apply(turn, 4, 2), c.corner.x, c.corner.y);
        // Following a transform: unit coordinates scaled to the frame, then turned.
        const CGAffineTransform after = KRRotateTransformInFrame(CGAffineTransformMakeScale(4, 2), c.degrees, 4, 2);
        expectPoint(apply(after, 1, 1), c.corner.x, c.corner.y);
    }
}

TEST_F(FaceGeometryTest, StoreTransformsReadThePhotosEditGeometry)
{
    EditedLibrary library(mFolder.path(), {1});
    FaceEditGeometry g;
    g.crop = CGRectMake(0.75, 0.5, 0.5, 1);
    library.mGeometry[1] = g;
    ::mkdir((mFolder / "edited").c_str(), 0700);
    auto store = openStore(library, mFolder / "edited");
    const CGRect frame = CGRectMake(0, 0, 100, 100);
    expectPoint(apply(store->getTransformFor(1, frame, 0, 0), 0.75, 0.5), 50, 50);
    expectPoint(apply(store->getGLTransformFor(1, frame, 200, 100), 100, 0), 0, 100);  // the crop's top-left pixel
    expectPoint(apply(store->getTransformFor(2, frame, 0, 0), 0.5, 0.5), 50, 50);   // no photo: unedited
    store->detachFromLibrary();
}

// Over the edited display every face is drawn, in red, unless it has no faces.
TEST_F(FaceGeometryTest, FaceBoxesOverTheEditedDisplayAreRed)
{
    Canvas empty;
    mStore->drawFaceDataForImage(3, CGRectMake(0, 0, 200, 200), empty.context(), 1.0f, 0);
    EXPECT_TRUE(empty.blank());
    store(1, {{0, CGRectMake(0.25, 0.25, 0.5, 0.5), 7}});
    Canvas canvas;
    mStore->drawFaceDataForImage(1, CGRectMake(0, 0, 200, 200), canvas.context(), 1.0f, 0);
    EXPECT_TRUE(isRed(canvas.around(50, 100)));
    EXPECT_TRUE(isRed(canvas.around(150, 100)));
}

namespace {

// A 200 x 200 software OpenGL context (Mesa's surfaceless EGL platform) with
// a projection of its pixels (y up); `ok` is false when none could be made.
class GLCanvas {
public:
    GLCanvas()
    {
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        mDisplay = getDisplay ? getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
        if (mDisplay == EGL_NO_DISPLAY || !eglInitialize(mDisplay, nullptr, nullptr))
            return;
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        if (!eglChooseConfig(mDisplay, attributes, &config, 1, &count) || count < 1)
            return;
        const EGLint size[] = {EGL_WIDTH, 200, EGL_HEIGHT, 200, EGL_NONE};
        mSurface = eglCreatePbufferSurface(mDisplay, config, size);
        eglBindAPI(EGL_OPENGL_API);
        mContext = eglCreateContext(mDisplay, config, EGL_NO_CONTEXT, nullptr);
        ok = mSurface != EGL_NO_SURFACE && mContext != EGL_NO_CONTEXT &&
             eglMakeCurrent(mDisplay, mSurface, mSurface, mContext);
        if (!ok)
            return;
        glViewport(0, 0, 200, 200);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 200, 0, 200, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    ~GLCanvas()
    {
        if (mDisplay == EGL_NO_DISPLAY)
            return;
        eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (mContext != EGL_NO_CONTEXT)
            eglDestroyContext(mDisplay, mContext);
        if (mSurface != EGL_NO_SURFACE)
            eglDestroySurface(mDisplay, mSurface);
        // The display is not terminated: that unloads Mesa's driver, whose
        // process-wide allocations would then be reported as leaks.
    }
    // The most opaque pixel around (x, y), y up: r, g, b, a.
    std::array<int, 4> around(int x, int y) const
    {
        std::array<int, 4> best{0, 0, 0, 0};
        uint8_t p[9][4];
        glReadPixels(x - 1, y - 1, 3, 3, GL_RGBA, GL_UNSIGNED_BYTE, p);
        for (const auto &q : p)
            if (q[3] > best[3])
                best = {q[0], q[1], q[2], q[3]};
        return best;
    }
    bool ok = false;

private:
    EGLDisplay mDisplay = EGL_NO_DISPLAY;
    EGLSurface mSurface = EGL_NO_SURFACE;
    EGLContext mContext = EGL_NO_CONTEXT;
};

} // namespace

// A face from (0.25, 0.25) to (0.75, 0.75) of a 640 x 480 detection image,
// unedited, into the 200 x 200 target: red box from 50 to 150, green top
// edge at 150, yellow eye line at 130; the model-view matrix is restored.
TEST_F(FaceGeometryTest, FaceBoxesInOpenGL)
{
    GLCanvas canvas;
    ASSERT_TRUE(canvas.ok) << "no software OpenGL context";
    store(1, {{0, CGRectMake(0.25, 0.25, 0.5, 0.5)}});
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    mStore->glDrawFaceDataForImage(1, CGRectMake(0, 0, 200, 200));
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_TRUE(std::equal(before, before + 16, after));
    EXPECT_TRUE(isRed(canvas.around(50, 100)));
    EXPECT_TRUE(isRed(canvas.around(150, 100)));
    EXPECT_TRUE(isRed(canvas.around(100, 50)));
    EXPECT_TRUE(isGreen(canvas.around(100, 150)));
    EXPECT_TRUE(isYellow(canvas.around(100, 130)));
    EXPECT_EQ(canvas.around(100, 100)[3], 0);
}

// Twice the intersection must exceed the area of the rectangle or of the face:
// half of both is no hit, a little more is.
TEST_F(FaceGeometryTest, HitTestNeedsMoreThanHalfAnOverlap)
{
    auto face = makeRef<FaceRecognitionInfo>();
    setFaceBox(*face, CGRectMake(0.25, 0.25, 0.5, 0.5));
    auto faces = NSArray::arrayWithObject(face);
    struct Case {
        CGRect rect;
        bool hit;
    } cases[] = {
        {CGRectMake(0.5, 0.25, 0.5, 0.5), false},   // half of both
        {CGRectMake(0.49, 0.25, 0.5, 0.5), true},   // a little more
        {CGRectMake(0.3, 0.3, 0.1, 0.1), true},     // all of the rectangle
        {CGRectMake(0, 0, 1, 1), true},             // all of the face
        {CGRectMake(0.8, 0.8, 0.2, 0.2), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rect.origin.x);
        EXPECT_EQ(bool(mStore->faceWithRect(c.rect, 1, faces)), c.hit);
    }
}
