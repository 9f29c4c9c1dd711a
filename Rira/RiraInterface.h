// Public entry points of the raster kernel library: plain image records and
// parameter records in, integer status codes out (0 success, 7 memory,
// 22 an image or parameter record that the call cannot serve; nothing is
// written then).
#pragma once

#include "Rira/Grid.h"

#include <cstdint>

#ifndef KR_QUICKDRAW_RECT_DEFINED
#define KR_QUICKDRAW_RECT_DEFINED
// QuickDraw rectangle and point: 16-bit, top/left first. A copy of the ones in
// support/CarbonHelpers.h, kept on purpose: this library stands alone and
// includes nothing of the program, and the shared guard lets a file include
// both headers. Keep the two copies identical.
struct Rect {
    std::int16_t top, left, bottom, right;
};
struct Point {
    std::int16_t v, h;
};
#endif

struct CRiraImage {
    void* base = nullptr;
    std::int32_t rowBytes = 0;
    std::int32_t pixelBytes = 0;
    std::int32_t planeBytes = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t planes = 0;

    CRiraImage() = default;
    CRiraImage(void* b, std::int32_t rb, std::int32_t pb, std::int32_t plb, std::int32_t w, std::int32_t h,
               std::int32_t np)
        : base(b), rowBytes(rb), pixelBytes(pb), planeBytes(plb), width(w), height(h), planes(np)
    {
    }
    // Sub-image on a QuickDraw rectangle (nothing clipped or tested).
    CRiraImage(const CRiraImage& img, const Rect& r);
    // Plane p of an image.
    CRiraImage(const CRiraImage& img, int plane);
    CRiraImage(const CRiraImage&) = default;
    CRiraImage& operator=(const CRiraImage&) = default;

    bool Valid() const;
};

struct CRiraInwardBlurParms {
    std::int32_t insetLeft = 0;
    std::int32_t insetTop = 0;
    std::int32_t insetRight = 0;
    std::int32_t insetBottom = 0;
    std::int32_t threshold = 0;
    std::int32_t repairOption = 0;
    std::uint32_t reserved = 0;
    bool isophotes = false;
    bool blendThroughMask = false;
};

struct CRiraAutoFixParms {
    Rect bounds{};
    Point point{};
    float softness = 0;
    std::int32_t size = 0;
    std::int32_t channel = 0;
    std::int32_t threshold = 0;
    bool connectEdges = false;
    bool blurOnly = false;
};

// Records of the entry points that are not implemented (nothing reads them).
struct CRiraMedianParms {
    float radius = 0;
    float percentile = 0.5f;
};
struct CRiraBilateralParms {
    float radius = 0;
    float tolerance = 0;
};
struct CRiraGaussianParms {
    float radiusX = 0;
    float radiusY = 0;
};

// Views over caller memory (no copying; valid, holding no lock).
template <class T>
CGrNavigatorT<T, 1u> WrapperT(const CRiraImage& img);

int RiraInwardBlur8(const CRiraInwardBlurParms& p, const CRiraImage& src, const CRiraImage& dst,
                    const CRiraImage& mask);
int RiraInwardBlur16(const CRiraInwardBlurParms& p, const CRiraImage& src, const CRiraImage& dst,
                     const CRiraImage& mask);
int RiraInwardBlur32(const CRiraInwardBlurParms& p, const CRiraImage& src, const CRiraImage& dst,
                     const CRiraImage& mask);

int RiraAutoFix8(const CRiraInwardBlurParms& p, const CRiraImage& first, const CRiraImage& second,
                 const CRiraImage& dst, const CRiraImage& mask);
int RiraAutoFix16(const CRiraInwardBlurParms& p, const CRiraImage& first, const CRiraImage& second,
                  const CRiraImage& dst, const CRiraImage& mask);
int RiraAutoFix32(const CRiraInwardBlurParms& p, const CRiraImage& first, const CRiraImage& second,
                  const CRiraImage& dst, const CRiraImage& mask);
// Dab form: the mask is a round dab painted by the call.
int RiraAutoFix8(const CRiraInwardBlurParms& p, const CRiraImage& first, const CRiraImage& second,
                 const CRiraImage& dst);

int RiraAutoFix8(const CRiraAutoFixParms& p, const CRiraImage& img, const CRiraImage* second, const CRiraImage* mask);
int RiraAutoFix16(const CRiraAutoFixParms& p, const CRiraImage& img, const CRiraImage* second, const CRiraImage* mask);
int RiraAutoFix32(const CRiraAutoFixParms& p, const CRiraImage& img, const CRiraImage* second, const CRiraImage* mask);

void RiraDabMask(const CRiraImage& mask, float x, float y, float radius);

int RiraFindSmooth8(const CRiraImage& img, int x, int y, int& rx, int& ry);
int RiraFindSmooth16(const CRiraImage& img, int x, int y, int& rx, int& ry);
int RiraFindSmooth32(const CRiraImage& img, int x, int y, int& rx, int& ry);

int RiraMedian8(const CRiraMedianParms& p, const CRiraImage& src, const CRiraImage& dst, const CRiraImage* mask);
int RiraMedian16(const CRiraMedianParms& p, const CRiraImage& src, const CRiraImage& dst, const CRiraImage* mask);
int RiraMedian32(const CRiraMedianParms& p, const CRiraImage& src, const CRiraImage& dst, const CRiraImage* mask);
int RiraBilateral8(const CRiraBilateralParms& p, const CRiraImage& src, const CRiraImage& dst,
                   const CRiraImage* mask);
int RiraBilateral16(const CRiraBilateralParms& p, const CRiraImage& src, const CRiraImage& dst,
                    const CRiraImage* mask);
int RiraBilateral32(const CRiraBilateralParms& p, const CRiraImage& src, const CRiraImage& dst,
                    const CRiraImage* mask);
int RiraGaussian8to8(const CRiraGaussianParms& p, const CRiraImage& src, const CRiraImage& dst);
int RiraGaussian8to16(const CRiraGaussianParms& p, const CRiraImage& src, const CRiraImage& dst);
int RiraGaussian16to16(const CRiraGaussianParms& p, const CRiraImage& src, const CRiraImage& dst);
int RiraGaussian32to32(const CRiraGaussianParms& p, const CRiraImage& src, const CRiraImage& dst);
