// A test image: w x h pixels of type T in one vector, and a single-plane
// view on them for the kernels.
#pragma once

#include "Rira/Grid.h"

#include <cstddef>
#include <vector>

namespace RiraTest {

template <class T>
struct Img {
    std::vector<T> px;
    unsigned w, h;
    Img(unsigned w_, unsigned h_, T fill = T())
        : px(std::size_t(w_) * h_, fill), w(w_), h(h_)
    {
    }
    T& at(unsigned x, unsigned y) { return px[std::size_t(y) * w + x]; }
    CGrNavigatorT<T, 1u> view()
    {
        return CGrNavigatorT<T, 1u>(px.data(), std::ptrdiff_t(w * sizeof(T)), sizeof(T), w, h);
    }
};

} // namespace RiraTest
