// The map views' fixture: a map on the linear test page with the overlay
// over it, both 400 by 300 points in the window, the overlay's owner the
// test's own. The page answers a zoom of 10, and whatever answerPage adds,
// before the map is made.
#pragma once

#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapOverlay.h"
#include "platform/AppKit/NSEvent.h"

#include "MapPageFake.h"
#include "PlacesScreenFixture.h"

#include <memory>

namespace places_test {

template <class MapOwner>
class MapOverlayScreen : public PlacesScreen {
protected:
    void SetUp() override {
        PlacesScreen::SetUp();
        page->answers["getZoom();"] = "10";
        answerPage();
        map = makeRef<GoogleMapWebView>(NSMakeRect(0, 0, 400, 300), page);
        overlay = makeRef<LocationMapOverlay>(NSMakeRect(0, 0, 400, 300));
        overlay->setMapView(map.get());
        overlay->setOwner(&owner);
        window->contentView()->addSubview(map);
        window->contentView()->addSubview(overlay);
    }
    virtual void answerPage() {}
    // A mouse event at a point of the overlay.
    Ref<NSEvent> mouse(NSEventType type, NSPoint at, NSInteger clicks = 1) {
        return NSEvent::mouseEventWithType(type, overlay->convertPointToView(at, nullptr), 0, 0, window->windowNumber(),
                                           nullptr, 0, clicks, 1);
    }

    std::shared_ptr<LinearMapPage> page = std::make_shared<LinearMapPage>();
    Ref<GoogleMapWebView> map;
    Ref<LocationMapOverlay> overlay;
    MapOwner owner;
};

}  // namespace places_test
