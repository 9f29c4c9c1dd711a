#include "Location/MapTileCache.h"

void MapTileCache::invalidate() {
    if (mMapCacheTimer) mMapCacheTimer->invalidate();
    mMapCacheTimer = nullptr;
}

void MapTileCache::refreshCenteringOnLatitude(float latitude, float longitude) {
    invalidate();
    mMapCacheIteration = 1;
    mMapCacheView->panToLatitude(latitude, longitude);
    mMapCacheTimer = NSTimer::scheduledTimerWithTimeInterval(0.1, true, [this](NSTimer *) { step(); });
}

// Levels 16 and 17 on the normal map, which has tiles there.
void MapTileCache::step() {
    if (++mMapCacheIteration > 17) return invalidate();
    if (mMapCacheIteration > 15) mMapCacheView->useNormalMap(nullptr);
    mMapCacheView->setZoomLevel(mMapCacheIteration);
}
