// Skin fraction, region histograms and point turns of face outlines.
#include "FaceDetection/FaceRegionStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The skin colours in the (r', g') chromaticity plane.
constexpr FacePoint kSkinPolygon[] = {
    {0.242067f, 0.34568f},  {0.232231f, 0.31405f},  {0.29876f, 0.290496f}, {0.66473f, 0.175599f},
    {0.692467f, 0.175154f}, {0.750544f, 0.18273f},  {0.760347f, 0.209898f}, {0.697594f, 0.277026f},
    {0.389669f, 0.397521f}, {0.32686f, 0.354132f},  {0.259238f, 0.351468f},
};
constexpr int kSkinPolygonCount = int(sizeof kSkinPolygon / sizeof kSkinPolygon[0]);

// The inner region: each corner pulled 30 % toward the opposite one.
struct InnerRegion {
    FacePoint q[4];
    float minX, minY, maxX, maxY;

    explicit InnerRegion(const FacePoint c[4])
    {
        for (int i = 0; i < 4; ++i)
            q[i] = {0.7f * c[i].x + 0.3f * c[(i + 2) % 4].x, 0.7f * c[i].y + 0.3f * c[(i + 2) % 4].y};
        minX = std::min({q[0].x, q[1].x, q[2].x, q[3].x}), maxX = std::max({q[0].x, q[1].x, q[2].x, q[3].x});
        minY = std::min({q[0].y, q[1].y, q[2].y, q[3].y}), maxY = std::max({q[0].y, q[1].y, q[2].y, q[3].y});
    }
    // The sign of the point against every edge: +1 for rows from the top,
    // -1 for rows from the bottom (the same corner order counts as inside).
    bool contains(float x, float y, float sign) const
    {
        for (int k = 0; k < 4; ++k) {
            const FacePoint a = q[k], b = q[(k + 1) % 4];
            if (sign * ((b.y - a.y) * (x - a.x) + (a.x - b.x) * (y - a.y)) < 0)
                return false;
        }
        return true;
    }
};

// The first whole row or column at or after `v` (truncated) and not before 0.
int firstIndex(float v) { return std::max(0, int(v)); }

uint8_t saturationBin(int r, int g, int b)
{
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    return mx + mn == 0 ? 255 : uint8_t(float(mx - mn) * 255.0f / float(mx + mn));
}

} // namespace

int PointInPolygon(const FacePoint *v, int count, float x, float y, bool printing)
{
    int inside = 0;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const bool spans = (y >= v[i].y && v[j].y > y) || (y >= v[j].y && v[i].y > y);
        if (!spans)
            continue;
        if (printing)
            std::printf(" x = %f, y = %f, level with segment  j = %d, i = %d from %f to %f \n", double(x), double(y), j, i,
                        double(v[j].y), double(v[i].y));
        const float crossing = v[i].x + (v[j].x - v[i].x) * (y - v[i].y) / (v[j].y - v[i].y);
        if (crossing > x) {
            inside = !inside;
            if (printing)
                std::printf(" x = %f, y = %f, crossing segment  j = %d, i = %d \n", double(x), double(y), j, i);
        }
    }
    return inside;
}

void FaceQuadSkinFraction(const uint8_t *pixels, size_t rowBytes, size_t bytesPerPixel, const FacePoint corners[4],
                          int width, int height, bool printing, float *result)
{
    const InnerRegion region(corners);
    long total = 0, nonSkin = 0, neutral = 0;
    if (!std::isfinite(region.minX + region.maxX + region.minY + region.maxY)) {
        *result = 1.0f;  // no pixel can be counted
        return;
    }
    // The region's box, kept inside the buffer.
    const int endRow = std::min(height, int(std::ceil(region.maxY))), endColumn = std::min(width, int(std::ceil(region.maxX)));
    for (int row = firstIndex(region.minY); row < endRow && region.maxY > float(row); ++row) {
        for (int column = firstIndex(region.minX); column < endColumn && region.maxX > float(column); ++column) {
            const char *mark = "----";
            if (region.contains(float(column), float(row), 1)) {
                const uint8_t *p = pixels + size_t(row) * rowBytes + size_t(column) * bytesPerPixel;
                const int r = p[1], g = p[2], b = p[3], s = r + g + b;
                if (s < 60) {
                    mark = "-||-";
                } else if (g == 255 || b == 255) {
                    mark = "-^^-";
                } else {
                    const double reciprocal = 1.0 / (double(s) + 0.001);
                    const float rc = float(r) * float(reciprocal), gc = float(g) * float(reciprocal);
                    const bool isNeutral = std::fabs(rc - 0.333333333f) + std::fabs(gc - 0.333333333f) < 0.01f;
                    const bool skin = PointInPolygon(kSkinPolygon, kSkinPolygonCount, rc, gc, false) && !isNeutral;
                    ++total;
                    nonSkin += skin ? 0 : 1;
                    neutral += isNeutral ? 1 : 0;
                    mark = skin ? "-ss-" : isNeutral ? "-==-" : "-xx-";
                }
            }
            if (printing)
                std::fputs(mark, stdout);
        }
        if (printing)
            std::fputs("\n", stdout);
    }
    if (total == 0 || neutral / total > 0.99)
        *result = 1.0f;
    else
        *result = float(total - nonSkin) / float(total);
}

float FaceRegionMeasure(const uint8_t *pixels, float width, float height, float x3, float y3, float x2, float y2,
                        float x0, float y0, float x1, float y1)
{
    const FacePoint corners[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    const size_t rowBytes = ((size_t(std::max(0.0f, width)) * 4) + 15) & ~size_t(15);
    float score = 1.0f;
    FaceQuadSkinFraction(pixels, rowBytes, 4, corners, int(std::max(0.0f, width)), int(std::max(0.0f, height)), false,
                         &score);
    return score;
}

void FaceRegionHistograms(uint8_t *pixels, size_t rowBytes, size_t bytesPerPixel, int width, int height,
                          const FacePoint corners[4], bool printing, bool marking, double *redSum, double *greenSum,
                          double *pixelCount, uint32_t *luminosityHistogram, uint32_t *saturationHistogram)
{
    const InnerRegion region(corners);
    if (width <= 0 || height <= 0 || !std::isfinite(region.minX + region.maxX + region.minY + region.maxY))
        return;
    const float minX = region.minX * float(width), maxX = region.maxX * float(width);
    const float minY = region.minY * float(height), maxY = region.maxY * float(height);
    for (int y = firstIndex(minY); maxY > float(y) && y <= height; ++y) {
        if (y == 0)
            continue;  // buffer row `height` lies past the end
        uint8_t *line = pixels + size_t(height - y) * rowBytes;
        for (int x = firstIndex(minX); maxX > float(x) && x < width; ++x) {
            if (!region.contains(float(x) / float(width), float(y) / float(height), -1))
                continue;
            uint8_t *p = line + size_t(x) * bytesPerPixel;
            const int r = p[1], g = p[2], b = p[3], s = r + g + b;
            *pixelCount += 1;
            ++luminosityHistogram[std::min(255, int(float(s) * 0.33333334f + 0.5f))];
            ++saturationHistogram[saturationBin(r, g, b)];
            *redSum += double(r) / (double(s) + 0.0001);
            *greenSum += double(g) / (double(s) + 0.0001);
            if (marking)
                p[1] = 0, p[2] = 255, p[3] = 0;
        }
    }
    if (!printing)
        return;
    std::printf("\n\n %d \n ", 0);
    std::printf("Luminosity histo \n {  ");
    for (int i = 0; i < 256; ++i)
        std::printf("%d , ", int(luminosityHistogram[i]));
    std::printf(" } \nSaturation Histo \n{  ");
    for (int i = 0; i < 256; ++i)
        std::printf("%d , ", int(saturationHistogram[i]));
    std::printf(" } \n");
}

void RotateUnitPointsAboutCenter(CGPoint *points, int count, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < count; ++i) {
        const double x = double(points[i].x) - 0.5, y = double(points[i].y) - 0.5;
        points[i].x = CGFloat(double(c) * x + 0.5 - double(s) * y);
        points[i].y = CGFloat(double(s) * x + 0.5 + double(c) * y);
    }
}
