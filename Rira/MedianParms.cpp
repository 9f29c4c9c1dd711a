#include "Rira/MedianParms.h"

#include <cmath>

namespace CMedian {

namespace {
unsigned RankOf(unsigned count, float percentile)
{
    return unsigned(float(count - 1) * percentile + 0.5f);
}
} // namespace

bool CParms::Valid() const
{
    if (!env || !env->Valid())
        return false;
    if (!(radius >= 0.0f) || !(radius < 128.0f))
        return false;
    if (!(percentile >= 0.0f && percentile <= 1.0f))
        return false;
    if (!(tolerance >= 0.0f && tolerance <= 1.0f))
        return false;
    return true;
}

unsigned CParms::Support(unsigned char* ind) const
{
    const unsigned R = unsigned(radius);
    const unsigned D = 2 * R + 1;
    if (!circular) {
        if (ind)
            for (unsigned i = 0; i < D; ++i)
                ind[i] = 0;
        return D * D;
    }
    unsigned r2 = unsigned(radius * radius);
    if (r2 < 2)
        r2 = 2;
    unsigned count = 0;
    if (ind)
        ind[R] = 0;
    for (unsigned i = 1; i <= R; ++i) {
        const unsigned w = i * i <= r2 ? unsigned(std::sqrt(float(r2 - i * i))) : 0;
        if (ind) {
            ind[R + i] = (unsigned char)(R - w);
            ind[R - i] = (unsigned char)(R - w);
        }
        count += 4 * w + 2;
    }
    return count + 2 * R + 1;
}

int CParms::FiltBorder() const
{
    return radius >= 0.0f && radius < 128.0f ? int(radius) : 0;
}

TileSize CParms::IdealTSize(unsigned depth, unsigned char) const
{
    const unsigned R = unsigned(radius);
    const unsigned D = 2 * R + 1;
    const unsigned n = Support(nullptr);
    return IdealTileSize(depth, bilateral, discKernel || circular, R, n, D * D - n);
}

TileSize IdealTileSize(unsigned depth, bool bilateral, bool F, unsigned R, unsigned N, unsigned outside)
{
    if (depth == 8 || bilateral) {
        if (bilateral && depth == 8 && R <= 15)
            return {160, 160};
        if (bilateral && depth == 16 && R <= 10)
            return {160, 160};
        if (!F && R >= 3 && R <= 127)
            return {96, 1024};
        return {256, 384};
    }
    if (!F && R >= 48 && R <= 127 && (R & 2) && depth == 16) {
        const unsigned w = R < 80 ? 192 : 96;
        return {w, (N + 64769) / (w + 2 * R) - 2 * R};
    }
    if (!F && R >= 8 && R <= 127) {
        unsigned w = R >= 64 ? 128 : (2 * R) / 16 * 16;
        if (w < 64)
            w = 64;
        unsigned h = (N + 65535) / (w + 2 * R) - 2 * R;
        if (h > 4 * w)
            h = 4 * w;
        return {w, h};
    }
    if (R >= 1 && R <= 24) {
        const unsigned w = 9 * ((93 - 2 * R) / 9);
        return {w, 8192 / (w + 2 * R) - 2 * R};
    }
    if (F && R >= 16 && R <= 127) {
        const unsigned s = unsigned(std::sqrt(float(outside + 65536))) - 2 * R;
        return {s, s};
    }
    return {256, 384};
}

CxParms::CxParms(const CParms& p)
{
    Construct(p);
}

CxParms::~CxParms()
{
    Destruct();
}

void CxParms::Destruct()
{
    delete levelRowsBlock;
    levelRowsBlock = nullptr;
    valid = false;
}

int CxParms::Construct(const CParms& p)
{
    Destruct();
    // Parameters outside the supported range would overrun the indent table
    // (radius 128 and above) or convert NaN to an integer: refused.
    if (!p.Valid()) {
        err_ = kRiraBadParms;
        return kRiraBadParms;
    }
    env = p.env;
    radius = unsigned(p.radius);
    const unsigned D = 2 * radius + 1;
    count = D * D;
    rank = RankOf(count, p.percentile);
    const float t = 256.0f * p.tolerance;
    tolerance = t >= 255.0f ? 255u : (t > 0.0f ? unsigned(t) : 0u);
    maxValue = p.maxValue;
    circular = p.circular;
    compound = p.compound && p.circular;
    discKernel = p.discKernel;
    bilateral = p.bilateral;
    relative = p.relative;
    refFromDst = p.refFromDst;
    if (compound) {
        levelRowsBlock = new CMemBlockT<unsigned char>(env, 32768, 1, 16);
        if (!levelRowsBlock || !levelRowsBlock->Valid()) {
            Destruct();
            return kRiraNoMemory;
        }
    }
    int code = SetupIndent(p);
    if (code == 0 && compound)
        code = SetupCompound(p);
    err_ = code;
    if (code) {
        Destruct();
        return code;
    }
    valid = true;
    return 0;
}

int CxParms::SetupIndent(const CParms& p)
{
    count = p.Support(indent);
    const unsigned D = 2 * radius + 1;
    outside = D * D - count;
    rank = RankOf(count, p.percentile);
    return 0;
}

int CxParms::SetupCompound(const CParms& p)
{
    CLock lock(levelRowsBlock);
    if (!lock.locked || !levelRowsBlock)
        return kRiraNoMemory;
    unsigned char* rows = static_cast<unsigned char*>(levelRowsBlock->Base());
    const float tmin = 1.4142f;
    for (unsigned v = 0; v < 256; ++v) {
        float t = (float(v * v) / 65025.0f) * p.radius;
        if (t < tmin) {
            const float f = (tmin - t) * 180.313965f;
            levelFade[v] = f >= 255.0f ? 255 : (f > 0.0f ? (unsigned char)(f) : 0);
            t = tmin;
        } else {
            levelFade[v] = 0;
        }
        if (v == 0)
            levelFade[v] = 255;
        levelRadius[v] = (unsigned char)(unsigned(t));
        const unsigned s = unsigned(t * t);
        unsigned cnt = 0;
        unsigned char* row = rows + 128 * v;
        for (unsigned i = 0; i <= levelRadius[v]; ++i) {
            const unsigned w = i * i <= s ? unsigned(std::sqrt(float(s - i * i))) : 0;
            row[i] = (unsigned char)(w + 1);
            cnt += (i == 0 ? 1 : 2) * (2 * w + 1);
        }
        levelCount[v] = std::uint16_t(cnt);
        levelRank[v] = std::uint16_t(RankOf(cnt, p.percentile));
    }
    return 0;
}

unsigned char* CxParms::Indent() const
{
    return levelRowsBlock ? static_cast<unsigned char*>(levelRowsBlock->Base()) : nullptr;
}

TileSize CxParms::IdealTSize(unsigned depth, unsigned char) const
{
    return IdealTileSize(depth, bilateral, discKernel || circular, radius, count, outside);
}

} // namespace CMedian
