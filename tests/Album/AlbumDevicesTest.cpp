// Albums of devices and mounted libraries: a mounted library shows as a
// read-only library album, phones are ignored when asked, and ejecting
// sends the album's eject once.
#include "AlbumTestSupport.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumVolumes.h"
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "SqDB/Generated/SqAlbum.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

namespace {

class FakeHost : public AlbumAppHost {
public:
    FakeHost() { AlbumSetAppHost(this); }
    ~FakeHost() override { AlbumSetAppHost(nullptr); }
    Ref<NSObject> cameraAlbumForDevice(const id &device) override {
        ++camerasMade;
        return makeRef<AlbumTestCameraAlbum>(device);
    }
    Ref<NSDictionary> devicePropertyDictionary(const id &device) override { return kr_cast<NSDictionary>(device); }
    void unmountAndEjectDeviceAtPath(const Ref<NSString> &path) override { unmounted.push_back(path->UTF8String()); }
    void addDocument(DBDocument *) override { ++shown; }
    void removeDocument(DBDocument *document) override { removed += document ? 1 : 0; }
    id libraryDocumentOnVolume(const Ref<NSString> &mountPoint, bool readOnly) override {
        asked.push_back(mountPoint->UTF8String());
        return mountPoint->isEqualToString(volume) && readOnly ? library : nullptr;
    }
    int camerasMade = 0, shown = 0, removed = 0;
    Ref<NSString> volume;
    id library;
    std::vector<std::string> asked;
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

namespace {

// A converted library in its own folder, opened again as a mounted (read-only) document.
Ref<DBDocument> mountedLibrary(const std::string &library) {
    AlbumTestPinEnvironment();
    AlbumMgr::installStoreFactories();
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
    if (!oldlib::writeImages(library, lib) || !oldlib::writeGeneration3(library, lib)) return nullptr;
    auto convert = makeRef<DBDocument>();
    if (!convert->setRoot(NSString::stringWithUTF8String(library), true)) return nullptr;
    convert->close();
    auto mounted = makeRef<DBDocument>();
    mounted->setIsMounted(true);
    return mounted->setRoot(NSString::stringWithUTF8String(library), true) ? mounted : nullptr;
}

}  // namespace

TEST(AlbumDevicesTest, MountedLibraryShowsAsReadOnlyLibraryAlbum) {
    FakeHost host;
    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder root;
    const std::string library = root.path + "/Holiday Disc";
    auto mounted = mountedLibrary(library);
    ASSERT_TRUE(mounted);
    auto *mgr2 = dynamic_cast<AlbumMgr *>(mounted->albumMgr());
    ASSERT_TRUE(mgr2);
    AlbumMgr mgr(nullptr, nullptr);
    // The volume appears in the mount table (the library's folder stands for its mount point).
    host.volume = ns(library.c_str());
    host.library = mounted;
    std::string escaped = library;
    for (size_t at; (at = escaped.find(' ')) != std::string::npos;) escaped.replace(at, 1, "\\040");
    const std::string system = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    const std::string disc = "41 22 11:0 / " + escaped + " ro,nosuid - udf /dev/sr0 ro\n";
    AlbumVolumeMonitor volumes(&mgr);
    volumes.refreshFromText(system + disc);
    volumes.refreshFromText(system + disc);  // each volume is asked about once
    EXPECT_EQ(host.asked, (std::vector<std::string>{"/", library}));
    EXPECT_EQ(volumes.mountedLibraries(), std::vector<std::string>{library});
    Album *album = mgr2->firstAlbumInGroup(kArchiveAlbumGroup);
    ASSERT_TRUE(album);
    EXPECT_TRUE(album->name()->isEqualToString("Holiday Disc"_ns));
    EXPECT_TRUE(mgr2->readOnly());
    EXPECT_FALSE(album->isPersistent());
    EXPECT_FALSE(album->allowsModification());
    EXPECT_EQ(album->ejectAction(), 1);  // a volume is ejected by the workspace
    EXPECT_EQ(host.shown, 1);
    // The library's own albums move below its library album.
    bool favourites = false;
    for (const auto &child : album->children()) favourites = favourites || child->name()->isEqualToString("Favourites"_ns);
    EXPECT_TRUE(favourites);
    EXPECT_FALSE(mgr2->peopleAlbum());  // none for a mounted library
    volumes.refreshFromText(system);
    EXPECT_EQ(host.removed, 1);
    EXPECT_TRUE(volumes.mountedLibraries().empty());
    mounted->close();
}

namespace {

// Counts the album manager's 'amch' masks.
struct ListChanges {
    explicit ListChanges(AlbumMgr &mgr) {
        MessageReceiverInit(&receiver, handle, this);
        MessageSenderAddReceiver(mgr.messageSender(), &receiver);
    }
    ~ListChanges() { MessageReceiverDispose(&receiver); }
    static void handle(uint32_t code, SupportWord, SupportWord data2, SupportWord, void *self) {
        if (code == kMsgAlbumListChanged) static_cast<ListChanges *>(self)->masks.push_back(*reinterpret_cast<uint64_t *>(data2));
    }
    MessageReceiver receiver{};
    std::vector<uint64_t> masks;
};

}  // namespace

TEST(AlbumDevicesTest, CamerasAndRecordersComeAndGoWithTheirDevices) {
    AlbumTestPinEnvironment();
    FakeHost host;
    AlbumMgr mgr(nullptr, nullptr);
    ListChanges changes(mgr);
    NSUserDefaults::standardUserDefaults()->setObject(NSNumber::numberWithInt(0), "ImportIgnoreFonixaPref"_ns);
    auto camera = phone("Other");
    mgr._newCamera(camera);
    ASSERT_TRUE(mgr.lastCamera());
    EXPECT_EQ(dynamic_cast<DeviceAlbum *>(mgr.lastCamera())->icObject(), camera);
    EXPECT_EQ(changes.masks, (std::vector<uint64_t>{0x2, 0x12}));
    mgr._removedCamera(phone("Other"));  // an equal device
    EXPECT_FALSE(mgr.lastCamera());
    EXPECT_FALSE(mgr.firstAlbumInGroup(kCameraGroup));

    // The disc's name is made unique among the albums the user names (discs are not among them).
    auto users = makeRef<Album>();
    users->setName("untitled disc"_ns);
    mgr.addAlbum(users, nullptr);
    auto first = makeRef<NSObject>(), second = makeRef<NSObject>();
    mgr._newRecorder(first);
    mgr._newRecorder(second);
    auto discs = mgr.albumsInGroup(kMountedDiscGroup);
    ASSERT_EQ(discs.size(), 2u);
    EXPECT_TRUE(discs[0]->name()->isEqualToString("Untitled Disc 2"_ns));
    EXPECT_TRUE(discs[1]->name()->isEqualToString("Untitled Disc 2"_ns));
    EXPECT_EQ(discs[0]->ejectAction(), 1);
    mgr._removedRecorder(first);
    discs = mgr.albumsInGroup(kMountedDiscGroup);
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(dynamic_cast<DiscAlbum *>(discs[0])->device(), second);
}

TEST(AlbumDevicesTest, AlbumsDroppedOnADiscGiveTheirPhotosOnce) {
    AlbumTestPinEnvironment();
    auto disc = DiscAlbum::initWithDevice(makeRef<NSObject>());
    auto a = makeRef<Album>(), b = makeRef<Album>();
    a->addPhotoKeys({1, 2});
    b->addPhotoKeys({2, 3});
    disc->acceptAlbumDrop({a, b});
    EXPECT_EQ(disc->photoKeys(), (std::vector<Key>{1, 2, 3}));
    EXPECT_EQ(a->parent(), disc.get());
    EXPECT_EQ(disc->children().size(), 2u);
}

TEST(AlbumDevicesTest, MountTableLinesAreReadWithTheirEscapes) {
    const char *table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:35 / /proc rw,nosuid - proc proc rw\n"
        "41 22 11:0 / /media/Holiday\\040Disc ro,nosuid master:3 - iso9660 /dev/sr0 ro\n"
        "42 22 0:50 / /mnt/share rw - nfs4 server:/photos rw\n"
        "garbage line without a separator\n"
        "43 22 0:51 / relative rw - ext4 /dev/sdb1 rw\n"
        "44 22 0:52 / /mnt/cut rw -\n";
    auto volumes = AlbumParseMountInfo(table);
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_EQ(volumes[2].mountPoint, "/media/Holiday Disc");
    EXPECT_TRUE(volumes[2].readOnly);
    EXPECT_EQ(volumes[2].fsType, "iso9660");
    EXPECT_FALSE(volumes[0].readOnly);
    EXPECT_FALSE(volumes[1].isVolume());  // proc
    EXPECT_TRUE(volumes[3].isNetwork());
    EXPECT_EQ(volumes[3].source, "server:/photos");
}

TEST(AlbumDevicesTest, ANetworkSharedLibraryShowsItsOwnAlbumsAsShared) {
    FakeHost host;
    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder root;
    auto shared = mountedLibrary(root.path + "/Anna's Photos");
    ASSERT_TRUE(shared);
    auto *mgr2 = dynamic_cast<AlbumMgr *>(shared->albumMgr());
    ASSERT_TRUE(mgr2);
    Ref<Album> library(mgr2->archiveAlbum());
    ASSERT_TRUE(library);
    AlbumMgr mgr(nullptr, nullptr);
    ListChanges changes(mgr);
    mgr._networkDocMounted(NSDictionary::dictionaryWithObjectsAndKeys(shared, "DBDocument"_ns,
                                                                       NSNumber::numberWithInt(0x8), "DBDocumentAlbumGroup"_ns));
    EXPECT_TRUE(library->name()->isEqualToString("Anna's Photos"_ns));
    EXPECT_TRUE(library->isRemovable());
    EXPECT_EQ(library->group(), 0x8u);  // the given group alone
    EXPECT_EQ(library->ejectAction(), 2);
    EXPECT_TRUE(mgr2->readOnly());
    Album *favourites = nullptr;
    for (const auto &child : library->children())
        if (child->name()->isEqualToString("Favourites"_ns)) favourites = child.get();
    ASSERT_TRUE(favourites);
    EXPECT_FALSE(favourites->isPersistent());
    EXPECT_FALSE(favourites->isRemovable());
    EXPECT_EQ(favourites->group(), 0x8u);
    EXPECT_EQ(kr::toStdString(favourites->sqAlbum()->iconImageName), "sl-icon-small_sharedAlbum");
    EXPECT_EQ(changes.masks, std::vector<uint64_t>{0x12});
    EXPECT_EQ(host.shown, 0);  // the source list is not told
    library = nullptr;
    shared->close();
}
