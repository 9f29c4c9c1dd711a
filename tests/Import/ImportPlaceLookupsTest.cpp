// Photos imported with a position have their place looked up: the importer
// starts a lookup from the file's metadata and hands over the new photo while
// the place subsystem's lock is held.
#include "Import/ImportPlaceLookups.h"

#include "Import/ImportSession2.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include "ImportLibraryFixture.h"
#include "ImportTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

void put16(std::vector<uint8_t> &out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(v >> shift));
}
void entry(std::vector<uint8_t> &out, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    put16(out, tag);
    put16(out, type);
    put32(out, count);
    put32(out, value);
}

// The JPEG with an EXIF block (little-endian TIFF, laid out by hand) holding
// only a GPS position: N 48.5745, E 7.8155 (degrees as one rational each).
std::vector<uint8_t> withGPS(const std::vector<uint8_t> &jpeg) {
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0};
    put32(tiff, 8);
    put16(tiff, 1);                        // IFD0: one entry
    entry(tiff, 0x8825, 4, 1, 26);         // GPS IFD at 26
    put32(tiff, 0);
    put16(tiff, 4);                        // GPS IFD: four entries, data at 80
    entry(tiff, 1, 2, 2, 'N');
    entry(tiff, 2, 5, 3, 80);
    entry(tiff, 3, 2, 2, 'E');
    entry(tiff, 4, 5, 3, 104);
    put32(tiff, 0);
    for (uint32_t v : {485745u, 10000u, 0u, 1u, 0u, 1u, 78155u, 10000u, 0u, 1u, 0u, 1u}) put32(tiff, v);
    std::vector<uint8_t> app1 = {0xFF, 0xE1};
    const size_t length = 2 + 6 + tiff.size();
    app1.insert(app1.end(), {uint8_t(length >> 8), uint8_t(length)});
    app1.insert(app1.end(), {'E', 'x', 'i', 'f', 0, 0});
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);  // SOI
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

struct RecordingPlaces : ImportPlaceLookups {
    id lookupForItem(double latitude, double longitude, double) override {
        std::lock_guard<std::mutex> hold(mutex);
        asked.push_back({latitude, longitude});
        return NSNumber::numberWithInt(int(asked.size()));
    }
    void setPhoto(const id &lookup, KRPhotoInfo *photo) override {
        handedOver.push_back({kr_cast<NSNumber>(lookup)->intValue(), photo ? photo->key() : 0u, locked});
    }
    void lock() override { locked = true; }
    void unlock() override { locked = false; }
    struct HandOver {
        int lookup;
        uint32_t photoKey;
        bool whileLocked;
    };
    std::mutex mutex;
    std::vector<std::pair<double, double>> asked;
    std::vector<HandOver> handedOver;
    bool locked = false;
};

class ImportPlaceLookupsTest : public import_test::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        db = upgrade();
        ImportSetPlaceLookups(&places);
        token = NSNotificationCenter::defaultCenter()->addObserverForName("ICPostImport"_ns, nullptr,
                                                                          [this](NSNotification *) { ended = true; });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        ImportSetPlaceLookups(nullptr);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("GeocodeLookupPreference"_ns);
        LibraryTest::TearDown();
    }
    void import(const std::vector<std::string> &paths) {
        auto session = makeRef<ImportSession2>();
        session->initWithDB(db, nullptr);
        session->setRootPath(db->root());
        session->setCopyToLibrary(true);
        auto list = NSMutableArray::array();
        for (const std::string &p : paths) list->addObject(NSString::stringWithUTF8String(p));
        ASSERT_TRUE(session->importFiles(list, true));
        ASSERT_TRUE(NSRunLoop::runUntil([this] { return ended; }, 120));
    }
    std::vector<std::string> files() {
        fs::create_directories(outside.file("trip"));
        const std::string placed = outside.file("trip/placed.jpg"), plain = outside.file("trip/plain.jpg");
        import_test::writeAll(placed, withGPS(kr_test::patternJPEG(20, 12, kr_test::Pattern::Gradient)));
        import_test::writeAll(plain, kr_test::patternJPEG(22, 12, kr_test::Pattern::Gradient));
        return {placed, plain};
    }

    ImageDB *db = nullptr;
    import_test::ScratchFolder outside;
    RecordingPlaces places;
    id token;
    bool ended = false;
};

TEST_F(ImportPlaceLookupsTest, APhotoWithAPositionIsLookedUpAndHandedOverUnderTheLock) {
    NSUserDefaults::standardUserDefaults()->setInteger(2, "GeocodeLookupPreference"_ns);
    import(files());
    ASSERT_EQ(places.asked.size(), 1u);  // the photo without a position asks nothing
    EXPECT_NEAR(places.asked[0].first, 48.5745, 1e-6);
    EXPECT_NEAR(places.asked[0].second, 7.8155, 1e-6);
    ASSERT_EQ(places.handedOver.size(), 1u);
    EXPECT_EQ(places.handedOver[0].lookup, 1);
    EXPECT_NE(places.handedOver[0].photoKey, 0u);
    EXPECT_TRUE(places.handedOver[0].whileLocked);
    EXPECT_FALSE(places.locked);
}

TEST_F(ImportPlaceLookupsTest, NothingIsAskedWhileLookupsAreNotAllowed) {
    NSUserDefaults::standardUserDefaults()->setInteger(0, "GeocodeLookupPreference"_ns);
    import(files());
    EXPECT_TRUE(places.asked.empty());
    EXPECT_TRUE(places.handedOver.empty());
}

}  // namespace
