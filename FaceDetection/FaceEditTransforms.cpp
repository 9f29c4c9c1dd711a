// Face transforms through a photo's edits.
#include "FaceDetection/FaceEditTransforms.h"

#include "platform/Graphics/KRGeometry.h"

#include <cmath>
#include <utility>

namespace {

constexpr double kRadiansPerDegree = M_PI / 180.0;

CGRect cropOrWhole(CGRect crop) { return crop.size.width == 0 ? CGRectMake(0.5, 0.5, 1, 1) : crop; }

// Quarter turns of an angle, rounded half away from zero.
long quarterTurns(double degrees) { return std::lround(degrees / 90.0); }

CGAffineTransform rotation(double degrees) { return CGAffineTransformMakeRotation(CGFloat(degrees * kRadiansPerDegree)); }

CGAffineTransform then(CGAffineTransform a, CGAffineTransform b) { return CGAffineTransformConcat(a, b); }

// The edit-list transforms share their shape: the crop's centre to the
// origin, scaled by the target over the crop (times the straighten's
// cosine), turned, then moved to the target's centre.
CGAffineTransform cropTurnAndCentre(CGRect crop, CGSize target, double straighten, double turn, CGRect rect)
{
    const double k = std::cos(straighten * kRadiansPerDegree);
    CGAffineTransform t = CGAffineTransformMakeTranslation(-crop.origin.x, -crop.origin.y);
    t = then(t, CGAffineTransformMakeScale(CGFloat(target.width / crop.size.width * k),
                                           CGFloat(target.height / crop.size.height * k)));
    t = then(t, rotation(turn));
    return then(t, CGAffineTransformMakeTranslation(rect.origin.x + rect.size.width * 0.5f,
                                                    rect.origin.y + rect.size.height * 0.5f));
}

bool near(double angle, double multiple) { return std::fabs(std::fabs(angle) - multiple) <= 1.1920928955078125e-7; }

} // namespace

CGAffineTransform KRRotateTransformInFrame(CGAffineTransform m, double degrees, CGFloat width, CGFloat height)
{
    const bool quarter = near(degrees, 90) || near(degrees, 270), half = near(degrees, 180);
    if (!quarter && !half)
        return m;
    m = then(m, CGAffineTransformMakeTranslation(-width / 2, -height / 2));
    m = then(m, rotation(degrees));
    return then(m, quarter ? CGAffineTransformMakeTranslation(height / 2, width / 2)
                           : CGAffineTransformMakeTranslation(width / 2, height / 2));
}

CGAffineTransform KRFrameRotationTransform(double degrees, CGFloat width, CGFloat height)
{
    return KRRotateTransformInFrame(CGAffineTransformIdentity, degrees, width, height);
}

CGAffineTransform EditListDisplayTransform(const FaceEditGeometry &photo, CGRect imageRect, float, float, bool flipped)
{
    CGRect crop = cropOrWhole(photo.crop);
    if (!flipped)
        crop = KRFlipRectOriginY(crop, 1.0f);
    double turn = photo.rotation, straighten = photo.straighten;
    const long q = turn >= 0 ? long(std::floor(turn / 90 + 0.5)) : long(std::ceil(turn / 90 - 0.5));
    const CGSize size = q % 2 ? CGSizeMake(imageRect.size.height, imageRect.size.width) : imageRect.size;
    if (!flipped)
        turn = -turn, straighten = -straighten;
    return cropTurnAndCentre(crop, size, straighten, turn - straighten, imageRect);
}

CGAffineTransform FaceEditListTransform(const FaceEditGeometry &photo, CGRect rect)
{
    const CGRect crop = KRFlipRectOriginY(cropOrWhole(photo.crop), 1.0f);
    const CGSize size = quarterTurns(photo.rotation) % 2 ? CGSizeMake(rect.size.height, rect.size.width) : rect.size;
    return cropTurnAndCentre(crop, size, -double(photo.straighten), double(photo.straighten) - photo.rotation, rect);
}

CGAffineTransform FaceScannedFileTransform(const FaceEditGeometry &photo, CGRect rect, float width, float height)
{
    const double r = photo.imageRotation;
    const long q = quarterTurns(r);
    const CGRect c = cropOrWhole(photo.crop);
    const CGFloat left = c.origin.x - c.size.width / 2, right = c.origin.x + c.size.width / 2;
    const CGFloat low = 1 - (c.origin.y + c.size.height / 2), high = 1 - (c.origin.y - c.size.height / 2);
    const CGPoint corners[4] = {{left, low}, {left, high}, {right, high}, {right, low}};
    const CGAffineTransform m = KRRotateTransformInFrame(CGAffineTransformMakeScale(width, height), r, width, height);
    const bool turned = std::fabs(photo.rotation) > 1 || photo.imageLandscape != (width > height);
    const long k = turned ? 4 - q : 4;
    CGPoint source[3], destination[3] = {{rect.origin.x, rect.origin.y + rect.size.height}, rect.origin,
                                         {rect.origin.x + rect.size.width, rect.origin.y}};
    for (long i = 0; i < 3; ++i)
        source[i] = CGPointApplyAffineTransform(corners[(((k + i) % 4) + 4) % 4], m);
    const CGAffineTransform g = FaceAffineTransformFromPoints(source, destination);
    CGAffineTransform turn = KRFrameRotationTransform(r, width, height);
    if (std::fabs(photo.straighten) > 0.5f) {
        const CGPoint centre = CGPointApplyAffineTransform(CGPointMake(width * c.origin.x, (1 - c.origin.y) * height), turn);
        turn = KRRotateTransformAboutPoint(turn, photo.straighten, centre);
    }
    return then(turn, g);
}

CGAffineTransform FaceAffineTransformFromPoints(const CGPoint source[3], const CGPoint destination[3])
{
    // Rows (x, y, 1) of the source points; two right-hand sides, the destinations' x and y.
    double a[3][3], b[3][2];
    for (int i = 0; i < 3; ++i) {
        a[i][0] = source[i].x, a[i][1] = source[i].y, a[i][2] = 1;
        b[i][0] = destination[i].x, b[i][1] = destination[i].y;
    }
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 3; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col]))
                pivot = row;
        if (std::fabs(a[pivot][col]) < 1e-12)
            return CGAffineTransformIdentity;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (int row = col + 1; row < 3; ++row) {
            const double f = a[row][col] / a[col][col];
            for (int j = col; j < 3; ++j)
                a[row][j] -= f * a[col][j];
            b[row][0] -= f * b[col][0], b[row][1] -= f * b[col][1];
        }
    }
    double x[3][2];
    for (int row = 2; row >= 0; --row)
        for (int rhs = 0; rhs < 2; ++rhs) {
            double v = b[row][rhs];
            for (int j = row + 1; j < 3; ++j)
                v -= a[row][j] * x[j][rhs];
            x[row][rhs] = v / a[row][row];
        }
    // x' = a x + c y + tx, y' = b x + d y + ty.
    return CGAffineTransformMake(CGFloat(x[0][0]), CGFloat(x[0][1]), CGFloat(x[1][0]), CGFloat(x[1][1]),
                                 CGFloat(x[2][0]), CGFloat(x[2][1]));
}
