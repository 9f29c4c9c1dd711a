// Shared-library albums over a python server written from the byte layouts:
// upper keys and unique ids, the common settings and kinds, a library album
// before and after its database is faulted in, its remote albums and their
// keys, a server without a database, the locked icons, the settings and eject.
#include "RemoteLibraryFixture.h"
#include "Sharing/Client/DPAPAlbums.h"
#include "SqDB/Generated/SqAlbum.h"
#include "Sharing/Client/DPAPClientDatabase.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class Host : public DPAPAlbumHost {
public:
    void setLoadingString(const Ref<NSString>& text) override {
        loading.push_back(text ? text->UTF8String() : "(nil)");
    }
    void selectArchiveAlbum() override { calls.push_back("selectArchiveAlbum"); }
    Album* currentAlbum() override { return current; }
    void unloadDPAPDatabaseAlbum(DPAPDatabaseAlbum*) override { calls.push_back("unloadDPAPDatabaseAlbum"); }
    void willRequireDataForDPAPPhotos(KRPhotoList*, const std::string& field) override { calls.push_back(field); }

    std::vector<std::string> loading, calls;
    Album* current = nullptr;
};

std::string Icon(Album* album, bool large) {
    const Ref<NSString>& name = large ? album->sqAlbum()->largeIconImageName : album->sqAlbum()->iconImageName;
    return name ? name->UTF8String() : "";
}

// The remote-library fixture with a recording album host in place of the
// application controller.
class DPAPAlbumTest : public remote::RemoteLibraryTest {
protected:
    void SetUp() override {
        remote::RemoteLibraryTest::SetUp();
        DPAPAlbumHost::setShared(&host);
    }
    void TearDown() override {
        DPAPAlbumHost::setShared(nullptr);
        remote::RemoteLibraryTest::TearDown();
    }

    // A session of the python server (TXT entries as given).
    std::shared_ptr<DMAPClientService> start(const std::string& mode,
                                             std::vector<std::pair<std::string, std::string>> txt = {}) {
        if (!startPython(mode)) return nullptr;
        service->readTXTRecord(txt);
        return service;
    }
    bool requested(const std::string& path) const {
        std::ifstream in(log());
        for (std::string line; std::getline(in, line);)
            if (line == path) return true;
        return false;
    }

    Host host;
};

TEST_F(DPAPAlbumTest, UpperKeysCountDownAndMakeTheUniqueId) {
    auto first = makeRef<DPAPContainerAlbum>(1);
    auto second = makeRef<DPAPBrowserAlbum>();  // not a shared-library album: no upper key
    auto third = makeRef<DPAPContainerAlbum>(2);
    auto fourth = makeRef<DPAPContainerAlbum>(3);
    EXPECT_EQ(third->zentascriptUpperKey(), first->zentascriptUpperKey() - 1);
    EXPECT_EQ(fourth->zentascriptUpperKey(), first->zentascriptUpperKey() - 2);
    first->setKey(5);
    if (first->zentascriptUpperKey() == 4294967295u) {
        EXPECT_EQ(first->uniqueID(), 18446744069414584325ull);
    }
    fourth->setKey(7);
    EXPECT_EQ(fourth->uniqueID() >> 32, fourth->zentascriptUpperKey());
    EXPECT_EQ(fourth->uniqueID() & 0xFFFFFFFF, 7u);
}

TEST_F(DPAPAlbumTest, KindsAndCommonSettings) {
    auto group = makeRef<DPAPBrowserAlbum>();
    auto remote = makeRef<DPAPContainerAlbum>(11);
    struct Case {
        Album* album;
        uint32_t type;
        bool selectable;
        const char *small, *large;
    } cases[] = {
        {group.get(), FourCC("aluk"), false, "sl-icon-small_sharedPhotos", "sl-icon_sharedPhotos"},
        {remote.get(), FourCC("papa"), true, "sl-icon-small_sharedAlbum", "sl-icon_sharedAlbum"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.album->isSelectable(), c.selectable);
        EXPECT_EQ(Icon(c.album, false), c.small);
        EXPECT_EQ(Icon(c.album, true), c.large);
        EXPECT_EQ(c.album->group(), 0x80u);
        EXPECT_FALSE(c.album->isRemovable());
        EXPECT_FALSE(c.album->isPersistent());
        EXPECT_FALSE(c.album->allowsModification());
        EXPECT_FALSE(c.album->allowsReorder());
        EXPECT_EQ(c.album->acceptsAlbumDrop() + c.album->acceptsExternalDrop() + c.album->acceptsInternalDrop(), 0u);
        EXPECT_EQ(c.album->ejectAction(), 0);
        EXPECT_TRUE(c.album->showsChildren());
        EXPECT_FALSE(c.album->showDates());
        EXPECT_FALSE(c.album->showRolls());
    }
    EXPECT_EQ(group->aeAlbumType(), FourCC("aluk"));
    EXPECT_EQ(remote->aeAlbumType(), FourCC("papa"));
    EXPECT_TRUE(group->deepDelete());
    EXPECT_FALSE(remote->deepDelete());
    std::string raised;
    try {
        makeRef<DPAPAlbum>()->dpapService();
    } catch (const NSExceptionError& error) {
        raised = error.name()->UTF8String();
    }
    EXPECT_EQ(raised, "ImplementationHoleException");
}

TEST_F(DPAPAlbumTest, LibraryAlbumFaultsInAndMakesItsRemoteAlbums) {
    ASSERT_TRUE(start("open"));
    auto library = makeRef<DPAPDatabaseAlbum>(service);
    EXPECT_EQ(library->aeAlbumType(), FourCC("papl"));
    EXPECT_TRUE(library->deepDelete());
    EXPECT_EQ(std::string(library->name()->UTF8String()), "Python Library");
    EXPECT_EQ(Icon(library.get(), false), "sl-icon-small_sharedLibrary-off");
    EXPECT_EQ(Icon(library.get(), true), "sl-icon_sharedLibrary-off");
    EXPECT_EQ(library->numberOfVisibleChildren(), 0);  // nothing known before the fault-in
    EXPECT_EQ(library->visibleCount(), 0);
    EXPECT_EQ(std::string(library->nameWithCount()->UTF8String()), "Python Library");
    EXPECT_TRUE(library->isSelectable());  // the server speaks version 1
    EXPECT_FALSE(library->isEjectable());
    EXPECT_FALSE(requested("/databases"));

    library->albumWillBeSelected();
    EXPECT_FALSE(library->faultDidFail());
    EXPECT_TRUE(requested("/databases"));
    EXPECT_FALSE(requested("/databases/1/containers"));
    EXPECT_EQ(library->numberOfVisibleChildren(), 3);  // 4 containers, the base has no album
    EXPECT_EQ(host.loading.size(), 1u);
    EXPECT_EQ(Icon(library.get(), false), "sl-icon-small_sharedPhotos");
    EXPECT_EQ(Icon(library.get(), true), "sl-icon_sharedPhotos");
    EXPECT_TRUE(library->isEjectable());  // logged in

    std::vector<std::string> names;
    std::vector<Album*> children = library->visibleChildren();
    for (Album* child : children) names.push_back(child->name()->UTF8String());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Beach", "Empty", "Family"}));
    EXPECT_EQ(library->numberOfVisibleChildren(), 3);
    EXPECT_TRUE(requested("/databases/1/containers"));
    EXPECT_FALSE(requested("/databases/1/containers/12/items"));

    DPAPContainerAlbum* family = nullptr;
    for (Album* child : children)
        if (std::string(child->name()->UTF8String()) == "Family") family = kr_cast<DPAPContainerAlbum>(child);
    ASSERT_TRUE(family);
    EXPECT_EQ(family->dmapId(), 12u);
    EXPECT_EQ(family->databaseAlbum(), library.get());
    EXPECT_EQ(family->dpapService(), service);
    EXPECT_EQ(family->visibleCount(), 3);  // the listing's count
    family->albumWillBeSelected();
    EXPECT_TRUE(requested("/databases/1/containers/12/items"));
    EXPECT_EQ(family->photoKeys(), (std::vector<Key>{1, 3, 6}));  // the repeated 3 dropped
    EXPECT_EQ(family->visibleCount(), 3);
    library->albumDeselected();
    EXPECT_EQ(host.loading.back(), "(nil)");
}

TEST_F(DPAPAlbumTest, NoDatabaseMarksTheFaultFailed) {
    ASSERT_TRUE(start("nodb"));
    auto library = makeRef<DPAPDatabaseAlbum>(service);
    library->albumWillBeSelected();
    EXPECT_TRUE(library->faultDidFail());
    EXPECT_EQ(owner.errors.size(), 1u);  // told to the owner, without a request
    EXPECT_TRUE(host.loading.empty());
    EXPECT_TRUE(library->isInitialSelection());
}

TEST_F(DPAPAlbumTest, CountsBeyondTheIntegerRangeAreHeldToIt) {
    ASSERT_TRUE(start("huge"));
    auto library = makeRef<DPAPDatabaseAlbum>(service);
    library->albumWillBeSelected();
    EXPECT_EQ(library->numberOfVisibleChildren(), 2147483647);
    int checked = 0;
    for (Album* child : library->visibleChildren()) {
        if (std::string(child->name()->UTF8String()) != "Beach") continue;
        EXPECT_EQ(child->visibleCount(), 2147483647);
        ++checked;
    }
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(library->numberOfVisibleChildren(), 3);  // the albums made
}

TEST_F(DPAPAlbumTest, PasswordFromTheTXTRecordLocksTheIcons) {
    ASSERT_TRUE(start("open", {{"Version", "65537"}, {"Password", "true"}}));
    auto library = makeRef<DPAPDatabaseAlbum>(service);
    EXPECT_TRUE(library->isPasswordRequired());
    EXPECT_EQ(Icon(library.get(), false), "sl-icon-small_sharedLibrary-locked");
    EXPECT_EQ(Icon(library.get(), true), "sl-icon_sharedLibrary-locked");
}

TEST_F(DPAPAlbumTest, PreloadSettings) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_TRUE(DPAPDatabaseAlbum::_shouldPreloadThumbs());
    EXPECT_EQ(DPAPDatabaseAlbum::_thumbPreloadLimit(), 1000u);
    defaults->setBool(false, "DPAPDatabaseAlbum.shouldPreloadThumbs"_ns);
    defaults->setInteger(50, "DPAPDatabaseAlbum.thumbPreloadLimit"_ns);
    EXPECT_FALSE(DPAPDatabaseAlbum::_shouldPreloadThumbs());
    EXPECT_EQ(DPAPDatabaseAlbum::_thumbPreloadLimit(), 50u);
    defaults->setInteger(0, "DPAPDatabaseAlbum.thumbPreloadLimit"_ns);
    EXPECT_EQ(DPAPDatabaseAlbum::_thumbPreloadLimit(), 1000u);
}

TEST_F(DPAPAlbumTest, EjectWithARemoteAlbumShownSelectsTheLibraryFirst) {
    ASSERT_TRUE(start("open"));
    auto library = makeRef<DPAPDatabaseAlbum>(service);
    library->albumWillBeSelected();
    std::vector<Album*> children = library->visibleChildren();
    ASSERT_FALSE(children.empty());
    host.current = children[0];
    library->eject();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"selectArchiveAlbum", "unloadDPAPDatabaseAlbum"}));
    host.calls.clear();
    host.current = nullptr;
    library->eject();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"unloadDPAPDatabaseAlbum"}));
}

}  // namespace
