#include "Location/MapTileCache.h"

void MapTileCache::invalidate() {
    if (mTimer) mTimer->invalidate();
    mTimer = nullptr;
}

void MapTileCache::refreshCenteringOnLatitude(float latitude, float longitude) {
    invalidate();
    mIteration = 1;
    mCacheView->panToLatitude(latitude, longitude);
    mTimer = NSTimer::scheduledTimerWithTimeInterval(0.1, true, [this](NSTimer *) { step(); });
}

// Levels 16 and 17 on the normal map, which has tiles there.
void MapTileCache::step() {
    if (++mIteration > 17) return invalidate();
    if (mIteration > 15) mCacheView->useNormalMap(nullptr);
    mCacheView->setZoomLevel(mIteration);
}
