// The geometry helpers' edge cases, as tables.
#include "platform/Graphics/KRGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <functional>
#include <string>

namespace {

NSRect R(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return NSMakeRect(x, y, w, h); }

void expectRect(NSRect got, NSRect want, double tol, const std::string& what) {
    EXPECT_NEAR(got.origin.x, want.origin.x, tol) << what;
    EXPECT_NEAR(got.origin.y, want.origin.y, tol) << what;
    EXPECT_NEAR(got.size.width, want.size.width, tol) << what;
    EXPECT_NEAR(got.size.height, want.size.height, tol) << what;
}

void expectTransform(CGAffineTransform t, std::array<double, 6> want, double tol, const std::string& what) {
    double got[6] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " member " << i;
}

} // namespace

TEST(KRGeometryTest, RectFunctionsCaseTable) {
    struct Case {
        const char* name;
        std::function<NSRect()> call;
        NSRect want;
        double tol;
    } cases[] = {
        {"floor", [] { return KRFloorRect(R(1.5f, -1.5f, 2.7f, 3.0f)); }, R(1, -2, 2, 3), 0},
        {"floor CG", [] { return KRFloorCGRect(R(1.5f, -1.5f, 2.7f, 3.0f)); }, R(1, -2, 2, 3), 0},
        {"round halves away from zero", [] { return KRRoundRect(R(2.5f, -2.5f, 0.4f, 1.5f)); }, R(3, -3, 0, 2), 0},
        {"ceil", [] { return KRCeilRect(R(0.1f, -0.9f, 2.0f, 2.01f)); }, R(1, 0, 2, 3), 0},
        {"clamp unit rect snaps both bands",
         [] { return KRClampUnitRect(R(-0.00005f, 0.2f, 1.00003f, 0.5f)); }, R(0, 0.2f, 0.9999f, 0.5f), 1e-7},
        {"clamp leaves x = -0.0002", [] { return KRClampUnitRect(R(-0.0002f, 0.2f, 0.5f, 0.5f)); },
         R(-0.0002f, 0.2f, 0.5f, 0.5f), 0},
        {"clamp leaves a right edge at 1.0001", [] { return KRClampUnitRect(R(0, 0, 1.0001f, 0.5f)); },
         R(0, 0, 1.0001f, 0.5f), 0},
        {"clamp CG rect", [] { return KRClampUnitCGRect(R(-0.00005f, 0.2f, 1.00003f, 0.5f)); },
         R(0, 0.2f, 0.9999f, 0.5f), 1e-7},
        {"fit ratio 1 in 200 x 100", [] { return KRFitAspectRatioInRect(R(0, 0, 200, 100), 1.0f); },
         R(50, 0, 100, 100), 0},
        {"fit its own ratio", [] { return KRFitAspectRatioInRect(R(0, 0, 200, 100), 2.0f); }, R(0, 0, 200, 100), 0},
        {"fit a negative ratio", [] { return KRFitAspectRatioInRect(R(0, 0, 200, 100), -1.0f); },
         R(0, 0, 200, 100), 0},
        {"fit a portrait ratio", [] { return KRFitAspectRatioInRect(R(10, 10, 100, 100), 0.5f); },
         R(35, 10, 50, 100), 0},
        {"scale down: bounds larger both ways", [] { return KRScaleRectDownToFitRect(R(1, 2, 10, 20), R(0, 0, 30, 30)); },
         R(1, 2, 10, 20), 0},
        {"scale down: bounds equal in one dimension",
         [] { return KRScaleRectDownToFitRect(R(0, 0, 10, 20), R(0, 0, 10, 40)); }, R(0, 0, 10, 20), 0},
        {"scale down shrinks", [] { return KRScaleRectDownToFitRect(R(0, 0, 40, 20), R(0, 0, 10, 40)); },
         R(0, 0, 10, 5), 0},
        {"scale to fit enlarges", [] { return KRScaleRectToFitRect(R(0, 0, 10, 20), R(0, 0, 20, 80)); },
         R(0, 0, 20, 40), 0},
        {"scale to fit, empty bounds", [] { return KRScaleRectToFitRect(R(0, 0, 10, 20), R(0, 0, 0, 80)); },
         R(0, 0, 10, 20), 0},
        {"scale to fill", [] { return KRScaleRectToFillRect(R(0, 0, 10, 20), R(0, 0, 20, 20)); }, R(0, 0, 20, 40), 0},
        {"rotated bounds at 90", [] { return KRRotatedRectBounds(R(0, 0, 10, 20), 90); }, R(-5, 5, 21, 11), 1e-4},
        {"rotated bounds at 0", [] { return KRRotatedRectBounds(R(1, 2, 3, 4), 0); }, R(1, 2, 3, 4), 0},
        {"rotated rect for a quarter turn", [] { return KRRotatedRectForAngle(R(1, 2, 3, 4), -90); }, R(2, 1, 4, 3), 0},
        {"centre in rect ignores own origin", [] { return KRCenterRectInRect(R(99, 99, 10, 4), R(0, 0, 20, 20)); },
         R(5, 8, 10, 4), 0},
        {"centred on point", [] { return KRRectCenteredOnPoint(R(7, 7, 4, 2), NSMakePoint(10, 10)); },
         R(8, 9, 4, 2), 0},
        {"CG centre on point keeps a negative size",
         [] { return KRCenterCGRectOnPoint(R(0, 0, -4, 2), CGPointMake(10, 10)); }, R(8, 9, -4, 2), 0},
        {"CG centre in rect", [] { return KRCenterCGRectInCGRect(R(0, 0, 4, 2), R(0, 0, 10, 10)); }, R(3, 4, 4, 2), 0},
        {"map unit rect", [] { return KRMapUnitRectToRect(R(0.25f, 0.5f, 0.5f, 0.25f), R(10, 20, 200, 100)); },
         R(60, 70, 100, 25), 0},
        {"flip unit rect", [] { return KRFlipUnitRect(R(0.1f, 0.2f, 0.3f, 0.4f)); }, R(0.1f, 0.4f, 0.3f, 0.4f), 1e-6},
        {"flip unit CG rect", [] { return KRFlipUnitCGRect(R(0.1f, 0.2f, 0.3f, 0.4f)); }, R(0.1f, 0.4f, 0.3f, 0.4f),
         1e-6},
        {"flip origin does not subtract the height", [] { return KRFlipRectOriginY(R(1, 10, 5, 5), 100); },
         R(1, 90, 5, 5), 0},
        {"flip in rect", [] { return KRFlipRectInRect(R(1, 10, 5, 5), R(0, 20, 50, 100)); }, R(1, 105, 5, 5), 0},
        {"inset by edges", [] { return KRInsetRectByEdges(R(0, 0, 100, 50), 1, 2, 3, 4); }, R(1, 2, 96, 44), 0},
        {"at zero origin", [] { return KRRectAtZeroOrigin(R(5, 6, 7, 8)); }, R(0, 0, 7, 8), 0},
        {"scale rect", [] { return KRScaleRect(R(1, 2, 3, 4), 2, 3); }, R(2, 6, 6, 12), 0},
        {"QuickDraw to rect", [] { return KRRectFromQDRect(KRQuickDrawRect{20, 10, 25, 15}); }, R(10, 20, 5, 5), 0},
    };
    for (const Case& c : cases) expectRect(c.call(), c.want, c.tol, c.name);
}

TEST(KRGeometryTest, PredicatesCaseTable) {
    struct Case {
        const char* name;
        bool got, want;
    } cases[] = {
        {"-90 is a quarter turn", KRAngleIsQuarterTurn(-90), true},
        {"270 is a quarter turn", KRAngleIsQuarterTurn(270), true},
        {"450 is not", KRAngleIsQuarterTurn(450), false},
        {"-180 is a half turn", KRAngleIsHalfTurn(-180), true},
        {"minus 90 is false for 90", KRAngleIsMinus90(90), false},
        {"minus 90 for -90", KRAngleIsMinus90(-90), true},
        {"plus 270 is false for -270", KRAngleIsPlus270(-270), false},
        {"plus 270 for 270", KRAngleIsPlus270(270), true},
        {"NaN is no quarter turn", KRAngleIsQuarterTurn(NAN), false},
        {"portrait", KRRectIsPortrait(R(0, 0, 2, 3)), true},
        {"square is not portrait", KRSizeIsPortrait(NSMakeSize(2, 2)), false},
        {"square", KRRectIsSquare(R(0, 0, 2, 2)), true},
        {"exceeds ignores origins", KRSizeExceedsSize(R(100, 100, 2, 5), R(0, 0, 3, 4)), true},
        {"inside with shared edges", KRRectIsInsideRect(R(0, 0, 10, 10), R(0, 0, 10, 10)), true},
        {"not inside", KRRectIsInsideRect(R(1, 0, 10, 10), R(0, 0, 10, 10)), false},
        {"tolerance admits 0.00005 overhang",
         KRRectContainsRectWithTolerance(R(0, 0, 1, 1), R(-0.00005f, 0, 0.9f, 1)), true},
        {"tolerance refuses 0.001 overhang", KRRectContainsRectWithTolerance(R(0, 0, 1, 1), R(0.2f, 0, 0.801f, 1)),
         false},
        {"tolerance refuses a larger inner", KRRectContainsRectWithTolerance(R(0, 0, 1, 1), R(0, 0, 1.00001f, 1)),
         false},
        {"NaN size is not portrait", KRRectIsPortrait(R(0, 0, 1, NAN)), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(KRGeometryTest, SizesTransformsAndQuickDraw) {
    struct SizeCase {
        const char* name;
        NSSize got, want;
        double tol;
    } sizes[] = {
        {"90", KRRotatedSizeBounds(NSMakeSize(4, 2), 90), NSMakeSize(2, 4), 0},
        {"180", KRRotatedSizeBounds(NSMakeSize(4, 2), 180), NSMakeSize(4, 2), 0},
        {"45", KRRotatedSizeBounds(NSMakeSize(4, 2), 45), NSMakeSize(1.41421f, 4.24264f), 1e-4},
        {"CG 45", KRRotatedCGSizeBounds(CGSizeMake(4, 2), 45), CGSizeMake(1.41421f, 4.24264f), 1e-4},
        {"CG -90", KRRotatedCGSizeBounds(CGSizeMake(4, 2), -90), CGSizeMake(2, 4), 0},
        {"floor size", KRFloorSize(NSMakeSize(2.9f, -0.1f)), NSMakeSize(2, -1), 0},
        {"ceil size", KRCeilSize(NSMakeSize(2.1f, 3)), NSMakeSize(3, 3), 0},
    };
    for (const SizeCase& c : sizes) {
        EXPECT_NEAR(c.got.width, c.want.width, c.tol) << c.name;
        EXPECT_NEAR(c.got.height, c.want.height, c.tol) << c.name;
    }
    expectTransform(KRUnitSquareRotationTransform(90), {0, 1, -1, 0, 1, 0}, 0, "unit square 90");
    expectTransform(KRUnitSquareRotationTransform(180), {-1, 0, 0, -1, 1, 1}, 0, "unit square 180");
    expectTransform(KRUnitSquareRotationTransform(-90), {0, -1, 1, 0, 0, 1}, 0, "unit square -90");
    expectTransform(KROrientationTransform(45, 40, 30), {1, 0, 0, 1, 0, 0}, 0, "45 is the identity");

    CGAffineTransform o = KROrientationTransform(90, 40, 30);
    CGPoint corner = CGPointApplyAffineTransform(CGPointMake(40, 30), o);
    CGPoint origin = CGPointApplyAffineTransform(CGPointMake(0, 0), o);
    EXPECT_NEAR(corner.x, 0, 1e-4);
    EXPECT_NEAR(corner.y, 40, 1e-4);
    EXPECT_NEAR(origin.x, 30, 1e-4);
    EXPECT_NEAR(origin.y, 0, 1e-4);
    // -90 turns the other way but lands in the same quadrant.
    CGAffineTransform back = KROrientationTransform(-90, 40, 30);
    CGPoint p = CGPointApplyAffineTransform(CGPointMake(0, 0), back);
    EXPECT_NEAR(p.x, 0, 1e-4);
    EXPECT_NEAR(p.y, 40, 1e-4);
    // The transform passed in is applied first.
    CGAffineTransform m = KRConcatOrientationTransform(CGAffineTransformMakeScale(2, 2), 180, 40, 30);
    p = CGPointApplyAffineTransform(CGPointMake(10, 5), m);  // (20, 10) turned in 40 x 30
    EXPECT_NEAR(p.x, 20, 1e-4);
    EXPECT_NEAR(p.y, 20, 1e-4);
    // Rotation about a point keeps the point.
    CGAffineTransform about = KRRotateTransformAboutPoint(CGAffineTransformIdentity, 90, CGPointMake(5, 5));
    p = CGPointApplyAffineTransform(CGPointMake(5, 5), about);
    EXPECT_NEAR(p.x, 5, 1e-4);
    EXPECT_NEAR(p.y, 5, 1e-4);
    p = CGPointApplyAffineTransform(CGPointMake(6, 5), about);
    EXPECT_NEAR(p.x, 5, 1e-4);
    EXPECT_NEAR(p.y, 6, 1e-4);

    struct QDCase {
        NSRect in;
        KRQuickDrawRect want;
    } qd[] = {
        {R(10.9f, 20.9f, 5.5f, 5.5f), {20, 10, 25, 15}},
        {R(-1.5f, 0, 3, 1), {0, -1, 1, 2}},
        {R(40000, 0, 1, 1), {0, int16_t(40000 - 65536), 1, int16_t(40001 - 65536)}},  // low 16 bits
        {R(NAN, 0, 1, 1), {0, 0, 1, 0}},
    };
    for (const QDCase& c : qd) {
        KRQuickDrawRect got = KRQDRectFromRect(c.in);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.bottom, c.want.bottom);
        EXPECT_EQ(got.right, c.want.right);
    }
}

TEST(KRGeometryTest, RoundedRectPathAndSharedShadow) {
    CGMutablePathRef p = KRCreateRoundedRectPath(CGRectMake(0, 0, 100, 50), 10);
    EXPECT_FALSE(CGPathContainsPoint(p, nullptr, CGPointMake(1, 1), false));
    EXPECT_TRUE(CGPathContainsPoint(p, nullptr, CGPointMake(50, 25), false));
    EXPECT_TRUE(CGPathContainsPoint(p, nullptr, CGPointMake(50, 1), false));
    CGPathRelease(p);

    // The shared shadow falls below a white square and leaves its state saved.
    std::vector<uint8_t> px(40 * 40 * 4, 0);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(px.data(), 40, 40, 8, 160, rgb,
                                             kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    KRApplySharedShadow(ctx);
    EXPECT_EQ(KRContextGetGStateDepth(ctx), 1);
    CGContextSetRGBFillColor(ctx, 1, 1, 1, 1);
    CGContextFillRect(ctx, CGRectMake(10, 10, 20, 20));  // rows 10..29
    CGContextRestoreGState(ctx);
    auto alphaAt = [&](int x, int y) { return px[(y * 40 + x) * 4 + 3]; };
    EXPECT_GT(alphaAt(20, 30), 40);  // just below the square
    EXPECT_LT(alphaAt(20, 9), alphaAt(20, 30));  // less above it
    EXPECT_EQ(KRContextGetGStateDepth(ctx), 0);
    KRApplySharedShadow(nullptr);  // nothing happens
    CGContextRelease(ctx);
    CGColorSpaceRelease(rgb);
}
