// Groups of map pins: their rectangles and the one label for their photos' places.
#include "Location/LocationMapMarkerGroup.h"

#include "platform/Foundation/NSUserDefaults.h"

#include "PlacesScreenFixture.h"

namespace {

LocationPlaceNames names(const char *country, const char *province, const char *city) {
    LocationPlaceNames n;
    n.country = NSString::stringWithUTF8String(country);
    n.province = NSString::stringWithUTF8String(province);
    n.city = NSString::stringWithUTF8String(city);
    return n;
}

std::string labelOf(std::initializer_list<LocationPlaceNames> photos) {
    auto group = makeRef<LocationMapMarkerGroup>();
    for (const LocationPlaceNames &n : photos) group->evaluateLabels(n);
    return group->bestLabel()->UTF8String();
}

class MarkerGroup : public places_test::PlacesScreen {};  // the string tables of the resources

TEST_F(MarkerGroup, TheBoundingRectangleIsTheFirstMarkersAndTheHighlightASquareAroundIt) {
    auto group = makeRef<LocationMapMarkerGroup>();
    auto first = makeRef<LocationMapMarker>(NSMakePoint(7, 48), 0, nullptr, 4, 0);
    first->setMarkerRect(NSMakeRect(100, 200, 32, 39));
    auto second = makeRef<LocationMapMarker>(NSMakePoint(8, 48), 0, nullptr, 4, 1);
    second->setMarkerRect(NSMakeRect(300, 10, 32, 39));
    group->addMarker(first.get());
    group->addMarker(second.get());
    EXPECT_TRUE(second->isInGroup());
    const NSRect b = group->boundingRect(), h = group->highlightRect();
    EXPECT_EQ(std::vector<double>({b.origin.x, b.origin.y, b.size.width, b.size.height}), std::vector<double>({100, 200, 32, 39}));
    // Side 39 + 10 around the centre (116, 219.5).
    EXPECT_EQ(std::vector<double>({h.origin.x, h.origin.y, h.size.width}), std::vector<double>({116 - 19.5 - 5, 219.5 - 19.5 - 5, 49}));
    EXPECT_EQ(std::string(group->description()->UTF8String()), "LocationMapMarkerGroup: marker count = 2");
}

TEST_F(MarkerGroup, TheLabelIsTheFinestNameAllPhotosShareOrACombination) {
    struct Case {
        std::vector<LocationPlaceNames> photos;
        const char *label;
    } cases[] = {
        {{names("France", "Île-de-France", "Paris"), names("France", "Île-de-France", "Paris")}, "Paris"},
        {{names("France", "Île-de-France", "Paris"), names("France", "Rhône-Alpes", "Lyon")}, "Paris and Lyon"},
        {{names("France", "IdF", "Paris"), names("France", "IdF", "Versailles"), names("France", "IdF", "Meaux")},
         "Paris and 2 other cities"},
        // Five cities: too many to name, the shared province follows.
        {{names("France", "IdF", "A"), names("France", "IdF", "B"), names("France", "IdF", "C"), names("France", "IdF", "D"),
          names("France", "IdF", "E")},
         "IdF"},
        {{names("France", "", ""), names("Germany", "", "")}, "Several countries"},
        {{names("", "", "")}, "Unknown place"},
    };
    for (const Case &c : cases) {
        auto group = makeRef<LocationMapMarkerGroup>();
        for (const LocationPlaceNames &n : c.photos) group->evaluateLabels(n);
        EXPECT_EQ(std::string(group->bestLabel()->UTF8String()), c.label);
    }
    EXPECT_EQ(labelOf({names("France", "IdF", "Paris")}), "Paris");
}

TEST_F(MarkerGroup, APinJoinsWhenItOverlapsAndItsCountryAndProvinceAgree) {
    auto group = makeRef<LocationMapMarkerGroup>();
    auto first = makeRef<LocationMapMarker>(NSMakePoint(7, 48), 0, nullptr, 4, 0);
    first->setMarkerRect(NSMakeRect(100, 200, 32, 39));
    group->addMarker(first.get());
    group->evaluateLabels(names("France", "IdF", "Paris"));
    auto near = makeRef<LocationMapMarker>(NSMakePoint(7, 48), 0, nullptr, 4, 1);
    near->setMarkerRect(NSMakeRect(105, 205, 32, 39));
    auto far = makeRef<LocationMapMarker>(NSMakePoint(7, 48), 0, nullptr, 4, 2);
    far->setMarkerRect(NSMakeRect(400, 400, 32, 39));
    EXPECT_TRUE(group->shouldAddMarker(near.get(), names("France", "IdF", "Versailles")));
    EXPECT_FALSE(group->shouldAddMarker(near.get(), names("France", "Bretagne", "Rennes")));
    EXPECT_FALSE(group->shouldAddMarker(near.get(), names("Germany", "IdF", "Paris")));
    EXPECT_FALSE(group->shouldAddMarker(far.get(), names("France", "IdF", "Paris")));
    EXPECT_FALSE(group->shouldAddMarker(near.get(), static_cast<KRPhotoInfo *>(nullptr)));
}

}  // namespace
