// MapTileCache: a hidden second map that steps through the zoom levels 2 to
// 17 around a centre, one every 0.1 seconds, so that the map service's tiles
// are at hand when the visible map pans or zooms there.
#pragma once

#include "Location/GoogleMapWebView.h"

#include "platform/Foundation/NSTimer.h"

class MapTileCache {
public:
    explicit MapTileCache(const Ref<GoogleMapWebView> &cacheView) : mMapCacheView(cacheView) {}
    ~MapTileCache() { invalidate(); }
    GoogleMapWebView *view() const { return mMapCacheView.get(); }
    void refreshCenteringOnLatitude(float latitude, float longitude);
    void invalidate();
    bool isRunning() const { return mMapCacheTimer != nullptr; }

private:
    void step();
    Ref<GoogleMapWebView> mMapCacheView;
    Ref<NSTimer> mMapCacheTimer;
    int mMapCacheIteration = 0;
};
