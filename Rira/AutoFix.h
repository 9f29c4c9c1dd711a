// Automatic fix of a small region: texture from a smooth place of the image
// laid over a smooth fill of the region, blended in through a soft mask.
#pragma once

#include "Rira/InwardBlur.h"

namespace CAutoFix {

template <class T>
using View = CGrNavigatorT<T, 1u>;

struct CParms {
    CMemEnv* env;
    CiRect rect;
    std::int32_t dx;
    std::int32_t dy;
    float softness;
    std::int32_t size;
    std::uint32_t channel;
    float threshold;
    bool connectEdges;
    bool blurOnly;
};

struct CPoint {
    std::int32_t x = 0, y = 0;
};

// Returns 0 or the first failing step's code (7 memory, 22 a record or
// geometry that cannot be served: nothing is written then). When the record's
// offset is (0, 0) a source is searched and the offset stored into it.
int AutoFix(CParms& p, const View<unsigned char>& src, const View<unsigned char>* dst, const CGrNavigator* mask);
int AutoFix(CParms& p, const View<unsigned short>& src, const View<unsigned short>* dst, const CGrNavigator* mask);
int AutoFix(CParms& p, const View<float>& src, const View<float>* dst, const CGrNavigator* mask);
int AutoFix(CParms& p, const View<unsigned int>& src, const View<unsigned int>* dst, const CGrNavigator* mask);
int AutoFix(CParms& p, const View<unsigned long long>& src, const View<unsigned long long>* dst,
            const CGrNavigator* mask);
int AutoFix(CParms& p, const View<CFloat4>& src, const View<CFloat4>* dst, const CGrNavigator* mask);

// One soft round dab (amount 0..1) raised toward full into the mask.
void DabMask(const View<unsigned char>& mask, float x, float y, float radius, float amount);
void DabMask(const View<unsigned short>& mask, float x, float y, float radius, float amount);
void DabMask(const View<float>& mask, float x, float y, float radius, float amount);
void DabMask(const CGrNavigator& mask, float x, float y, float radius, float amount);

// Centre of the smoothest w x h window of the image ((0, 0) when none).
CPoint FindSmooth(CMemEnv* env, const View<unsigned char>& img, int w, int h, unsigned channel);
CPoint FindSmooth(CMemEnv* env, const View<unsigned short>& img, int w, int h, unsigned channel);
CPoint FindSmooth(CMemEnv* env, const View<float>& img, int w, int h, unsigned channel);
CPoint FindSmooth(CMemEnv* env, const View<unsigned int>& img, int w, int h, unsigned channel);
CPoint FindSmooth(CMemEnv* env, const View<unsigned long long>& img, int w, int h, unsigned channel);
CPoint FindSmooth(CMemEnv* env, const View<CFloat4>& img, int w, int h, unsigned channel);

// Source detail laid over the target's smooth fill, blended into the output.
int Repair(const CInwardBlur::CParms& p, const View<unsigned char>& s, const View<unsigned char>& t,
           const View<unsigned char>& out, const CGrNavigator& mask);
int Repair(const CInwardBlur::CParms& p, const View<unsigned short>& s, const View<unsigned short>& t,
           const View<unsigned short>& out, const CGrNavigator& mask);
int Repair(const CInwardBlur::CParms& p, const View<float>& s, const View<float>& t, const View<float>& out,
           const CGrNavigator& mask);
int Repair(const CInwardBlur::CParms& p, const View<unsigned int>& s, const View<unsigned int>& t,
           const View<unsigned int>& out, const CGrNavigator& mask);
int Repair(const CInwardBlur::CParms& p, const View<unsigned long long>& s, const View<unsigned long long>& t,
           const View<unsigned long long>& out, const CGrNavigator& mask);
int Repair(const CInwardBlur::CParms& p, const View<CFloat4>& s, const View<CFloat4>& t, const View<CFloat4>& out,
           const CGrNavigator& mask);

} // namespace CAutoFix

// Masked composite: Out = B + t(mask) * ((A - C + D) - B), A and B read at
// the record's left/top margins; mask of 1, 2 or 4 bytes per pixel (other
// sizes leave Out untouched).
template <class T>
void Composite(const CInwardBlur::CParms& p, const CGrNavigatorT<T, 1u>& A, const CGrNavigatorT<T, 1u>& B,
               const CGrNavigatorT<T, 1u>& C, const CGrNavigatorT<T, 1u>& D, const CGrNavigatorT<T, 1u>& out,
               const CGrNavigator& mask);
void Composite_(const CFloat4* a, const CFloat4* b, const CFloat4* c, const CFloat4* d, CFloat4* out, float t);

extern template void Composite<unsigned char>(const CInwardBlur::CParms&, const CGrNavigatorT<unsigned char, 1u>&,
                                              const CGrNavigatorT<unsigned char, 1u>&,
                                              const CGrNavigatorT<unsigned char, 1u>&,
                                              const CGrNavigatorT<unsigned char, 1u>&,
                                              const CGrNavigatorT<unsigned char, 1u>&, const CGrNavigator&);
extern template void Composite<unsigned short>(const CInwardBlur::CParms&, const CGrNavigatorT<unsigned short, 1u>&,
                                               const CGrNavigatorT<unsigned short, 1u>&,
                                               const CGrNavigatorT<unsigned short, 1u>&,
                                               const CGrNavigatorT<unsigned short, 1u>&,
                                               const CGrNavigatorT<unsigned short, 1u>&, const CGrNavigator&);
extern template void Composite<float>(const CInwardBlur::CParms&, const CGrNavigatorT<float, 1u>&,
                                      const CGrNavigatorT<float, 1u>&, const CGrNavigatorT<float, 1u>&,
                                      const CGrNavigatorT<float, 1u>&, const CGrNavigatorT<float, 1u>&,
                                      const CGrNavigator&);
extern template void Composite<unsigned int>(const CInwardBlur::CParms&, const CGrNavigatorT<unsigned int, 1u>&,
                                             const CGrNavigatorT<unsigned int, 1u>&,
                                             const CGrNavigatorT<unsigned int, 1u>&,
                                             const CGrNavigatorT<unsigned int, 1u>&,
                                             const CGrNavigatorT<unsigned int, 1u>&, const CGrNavigator&);
extern template void Composite<unsigned long long>(
    const CInwardBlur::CParms&, const CGrNavigatorT<unsigned long long, 1u>&,
    const CGrNavigatorT<unsigned long long, 1u>&, const CGrNavigatorT<unsigned long long, 1u>&,
    const CGrNavigatorT<unsigned long long, 1u>&, const CGrNavigatorT<unsigned long long, 1u>&, const CGrNavigator&);
extern template void Composite<CFloat4>(const CInwardBlur::CParms&, const CGrNavigatorT<CFloat4, 1u>&,
                                        const CGrNavigatorT<CFloat4, 1u>&, const CGrNavigatorT<CFloat4, 1u>&,
                                        const CGrNavigatorT<CFloat4, 1u>&, const CGrNavigatorT<CFloat4, 1u>&,
                                        const CGrNavigator&);
