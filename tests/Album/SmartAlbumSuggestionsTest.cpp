// Suggested values of the smart-album editor: frequency lists with their
// thresholds and orders, and camera models shown with their makes.
#include "AlbumTestSupport.h"

#include "Album/SmartAlbumSuggestions.h"

namespace {

std::vector<std::string> texts(const Ref<NSArray> &a) {
    std::vector<std::string> out;
    for (const id &o : *a) out.push_back(kr_cast<NSString>(o)->UTF8String());
    return out;
}

SmartAlbumSuggestions over(std::vector<SuggestionPhoto> photos) {
    return SmartAlbumSuggestions([photos](const std::function<void(const SuggestionPhoto &)> &visit) {
        for (const auto &p : photos) visit(p);
    });
}

SuggestionPhoto iso(int16_t v) {
    SuggestionPhoto p;
    p.iso = v;
    return p;
}

}  // namespace

TEST(SmartAlbumSuggestionsTest, FrequencyListsFollowTheirThresholds) {
    AlbumTestPinEnvironment();
    EXPECT_TRUE(texts(over({}).commonISOs()).empty());
    // 1000 photos: the threshold is 20; after five values, a value of 20 photos or fewer ends the list.
    std::vector<SuggestionPhoto> photos;
    auto add = [&](int16_t v, int count) {
        for (int i = 0; i < count; ++i) photos.push_back(iso(v));
    };
    add(100, 50), add(200, 50), add(400, 40), add(800, 30), add(1600, 25), add(3200, 24), add(50, 21), add(64, 20);
    add(0, 1000 - int(photos.size()));
    auto s = over(photos);
    // 100 and 200 share a count: only 200 is offered.
    EXPECT_EQ(texts(s.commonISOs()), (std::vector<std::string>{"50", "200", "400", "800", "1600", "3200"}));

    SuggestionPhoto a, b, c;
    a.fNumber = 2.84, b.fNumber = 2.76, c.focalLength = 50.126;
    auto apertures = over({a, b, c});
    EXPECT_EQ(texts(apertures.commonApertures()), (std::vector<std::string>{"f/2.8"}));
    EXPECT_EQ(texts(apertures.commonFocalLengths()), (std::vector<std::string>{"50.13 mm"}));

    SuggestionPhoto slow, fast;
    slow.exposureTime = 1.0 / 60, fast.exposureTime = 1.0 / 125;
    EXPECT_EQ(texts(over({fast, slow}).commonShutterSpeeds()), (std::vector<std::string>{"1/60", "1/125"}));
}

TEST(SmartAlbumSuggestionsTest, CameraModelsWithMakes) {
    AlbumTestPinEnvironment();
    EXPECT_TRUE(SmartAlbumSuggestions::displayName("Z5"_ns, "Acme Camera Works"_ns)->isEqualToString("Acme Z5"_ns));
    EXPECT_TRUE(SmartAlbumSuggestions::displayName("ACME Z5"_ns, "Acme"_ns)->isEqualToString("ACME Z5"_ns));
    EXPECT_TRUE(SmartAlbumSuggestions::displayName("Z5"_ns, nullptr)->isEqualToString(" Z5"_ns));
    EXPECT_TRUE(SmartAlbumSuggestions::displayName("Z5"_ns, "Kodak Camera"_ns)->isEqualToString("Kodak Camera Z5"_ns));
    EXPECT_TRUE(SmartAlbumSuggestions::displayName("Kodak DC"_ns, "Acme"_ns)->isEqualToString("Kodak DC"_ns));

    SuggestionPhoto p1, p2, p3;
    p1.cameraModel = "Z10"_ns, p1.make = "Acme"_ns;
    p2.cameraModel = "z10"_ns, p2.make = "Other"_ns;  // met before
    p3.cameraModel = "Z9"_ns, p3.make = "Acme"_ns;
    auto s = over({p1, p2, p3});
    EXPECT_EQ(texts(s.cameraModelsWithMakes()), (std::vector<std::string>{"Acme Z9", "Acme Z10"}));
    EXPECT_TRUE(s.cameraModelFromModelWithMake("Acme Z10"_ns)->isEqualToString("Z10"_ns));
    EXPECT_TRUE(s.cameraModelWithMakeFromCameraModel("Z9"_ns)->isEqualToString("Acme Z9"_ns));
    EXPECT_TRUE(s.cameraModelFromModelWithMake("missing"_ns)->isEqualToString("missing"_ns));
}
