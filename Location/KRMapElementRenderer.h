// KRMapElementRenderer: draws one print-project map, whole and at full
// resolution, into an offscreen layer on an operation queue's thread while
// holding the map's rendering lock, then (unless cancelled) has the map's page
// redrawn: on the main thread, waiting for it, the map's drawing cache is
// cleared and "BookMapPageNeedsRedraw" posted with the page. A cancelled
// renderer still finishes its drawing.
#pragma once

#include "Location/BookMapServices.h"
#include "platform/Foundation/NSOperation.h"

inline constexpr NSStringConstant kBookMapPageNeedsRedraw{"BookMapPageNeedsRedraw"};

class KRMapElementRenderer : public NSOperation {
    KR_DECLARE_CLASS(KRMapElementRenderer, NSOperation)
public:
    KRMapElementRenderer() = default;
    KRMapElementRenderer(BookMapElement *map, CGLayerRef layer, CGFloat scale, CGFloat distanceScale, CGRect fillRect,
                         int32_t resolution);
    ~KRMapElementRenderer() override;

    void main() override;
    void _postNotification(const id &ignored);

private:
    BookMapElement *mMap = nullptr;
    Ref<NSObject> mMapObject;  // keeps the map while the renderer lives
    CGFloat mScale = 1, mKmScale = 1;
    int32_t mResolution = 0;
    CGLayerRef mLayer = nullptr;
    CGRect mFillRect = CGRectZero;
};
