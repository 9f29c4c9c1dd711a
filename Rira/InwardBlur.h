// Inward blur: fills the masked region of an image from its surroundings by
// a multi-resolution diffusion, optionally after continuing the strong edges
// of the region's border across it, then blends the fill through the mask.
#pragma once

#include "Rira/Grid.h"
#include "Rira/Rect.h"

#include <cstdint>

namespace CInwardBlur {

template <class T>
using View = CGrNavigatorT<T, 1u>;

struct CParms {
    CMemEnv* env;
    std::uint32_t left;
    std::uint32_t top;
    std::uint32_t right;
    std::uint32_t bottom;
    std::uint32_t scaleLimit;
    float threshold;
    std::uint32_t channel;
    float softness;
    bool useLimits;
    bool blendThroughMask;
    bool connectIsophotes;

    bool Valid() const;
};

// Source W x H with the margins; destination and mask the region's size
// (W - left - right) x (H - top - bottom). Returns 0, 7 when work memory is
// missing, 22 when the record or the geometry cannot be served (nothing is
// written then), or the code of a failed step.
int InwardBlur(const CParms& p, const View<unsigned char>& src, const View<unsigned char>& dst,
               const CGrNavigator* mask, const View<unsigned char>* plus = nullptr,
               const View<unsigned char>* minus = nullptr);
int InwardBlur(const CParms& p, const View<unsigned short>& src, const View<unsigned short>& dst,
               const CGrNavigator* mask, const View<unsigned short>* plus = nullptr,
               const View<unsigned short>* minus = nullptr);
int InwardBlur(const CParms& p, const View<float>& src, const View<float>& dst, const CGrNavigator* mask);
int InwardBlur(const CParms& p, const View<unsigned int>& src, const View<unsigned int>& dst,
               const CGrNavigator* mask);
int InwardBlur(const CParms& p, const View<unsigned long long>& src, const View<unsigned long long>& dst,
               const CGrNavigator* mask);
int InwardBlur(const CParms& p, const View<CFloat4>& src, const View<CFloat4>& dst, const CGrNavigator* mask);

// Keeps the rectangle of the image and extrapolates the rest from it.
int Diffuse(const View<unsigned char>& img, const CiRect& r, CMemEnv* env);
int Diffuse(const View<unsigned short>& img, const CiRect& r, CMemEnv* env);
int Diffuse(const View<float>& img, const CiRect& r, CMemEnv* env);
int Diffuse(const View<unsigned int>& img, const CiRect& r, CMemEnv* env);
int Diffuse(const View<unsigned long long>& img, const CiRect& r, CMemEnv* env);
int Diffuse(const View<CFloat4>& img, const CiRect& r, CMemEnv* env);

// Bounds of the pixels that differ from the pixel at (0, 0).
CiRect AutoCrop(const View<unsigned char>& img);
CiRect AutoCrop(const View<unsigned short>& img);

// Working mask (W x H bytes, 7 known, 0 hole) from the caller's mask.
int CopyMaskThreshold_(const CParms& p, const View<unsigned char>& work, const CGrNavigator* mask);
// Mask thresholds on the scale of each mask type.
std::uint32_t Threshold8(float t);
std::uint32_t Threshold16(float t);
float ThresholdF(float t);

// Pyramid fill of the working buffer (codes of the working mask rewritten).
int ProcessBuffer_(const CParms& p, const View<unsigned short>& buf, const View<unsigned char>& mask,
                   const View<short>* limit, unsigned level = 1);
int ProcessBuffer_(const CParms& p, const View<float>& buf, const View<unsigned char>& mask, unsigned level = 1);
int ProcessBuffer_(const CParms& p, const View<CFloat4>& buf, const View<unsigned char>& mask, unsigned level = 1);
void ProcessBlurMask1_(const View<unsigned char>& mask);

// Blends the filled destination with the source through the mask's ramp
// (untyped mask: 1, 2 or 4 bytes per pixel; other sizes do nothing).
void BlendThroughMask(const CParms& p, const View<unsigned char>& src, const View<unsigned char>& dst,
                      const CGrNavigator& mask);
void BlendThroughMask(const CParms& p, const View<unsigned short>& src, const View<unsigned short>& dst,
                      const CGrNavigator& mask);
void BlendThroughMask(const CParms& p, const View<float>& src, const View<float>& dst, const CGrNavigator& mask);
void BlendThroughMask(const CParms& p, const View<unsigned int>& src, const View<unsigned int>& dst,
                      const CGrNavigator& mask);
void BlendThroughMask(const CParms& p, const View<unsigned long long>& src, const View<unsigned long long>& dst,
                      const CGrNavigator& mask);
void BlendThroughMask(const CParms& p, const View<CFloat4>& src, const View<CFloat4>& dst, const CGrNavigator& mask);

CFloat4 ARGBBlend_(const CFloat4& a, const CFloat4& b, float f);
void Blend_(const CFloat4* s, CFloat4* d, unsigned alpha);

// Isophotes: edges on the border of the hole and their continuations.
struct C2Vector {
    float x = 0, y = 0;
    void Normalize();
};

struct CIsophote {
    float x, y, dx, dy, strength, low, high;
};

struct CBezier {
    C2Vector p0, p1, p2, p3;
    C2Vector pos(float t) const;
    bool Intersect(const CBezier& other, float margin) const;
};

struct CConnection {
    CIsophote from{};
    CIsophote to{};
    float score = 0;
    float angle = 0;
    CBezier Bezier() const;
};

bool LinesCross(const C2Vector& a0, const C2Vector& a1, const C2Vector& b0, const C2Vector& b1);
unsigned FindIsophotes(const CParms& p, const View<unsigned char>& edge, const View<unsigned char>& mask,
                       CIsophote* table, unsigned capacity);
unsigned ConnectIsophotes(CIsophote* table, unsigned n, CConnection* connections, unsigned k);
void DrawConnection(const View<unsigned short>& buf, const View<unsigned char>& mask, const CConnection& c);
void DrawConnection(const View<float>& buf, const View<unsigned char>& mask, const CConnection& c);
void DrawConnection(const View<CFloat4>& buf, const View<unsigned char>& mask, const CConnection& c);

} // namespace CInwardBlur
