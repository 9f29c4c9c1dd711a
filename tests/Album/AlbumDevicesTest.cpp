// Albums of devices and mounted libraries: a mounted library shows as a
// read-only library album, phones are ignored when asked, and ejecting
// sends the album's eject once.
#include "AlbumTestSupport.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

namespace {

class FakeHost : public AlbumAppHost {
public:
    FakeHost() { AlbumSetAppHost(this); }
    ~FakeHost() override { AlbumSetAppHost(nullptr); }
    Ref<NSObject> cameraAlbumForDevice(const id &) override {
        ++camerasMade;
        return makeRef<CameraAlbum>();
    }
    Ref<NSDictionary> devicePropertyDictionary(const id &device) override { return kr_cast<NSDictionary>(device); }
    void unmountAndEjectDeviceAtPath(const Ref<NSString> &path) override { unmounted.push_back(path->UTF8String()); }
    void addDocument(DBDocument *) override { ++shown; }
    int camerasMade = 0, shown = 0;
    std::vector<std::string> unmounted;
};

// An album whose eject, like the library album's, asks the manager again.
class EjectCounter : public Album {
public:
    void eject() override {
        ++ejects;
        if (mgr) mgr->ejectAlbum(Ref<Album>(this));
    }
    AlbumMgr *mgr = nullptr;
    int ejects = 0;
};

Ref<NSDictionary> phone(const char *model) {
    return NSDictionary::dictionaryWithObject(NSDictionary::dictionaryWithObject(ns(model), "modelName"_ns), "deviceDatabase"_ns);
}

}  // namespace

TEST(AlbumDevicesTest, PhonesAreIgnoredWhenAskedAndEjectIsSentOnce) {
    AlbumTestPinEnvironment();
    FakeHost host;
    AlbumMgr mgr(nullptr, nullptr);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(NSNumber::numberWithInt(1), "ImportIgnoreFonixaPref"_ns);
    mgr._newCamera(phone("Zenta Fonixa"));
    EXPECT_EQ(host.camerasMade, 0);
    mgr._newCamera(phone("Other"));
    EXPECT_EQ(host.camerasMade, 1);
    defaults->setObject(NSNumber::numberWithInt(0), "ImportIgnoreFonixaPref"_ns);
    mgr._newCamera(phone("Zenta Fonixa"));
    EXPECT_EQ(host.camerasMade, 2);
    EXPECT_EQ(mgr.cameraAlbums().size(), 2u);

    auto album = makeRef<EjectCounter>();
    album->mgr = &mgr;
    album->setEjectAction(1);
    album->setEjectPath(""_ns);
    mgr.addAlbum(album, nullptr);
    mgr.ejectAlbum(album);
    EXPECT_EQ(album->ejects, 1);
    EXPECT_FALSE(mgr.albumWithKey(album->key()) && mgr.albumList().back() == album);
    auto withPath = makeRef<EjectCounter>();
    withPath->setEjectAction(1);
    withPath->setEjectPath("/media/disc"_ns);
    mgr.ejectAlbum(withPath);
    EXPECT_EQ(withPath->ejects, 0);
    EXPECT_EQ(host.unmounted, std::vector<std::string>{"/media/disc"});
}

TEST(AlbumDevicesTest, MountedLibraryShowsAsReadOnlyLibraryAlbum) {
    AlbumTestPinEnvironment();
    AlbumMgr::installStoreFactories();
    FakeHost host;
    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder root;
    const std::string library = root.path + "/Holiday Disc";
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
    ASSERT_TRUE(oldlib::writeImages(library, lib));
    ASSERT_TRUE(oldlib::writeGeneration3(library, lib));
    {
        auto convert = makeRef<DBDocument>();
        ASSERT_TRUE(convert->setRoot(NSString::stringWithUTF8String(library), true));
        convert->close();
    }
    auto mounted = makeRef<DBDocument>();
    mounted->setIsMounted(true);
    ASSERT_TRUE(mounted->setRoot(NSString::stringWithUTF8String(library), true));
    auto *mgr2 = dynamic_cast<AlbumMgr *>(mounted->albumMgr());
    ASSERT_TRUE(mgr2);
    AlbumMgr mgr(nullptr, nullptr);
    mgr._docMounted(NSDictionary::dictionaryWithObjectsAndKeys(mounted, "DBDocument"_ns, ns(library.c_str()),
                                                                "DBDocumentMountPoint"_ns));
    Album *album = mgr2->firstAlbumInGroup(kArchiveAlbumGroup);
    ASSERT_TRUE(album);
    EXPECT_TRUE(album->name()->isEqualToString("Holiday Disc"_ns));
    EXPECT_TRUE(mgr2->readOnly());
    EXPECT_FALSE(album->isPersistent());
    EXPECT_FALSE(album->allowsModification());
    EXPECT_EQ(album->ejectAction(), 2);
    EXPECT_EQ(host.shown, 1);
    // The library's own albums move below its library album.
    bool favourites = false;
    for (const auto &child : album->children()) favourites = favourites || child->name()->isEqualToString("Favourites"_ns);
    EXPECT_TRUE(favourites);
    EXPECT_FALSE(mgr2->peopleAlbum());  // none for a mounted library
    mounted->close();
}
