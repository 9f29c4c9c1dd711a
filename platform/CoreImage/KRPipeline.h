// Lowering of a recipe to a libvips pipeline: 4-band float images of
// premultiplied R, G, B, A in the working space, top row first.
#pragma once

#include "platform/CoreImage/KRRecipe.h"

#include <vips/vips.h>

#include <map>
#include <tuple>

namespace kr::ci {

// Sets libvips up for the layer (once): operation cache off.
void startVips();

// One reference to a vips image, given back when the holder goes.
class VRef {
public:
    VRef() = default;
    explicit VRef(VipsImage* adopt) : mImage(adopt) {}
    VRef(VRef&& o) noexcept : mImage(o.mImage) { o.mImage = nullptr; }
    VRef& operator=(VRef&& o) noexcept;
    VRef(const VRef&) = delete;
    VRef& operator=(const VRef&) = delete;
    ~VRef();
    VipsImage* get() const { return mImage; }
    explicit operator bool() const { return mImage != nullptr; }

private:
    VipsImage* mImage = nullptr;
};

// Where a rendered pixel lands in the bitmap when the image's last quarter
// turn is left to the writer: the pixel in column x, row y (down) of the
// rendered image goes to column x0 + xx x + xy y, row y0 + yx x + yy y of the
// bitmap; the matrix is a turn (its inverse its transpose).
struct Placement {
    long x0 = 0, xx = 1, xy = 0, y0 = 0, yx = 0, yy = 1;
    bool identity() const { return x0 == 0 && xx == 1 && xy == 0 && y0 == 0 && yx == 0 && yy == 1; }
};

class Pipeline {
public:
    // working: the space sources are converted into; null passes values unchanged.
    explicit Pipeline(CGColorSpaceRef working);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // The image over exactly `want` (transparent outside its extent); empty
    // after a vips failure.
    VRef lower(const NodeRef& node, const Pixels& want);
    // The same for a writer that places pixels itself: when the image ends in
    // a quarter turn whose result covers `want`, the image before that turn
    // and where its pixels go; otherwise lower's image and the identity.
    VRef lowerForWriting(const NodeRef& node, const Pixels& want, Placement& place);

private:
    // How often each node is read by the others (counted on the first lower).
    void countReaders(const Node* node);
    bool shared(const Node* node) const;
    VRef produce(const NodeRef& node, const Pixels& at);
    VRef source(const NodeRef& node);
    VRef run(const NodeRef& last, const Pixels& at);
    VRef affine(const Node& node, const Pixels& at);
    VRef turn(const Node& node, const std::array<double, 6>& m, VipsAngle angle, const Pixels& at);
    VRef convolve(const Node& node, const Pixels& at);
    // in covers `at` grown by half the mask's width.
    VRef separable(VRef in, const Node& node, const Pixels& at);
    VRef window(const NodeRef& node, const Pixels& at);

    CGColorSpaceRef mWorking;
    // A node read more than once is lowered once per rectangle and ends any
    // fused run: its readers then share one vips image, and vips hands a
    // tile one reader made to the next on the same thread.
    std::map<const Node*, int> mReaders;
    std::map<std::tuple<const Node*, long, long, long, long>, VRef> mMade;
};

} // namespace kr::ci
