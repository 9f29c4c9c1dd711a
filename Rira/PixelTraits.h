// Pixel kinds of the repair kernels: working pixels and the conversions to
// and from them, float-to-integer conversions with defined results.
#pragma once

#include "Rira/Grid.h"

#include <cmath>
#include <cstdint>

namespace Rira {

// Truncates toward zero and clamps into lo..hi; NaN gives lo.
inline std::int64_t SatTrunc(double v, std::int64_t lo, std::int64_t hi)
{
    if (!(v > double(lo)))
        return lo;
    if (!(v < double(hi)))
        return hi;
    return std::int64_t(v);
}

inline CFloat4 F4(float a, float b, float c, float d)
{
    CFloat4 r;
    r.v[0] = a;
    r.v[1] = b;
    r.v[2] = c;
    r.v[3] = d;
    return r;
}

template <class T>
struct Pixel;

template <>
struct Pixel<unsigned char> {
    using Work = std::uint16_t;
    using Argb = unsigned int;
    static constexpr bool grey = true;
    static Work ToWork(unsigned char v) { return Work(v * 257u); }
    static unsigned char FromWork(Work w) { return (unsigned char)(w >> 8); }
    static unsigned char Edge(unsigned char v, unsigned) { return v; }
};

template <>
struct Pixel<unsigned short> {
    using Work = std::uint16_t;
    using Argb = unsigned long long;
    static constexpr bool grey = true;
    static Work ToWork(unsigned short v) { return v; }
    static unsigned short FromWork(Work w) { return w; }
    static unsigned char Edge(unsigned short v, unsigned) { return (unsigned char)(v >> 8); }
};

template <>
struct Pixel<float> {
    using Work = float;
    using Argb = CFloat4;
    static constexpr bool grey = true;
    static Work ToWork(float v) { return v; }
    static float FromWork(Work w) { return w; }
    static unsigned char Edge(float v, unsigned) { return (unsigned char)SatTrunc(double(v * 256.0f), 0, 255); }
};

template <>
struct Pixel<unsigned int> {
    using Work = CFloat4;
    static constexpr bool grey = false;
    static Work ToWork(unsigned int v)
    {
        const float k = 0.003921569f;
        return F4(float(v >> 24) * k, float((v >> 16) & 255u) * k, float((v >> 8) & 255u) * k, float(v & 255u) * k);
    }
    static unsigned int FromWork(const Work& w)
    {
        unsigned int r = 0;
        for (int i = 0; i < 4; ++i)
            r = (r << 8) | unsigned(SatTrunc(double(w.v[i] * 255.9f), 0, 255));
        return r;
    }
    static unsigned char Edge(unsigned int v, unsigned) { return (unsigned char)((v >> 8) & 255u); }
    // channel c: byte c of the pixel in memory order
    static unsigned Get(unsigned int v, unsigned c) { return (v >> (8 * c)) & 255u; }
    static unsigned int Set(unsigned int v, unsigned c, unsigned x)
    {
        return (v & ~(255u << (8 * c))) | ((x & 255u) << (8 * c));
    }
    static constexpr unsigned full = 255;
};

template <>
struct Pixel<unsigned long long> {
    using Work = CFloat4;
    static constexpr bool grey = false;
    static Work ToWork(unsigned long long v)
    {
        const float k = 1.0f / 65536.0f;
        return F4(float(v & 0xFFFFu) * k, float((v >> 16) & 0xFFFFu) * k, float((v >> 32) & 0xFFFFu) * k,
                  float((v >> 48) & 0xFFFFu) * k);
    }
    static unsigned long long FromWork(const Work& w)
    {
        unsigned long long r = 0;
        for (int i = 0; i < 4; ++i)
            r |= (unsigned long long)SatTrunc(double(w.v[i] * 65536.0f), 0, 65535) << (16 * i);
        return r;
    }
    static unsigned char Edge(unsigned long long v, unsigned) { return (unsigned char)((v >> 24) & 255u); }
    static unsigned Get(unsigned long long v, unsigned c) { return unsigned((v >> (16 * c)) & 0xFFFFu); }
    static unsigned long long Set(unsigned long long v, unsigned c, unsigned x)
    {
        return (v & ~(0xFFFFull << (16 * c))) | ((unsigned long long)(x & 0xFFFFu) << (16 * c));
    }
    static constexpr unsigned full = 65535;
};

template <>
struct Pixel<CFloat4> {
    using Work = CFloat4;
    static constexpr bool grey = false;
    static Work ToWork(const CFloat4& v) { return v; }
    static CFloat4 FromWork(const Work& w) { return w; }
    static unsigned char Edge(const CFloat4& v, unsigned c)
    {
        return (unsigned char)SatTrunc(double(v.v[c & 3u] * 256.0f), 0, 255);
    }
};

// The view's pixels are whole values of T, laid out within the view.
template <class T>
bool ViewOf(const CGrNavigator& v)
{
    return v.valid && v.pixelBytes == std::ptrdiff_t(sizeof(T)) && v.width > 0 && v.height > 0;
}

} // namespace Rira
