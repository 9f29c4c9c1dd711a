// PhotoViewer's render cache of finished cell images: made with the
// configured size, emptied, deleted with the view.
#include "Browser/grid/PhotoViewer.h"

#include "Browser/grid/RenderCache.h"

void PhotoViewer::createRenderCache() {
    if (!mRenderCache) mRenderCache = new RenderCache(_cacheSize());
}

void PhotoViewer::emptyRenderCache() {
    if (mRenderCache) mRenderCache->clear();
}

void PhotoViewer::deleteRenderCache() {
    delete mRenderCache;
    mRenderCache = nullptr;
}

