#include "Rira/InwardBlur.h"
#include "Rira/Median.h"
#include "Rira/PixelTraits.h"

#include <algorithm>
#include <cmath>

namespace CInwardBlur {

void C2Vector::Normalize()
{
    const float l = std::sqrt(x * x + y * y);
    const float k = l > 0.0f ? 1.0f / l : 0.0f;
    x *= k;
    y *= k;
}

namespace {
inline C2Vector V(float x, float y)
{
    C2Vector v;
    v.x = x;
    v.y = y;
    return v;
}
inline C2Vector operator-(const C2Vector& a, const C2Vector& b) { return V(a.x - b.x, a.y - b.y); }
inline C2Vector operator+(const C2Vector& a, const C2Vector& b) { return V(a.x + b.x, a.y + b.y); }
inline C2Vector operator*(float k, const C2Vector& a) { return V(k * a.x, k * a.y); }
inline float Dot(const C2Vector& a, const C2Vector& b) { return a.x * b.x + a.y * b.y; }
} // namespace

C2Vector CBezier::pos(float t) const
{
    const float u = 1.0f - t;
    return (u * u * u) * p0 + (3 * u * u * t) * p1 + (3 * u * t * t) * p2 + (t * t * t) * p3;
}

bool LinesCross(const C2Vector& a0, const C2Vector& a1, const C2Vector& b0, const C2Vector& b1)
{
    const float den = (b1.y - b0.y) * (a1.x - a0.x) - (b1.x - b0.x) * (a1.y - a0.y);
    if (!(std::fabs(den) >= 0.0001f))
        return false;
    const float ua = ((b1.x - b0.x) * (a0.y - b0.y) - (a0.x - b0.x) * (b1.y - b0.y)) / den;
    const float ub = ((a1.x - a0.x) * (a0.y - b0.y) - (a1.y - a0.y) * (a0.x - b0.x)) / den;
    return std::max(std::fabs(ua - 0.5f), std::fabs(ub - 0.5f)) < 0.5f;
}

bool CBezier::Intersect(const CBezier& o, float margin) const
{
    if (LinesCross(p0, p3, o.p0, o.p3))
        return true;
    auto box = [](const CBezier& b) {
        CRect r;
        r.left = std::min({b.p0.x, b.p1.x, b.p2.x, b.p3.x});
        r.right = std::max({b.p0.x, b.p1.x, b.p2.x, b.p3.x});
        r.top = std::min({b.p0.y, b.p1.y, b.p2.y, b.p3.y});
        r.bottom = std::max({b.p0.y, b.p1.y, b.p2.y, b.p3.y});
        return r;
    };
    const CRect r = CRect::Intersection(box(*this), box(o));
    if (!(r.right + margin > r.left && r.bottom + margin > r.top))
        return false;
    C2Vector a[17], b[17];
    for (int i = 0; i <= 16; ++i) {
        a[i] = pos(float(i) * 0.0625f);
        b[i] = o.pos(float(i) * 0.0625f);
    }
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            if (LinesCross(a[i], a[i + 1], b[j], b[j + 1]))
                return true;
    return false;
}

CBezier CConnection::Bezier() const
{
    CBezier b;
    b.p0 = V(from.x, from.y);
    b.p3 = V(to.x, to.y);
    const C2Vector v = b.p3 - b.p0;
    const float L = std::sqrt(Dot(v, v));
    C2Vector a = V(from.dx, from.dy), c = V(to.dx, to.dy);
    if (Dot(a, v) < 0)
        a = -1.0f * a;
    if (Dot(c, v) > 0)
        c = -1.0f * c;
    const float h = (angle * angle * 0.1f + 0.333f) * L;
    b.p1 = b.p0 + h * a;
    b.p2 = b.p3 + h * c;
    return b;
}

unsigned FindIsophotes(const CParms& p, const View<unsigned char>& E, const View<unsigned char>& K, CIsophote* table,
                       unsigned C)
{
    const unsigned margin = std::max({p.left, p.top, p.right, p.bottom});
    if (margin < 8 || C == 0)
        return 0;
    const unsigned r = std::min(margin - 5, 8u);
    const unsigned W = E.width, H = E.height;
    if (std::min(W, H) < 4 * r || K.width < W || K.height < H)
        return 0;
    View<unsigned char> M(p.env, W - 2 * r, H - 2 * r, 1, 1, 1, 32);
    if (!M.valid)
        return 0;
    CMedian::CParms mp;
    mp.env = p.env;
    mp.radius = float(r);
    View<unsigned char> e2(E);
    const int code = CMedian::Median(mp, e2, M, nullptr);
    if (code) {
        err_ = code;
        return 0;
    }
    auto m = [&](int x, int y) { return int(M.RowT(unsigned(y - int(r)))[x - int(r)]); };
    auto k = [&](int x, int y) { return K.RowT(unsigned(y))[x]; };
    unsigned count = 0;
    for (int y = int(r) + 4; y <= int(H) - int(r) - 5; ++y)
        for (int x = int(r) + 4; x <= int(W) - int(r) - 5; ++x) {
            if (k(x, y) == 0)
                continue;
            const bool l = k(x - 1, y) != 0, rr = k(x + 1, y) != 0, u = k(x, y - 1) != 0, d = k(x, y + 1) != 0;
            if (l && rr && u && d)
                continue;
            if ((!l && !rr) || (!u && !d))
                continue;
            const int a = m(x - 2, y - 2), b = m(x + 2, y - 2), c = m(x - 2, y + 2), dd = m(x + 2, y + 2);
            const int g2 = std::max((a - dd) * (a - dd), (b - c) * (b - c));
            if (g2 < 256)
                continue;
            const float strength = float(std::pow(double(g2), 0.25) * 0.0625);
            const int lo = std::min({a, b, c, dd}), hi = std::max({a, b, c, dd});
            if (hi - lo < 16)
                continue;
            const int mid = (lo + hi) >> 1;
            double Sx = 0, Sy = 0, Sxx = 0, Syy = 0, Sxy = 0;
            int N = 0, cH = 0, cV = 0;
            auto add = [&](float px, float py) {
                Sx += px;
                Sy += py;
                Sxx += double(px) * px;
                Syy += double(py) * py;
                Sxy += double(px) * py;
                ++N;
            };
            for (int j = -4; j <= 4; ++j)
                for (int i = -4; i < 4; ++i) {
                    const int pp = m(x + i, y + j), q = m(x + i + 1, y + j);
                    if ((q - mid) * (pp - mid) <= 0 && pp != q) {
                        add(float(i) + float(mid - pp) / float(q - pp), float(j));
                        cH += pp < q ? 1 : -1;
                    }
                }
            for (int j = -4; j < 4; ++j)
                for (int i = -4; i <= 4; ++i) {
                    const int pp = m(x + i, y + j), q = m(x + i, y + j + 1);
                    if ((q - mid) * (pp - mid) <= 0 && pp != q) {
                        add(float(i), float(j) + float(mid - pp) / float(q - pp));
                        cV += pp < q ? 1 : -1;
                    }
                }
            if (N == 0)
                continue;
            const double num = N * Sxy - Sx * Sy, vx = N * Sxx - Sx * Sx, vy = N * Syy - Sy * Sy;
            CIsophote iso{};
            if (vx > vy) {
                const double mm = num / vx;
                iso.x = float(x);
                iso.y = float(y + (Sy - mm * Sx) / N);
                const double n = std::sqrt(mm * mm + 1);
                iso.dx = float(1 / n);
                iso.dy = float(mm / n);
                if (cV > 0) {
                    iso.dx = -iso.dx;
                    iso.dy = -iso.dy;
                }
            } else {
                const double mm = vy != 0 ? num / vy : 0.0;
                iso.x = float(x + (Sx - mm * Sy) / N);
                iso.y = float(y);
                const double n = std::sqrt(mm * mm + 1);
                iso.dx = float(mm / n);
                iso.dy = float(1 / n);
                if (cH < 0) {
                    iso.dx = -iso.dx;
                    iso.dy = -iso.dy;
                }
            }
            iso.strength = strength;
            iso.low = float(lo) * 0.003921569f;
            iso.high = float(hi) * 0.003921569f;
            const float fx = float(x), fy = float(y);
            bool merged = false;
            for (unsigned i = 0; i < count; ++i) {
                CIsophote& rec = table[i];
                if (!(fx > rec.x + 16) && !(rec.x > fx + 16) && !(fy > rec.y + 16) && !(rec.y > fy + 16)) {
                    if (iso.strength > rec.strength)
                        rec = iso;
                    merged = true;
                    break;
                }
            }
            if (merged)
                continue;
            if (count + 1 >= C)
                return 0; // a border with that many edges is treated as having none
            table[count++] = iso;
        }
    return count;
}

unsigned ConnectIsophotes(CIsophote* I, unsigned n, CConnection* table, unsigned k)
{
    for (;;) {
        if (2 * (k + 1) > n || k >= 32)
            return k;
        CConnection best;
        best.score = 0.1f;
        unsigned bi = 0, bj = 0;
        bool found = false;
        for (unsigned i = 2 * k; i + 1 < n; ++i)
            for (unsigned j = i + 1; j < n; ++j) {
                const CIsophote& A = I[i];
                const CIsophote& B = I[j];
                C2Vector u = V(B.x - A.x, B.y - A.y);
                u.Normalize();
                const float c1 = A.dx * u.x + A.dy * u.y, c2 = B.dx * u.x + B.dy * u.y;
                if (c1 * c2 < 0)
                    continue;
                const float s1 = u.x * A.dy - u.y * A.dx, s2 = u.x * B.dy - u.y * B.dx;
                if (s1 * s2 > 0 && std::fabs(s1 + s2) > 0.4f)
                    continue;
                const float angle = std::acos(std::min(std::min(std::fabs(c1), std::fabs(c2)), 1.0f));
                const float w = angle < 1.1780963f ? 0.4f / (0.4f + angle) : 0.0f;
                float score = float(double(w) * std::min(A.strength, B.strength) / (1 + 5 * std::fabs(double(A.low) - B.low)));
                score = float(double(score) / (1 + 5 * std::fabs(double(A.high) - B.high)));
                if (!(score > best.score))
                    continue;
                CConnection cand;
                cand.from = A;
                cand.to = B;
                cand.score = score;
                cand.angle = angle;
                const CBezier cb = cand.Bezier();
                bool crosses = false;
                for (unsigned c = 0; c < k && !crosses; ++c)
                    crosses = cb.Intersect(table[c].Bezier(), 4.0f);
                if (crosses)
                    continue;
                best = cand;
                bi = i;
                bj = j;
                found = true;
            }
        if (!found)
            return k;
        std::swap(I[bi], I[2 * k]);
        const unsigned jj = bj == 2 * k ? bi : bj;
        std::swap(I[jj], I[2 * k + 1]);
        table[k] = best;
        ++k;
    }
}

namespace {

template <class P>
struct Prof {
    static void Zero(P& v) { v = P(); }
};

inline float Get(float v, int) { return v; }
inline float Get(const CFloat4& v, int l) { return v.v[l]; }
inline float Get(std::uint16_t v, int) { return float(v); }

template <class P>
constexpr int Lanes()
{
    return std::is_same_v<P, CFloat4> ? 4 : 1;
}

// Profile across an edge: 9 values at distances -4..4 along the normal.
template <class P>
void ReadEdgeColors_(const View<P>& v, float out[9][4], const C2Vector& c, const C2Vector& n)
{
    float weight[9] = {}, sum[9][4] = {};
    for (unsigned row = 0; row < 9; ++row)
        for (unsigned col = 0; col < 9; ++col) {
            const int idx = std::clamp(
                int(Rira::SatTrunc(double(((float(col) - c.x) * n.x + (float(row) - c.y) * n.y) * 256.0f), -4096, 4096)) +
                    1024,
                0, 2047);
            const int bin = idx >> 8;
            const float f = float(idx & 255) / 256.0f;
            const P& px = v.RowT(row)[col];
            weight[bin] += 1 - f;
            weight[bin + 1] += f;
            for (int l = 0; l < Lanes<P>(); ++l) {
                sum[bin][l] += Get(px, l) * (1 - f);
                sum[bin + 1][l] += Get(px, l) * f;
            }
        }
    for (int b = 0; b < 9; ++b)
        for (int l = 0; l < 4; ++l)
            out[b][l] = weight[b] > 0 ? sum[b][l] / weight[b] : 0.0f;
    for (int l = 0; l < 4; ++l) {
        out[0][l] = out[1][l];
        out[8][l] = out[7][l];
    }
    if constexpr (std::is_same_v<P, std::uint16_t>)
        for (int b = 0; b < 9; ++b)
            out[b][0] = float(Rira::SatTrunc(double(out[b][0]), 0, 65535));
}

template <class P>
void Draw(const View<P>& buf, const View<unsigned char>& K, const CConnection& conn)
{
    const int W = int(buf.width), H = int(buf.height);
    if (W < 9 || H < 9 || K.width < buf.width || K.height < buf.height)
        return;
    CIsophote A = conn.from, B = conn.to;
    const C2Vector v = V(B.x - A.x, B.y - A.y);
    const float L = std::sqrt(Dot(v, v));
    if (!(L > 0.0f))
        return;
    if (A.dx * v.x + A.dy * v.y < 0) {
        A.dx = -A.dx;
        A.dy = -A.dy;
    }
    if (B.dx * v.x + B.dy * v.y > 0) {
        B.dx = -B.dx;
        B.dy = -B.dy;
    }
    auto window = [&](float c, int lim) { return std::clamp(int(Rira::SatTrunc(double(c), -1e9, 1e9)) - 4, 0, lim - 9); };
    const int ax = window(A.x, W), ay = window(A.y, H), bx = window(B.x, W), by = window(B.y, H);
    const C2Vector nA = V(A.dy, -A.dx), nB = V(-B.dy, B.dx);
    float PA[9][4], PB[9][4];
    const CiRect ra{ax, ay, ax + 9, ay + 9}, rb{bx, by, bx + 9, by + 9};
    const View<P> va(static_cast<const CGrNavigator*>(&buf), &ra), vb(static_cast<const CGrNavigator*>(&buf), &rb);
    ReadEdgeColors_<P>(va, PA, V(A.x - float(ax), A.y - float(ay)), nA);
    ReadEdgeColors_<P>(vb, PB, V(B.x - float(bx), B.y - float(by)), nB);
    const CBezier curve = conn.Bezier();
    const float step = 0.75f / L;
    for (float t = 0.0f; t < 1.0f; t += step) {
        const C2Vector p = curve.pos(t);
        C2Vector n = (1.0f - t) * nA + t * nB;
        n.Normalize();
        for (int s = -4; s <= 4; ++s) {
            const double fx = double(float(s) * n.x + p.x + 0.5f), fy = double(float(s) * n.y + p.y + 0.5f);
            if (!(fx >= 0.0 && fx < double(W) && fy >= 0.0 && fy < double(H)))
                continue;
            const int px = int(fx), py = int(fy);
            if (K.RowT(unsigned(py))[px] != 0)
                continue;
            const int idx = std::clamp(
                int(Rira::SatTrunc(double(((float(px) - p.x) * n.x + (float(py) - p.y) * n.y) * 256.0f), -4096, 4096)) +
                    1024,
                0, 2047);
            const int bin = idx >> 8;
            const float f = float(idx & 255) / 256.0f;
            P& out = buf.RowT(unsigned(py))[px];
            float val[4];
            for (int l = 0; l < Lanes<P>(); ++l) {
                const float ca = PA[bin][l] + (PA[bin + 1][l] - PA[bin][l]) * f;
                const float cb = PB[bin][l] + (PB[bin + 1][l] - PB[bin][l]) * f;
                val[l] = ca + (cb - ca) * t;
            }
            if constexpr (std::is_same_v<P, CFloat4>)
                out = Rira::F4(val[0], val[1], val[2], val[3]);
            else if constexpr (std::is_same_v<P, float>)
                out = val[0];
            else
                out = P(Rira::SatTrunc(double(val[0]), 0, 65535));
            K.RowT(unsigned(py))[px] = 7;
        }
    }
}

} // namespace

void DrawConnection(const View<unsigned short>& b, const View<unsigned char>& m, const CConnection& c) { Draw(b, m, c); }
void DrawConnection(const View<float>& b, const View<unsigned char>& m, const CConnection& c) { Draw(b, m, c); }
void DrawConnection(const View<CFloat4>& b, const View<unsigned char>& m, const CConnection& c) { Draw(b, m, c); }

} // namespace CInwardBlur
