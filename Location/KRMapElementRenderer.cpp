#include "Location/KRMapElementRenderer.h"

#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

KR_DEFINE_CLASS(KRMapElementRenderer, NSOperation)
KR_METHODS(KRMapElementRenderer) {}

KRMapElementRenderer::KRMapElementRenderer(BookMapElement *map, CGLayerRef layer, CGFloat scale,
                                           CGFloat distanceScale, CGRect fillRect, int32_t resolution)
    : mMap(map), mMapObject(BookMapObject(map)), mScale(scale), mKmScale(distanceScale), mResolution(resolution),
      mLayer(CGLayerRetain(layer)), mFillRect(fillRect) {}

KRMapElementRenderer::~KRMapElementRenderer() { CGLayerRelease(mLayer); }

void KRMapElementRenderer::main() {
    if (!mMap || !mLayer) return;
    {
        KRLockGuard hold(mMap->renderingLock());
        mMap->compositeIntoContext(CGLayerGetContext(mLayer), mKmScale, mScale, mFillRect, mResolution, false);
        mMap->setRenderingComplete(true);
    }
    if (isCancelled()) return;
    Ref<KRMapElementRenderer> keep(this);
    KRPerformOnMainThread([keep] { keep->_postNotification(nullptr); }, true);
}

void KRMapElementRenderer::_postNotification(const id &) {
    mMap->clearElementCache(true);
    NSNotificationCenter::defaultCenter()->postNotificationName(kBookMapPageNeedsRedraw, BookMapObject(mMap->parent()),
                                                                nullptr);
}
