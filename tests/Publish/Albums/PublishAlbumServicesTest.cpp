// The albums' publishing services: plug-ins registered by service key, the
// network's state read from the interfaces' folder, the user texts of network
// errors, and what they ask of the program's windows through the publishing
// host: the document shown, the preferences, the library window's source
// list and the option alert on a library's window.
#include "Publish/Albums/PublishAlbumServices.h"

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Publish/Albums/PublishFakes.h"
#include "tests/Publish/Albums/FakePublishHost.h"
#include "tests/fixtures/AlertWindow.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Publish/TBUpdateServices.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The albums' host naming one library document's window.
class WindowOfDocument : public AlbumAppHost {
public:
    WindowOfDocument() { AlbumSetAppHost(this); }
    ~WindowOfDocument() override { AlbumSetAppHost(nullptr); }
    WindowOfDocument(const WindowOfDocument &) = delete;
    WindowOfDocument &operator=(const WindowOfDocument &) = delete;
    NSWindow *documentWindow(DBDocument *document) override {
        return document && document == shown ? window : nullptr;
    }
    DBDocument *shown = nullptr;
    NSWindow *window = nullptr;
};

class PublishAlbumServicesTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override { AlbumTestPinEnvironment(); }
    void TearDown() override {
        for (const Ref<PublishedAlbum> &album : made) album->prepareForRelease();
        AlbumSampleLibraryTest::TearDown();
    }
    // A published album of the library's first photo, in the library's tree.
    PublishedAlbum *published(const char *name) {
        db->beginWriteTransaction();
        Ref<PublishedAlbum> album = PublishedAlbum::initWithDB(db, db->nextKeyAndIncrement(), true);
        album->setName(NSString::stringWithUTF8String(std::string_view(name)));
        album->setGroup(kPublishedGroup);
        album->addWithArray(std::vector<uint32_t>{photos.front()});
        db->endTransaction();
        EXPECT_TRUE(services.addPublishedAlbum(*album, db, false));
        made.push_back(album);
        return album.get();
    }
    bool inTree(Album *album) {
        db->beginTransaction();
        const auto &albums = mgr->albumRecs();
        const bool found = std::find(albums.begin(), albums.end(), Ref<Album>(album)) != albums.end();
        db->endTransaction();
        return found;
    }

    PublishAlbumServices services;
    std::vector<Ref<PublishedAlbum>> made;
};

// A registered plug-in answers for its key before the plug-in manager; the
// last one registered wins, and an unregistered one no longer answers.
TEST_F(PublishAlbumServicesTest, RegisteredPluginsAnswerForTheirServiceKeyTheLastOneFirst) {
    FakePlugin first, second;
    const Ref<NSString> key = first.serviceKey();
    EXPECT_EQ(services.pluginForServiceKey(key), nullptr) << "no plug-in manager knows the test's service";
    services.registerPlugin(&first);
    services.registerPlugin(nullptr);
    services.registerPlugin(&second);
    EXPECT_EQ(services.pluginForServiceKey(key), &second);
    EXPECT_EQ(services.pluginForServiceKey(nullptr), nullptr);
    EXPECT_EQ(services.pluginForServiceKey("vnd.test.Other"_ns), nullptr);
    EXPECT_EQ(services.allPlugins(), (std::vector<AlbumPublishPlugin *>{&first, &second})) << "in registration order";
    services.unregisterPlugin(&second);
    EXPECT_EQ(services.pluginForServiceKey(key), &first);
    services.unregisterPlugin(&first);
    EXPECT_EQ(services.pluginForServiceKey(key), nullptr);
    EXPECT_TRUE(services.allPlugins().empty());
}

// The network as the publishing alerts see it, from the interfaces' states;
// the user texts of network errors.
TEST_F(PublishAlbumServicesTest, TheNetworkStateComesFromTheInterfacesAndErrorsHaveUserTexts) {
    const std::string net = root.file("net");
    auto state = [&](const char *name, const char *text) {
        std::filesystem::create_directories(net + "/" + name);
        std::ofstream(net + "/" + name + "/operstate") << text << "\n";
    };
    services.setNetworkFolder(net);
    state("lo", "unknown");
    state("eth0", "down");
    EXPECT_TRUE(services.canDoNetDiagnostics());
    EXPECT_TRUE(services.isNetworkDisconnected()) << "only the loopback one";
    state("wlan0", "up");
    EXPECT_FALSE(services.isNetworkDisconnected());
    ASSERT_EQ(services.interfaces().size(), 2u);
    EXPECT_EQ(services.interfaces()[0].name + " " + services.interfaces()[0].state, "eth0 down");
    EXPECT_EQ(services.interfaces()[1].name + " " + services.interfaces()[1].state, "wlan0 up");
    services.setNetworkFolder(root.file("no-such-folder"));
    EXPECT_TRUE(services.interfaces().empty());
    EXPECT_TRUE(services.isNetworkDisconnected());

    struct Case {
        const char *domain;
        NSInteger code;
        const char *url;
        const char *text;
    } cases[] = {
        {"NSURLErrorDomain", -1009, nullptr, "Network is unreachable."},
        {"NSURLErrorDomain", -1001, nullptr, "Request timed out."},
        {"NSURLErrorDomain", -1001, "http://example.net/a", "Request to http://example.net/a timed out."},
        {"KRHErrorDomain", 7, nullptr, "Request encountered an unexpected error (domain KRHErrorDomain / code 7)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Ref<NSString> text = services.errorDisplayStringForError(
            NSError::errorWithDomain(NSString::stringWithUTF8String(std::string_view(c.domain)), c.code, nullptr),
            c.url ? NSString::stringWithUTF8String(std::string_view(c.url)) : nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->UTF8String(), std::string(c.text));
    }
}

// The album shown is the current album of the host's current document; the
// online account opens the host's preferences.
TEST_F(PublishAlbumServicesTest, TheCurrentAlbumIsTheHostsCurrentDocumentsAndTheAccountOpensItsPreferences) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(2));
    PublishedAlbum *harbour = published("Harbour");
    Album *library = mgr->archiveAlbum();
    doc->setCurrentAlbum(harbour);
    EXPECT_FALSE(services.isCurrentAlbum(*harbour)) << "no host: no document is shown";

    FakePublishHost host;
    EXPECT_FALSE(services.isCurrentAlbum(*harbour)) << "the host shows no document";
    host.current = doc.get();
    host.archive = nullptr;
    EXPECT_TRUE(services.isCurrentAlbum(*harbour));
    EXPECT_FALSE(services.isCurrentAlbum(*library));
    doc->setCurrentAlbum(library);
    EXPECT_TRUE(services.isCurrentAlbum(*library));
    EXPECT_FALSE(services.isCurrentAlbum(*harbour));
    host.current = nullptr;
    host.archive = doc.get();
    EXPECT_FALSE(services.isCurrentAlbum(*library)) << "the document shown, not the application's";

    services.openNimboPrefPane();
    services.openNimboPrefPane();
    EXPECT_EQ(host.preferencePanels, 2);
}

// Deleting without a second unpublish goes to the source list of the
// album's library window, which the host names; without one the album stays.
TEST_F(PublishAlbumServicesTest, DeletingAnAlbumAsksTheHostForItsLibrarysWindow) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(2));
    PublishedAlbum *harbour = published("Harbour");
    services.deleteAlbumWithoutUnpublishing(*harbour);  // no host
    FakePublishHost host;
    services.deleteAlbumWithoutUnpublishing(*harbour);
    EXPECT_EQ(host.asked, std::vector<DBDocument *>{doc.get()});
    EXPECT_TRUE(inTree(harbour)) << "the library has no window";

    Ref<PublishedAlbum> loose = makeRef<PublishedAlbum>();
    services.deleteAlbumWithoutUnpublishing(*loose);
    EXPECT_EQ(host.asked.size(), 1u) << "an album of no library is not asked about";
}

// The option alert is a sheet on the window of the album's library; its
// button and check box reach the caller once, when it closes.
TEST_F(PublishAlbumServicesTest, TheOptionAlertIsASheetOnTheWindowOfTheAlbumsLibrary) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(2));
    PublishedAlbum *harbour = published("Harbour");
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
    NSApplication::sharedApplication();
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 800, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->makeKeyAndOrderFront(nullptr);
    std::vector<std::pair<NSInteger, bool>> answers;
    auto record = [&](NSInteger code, bool option) { answers.push_back({code, option}); };

    services.beginOptionAlert(*harbour, "Gone"_ns, "Not found."_ns, "Keep the photos"_ns, true, "Keep"_ns,
                              "Remove"_ns, record);
    EXPECT_EQ(window->attachedSheet(), nullptr) << "no host names the library's window";

    struct Case {
        const char *button;
        bool clickOption;
        std::pair<NSInteger, bool> answer;
    } cases[] = {
        {"Keep", false, {1, true}},
        {"Remove", true, {0, false}},
    };
    WindowOfDocument albums;
    albums.shown = doc.get();
    albums.window = window.get();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        answers.clear();
        services.beginOptionAlert(*harbour, "Gone"_ns, "Not found."_ns, "Keep the photos"_ns, true, "Keep"_ns,
                                  "Remove"_ns, record);
        Ref<NSWindow> sheet(window->attachedSheet());
        ASSERT_NE(sheet, nullptr);
        const std::vector<std::string> texts = fixtures::textsOf(sheet.get());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Gone"), texts.end());
        if (c.clickOption) {
            NSButton *option = fixtures::buttonOf(sheet.get(), "Keep the photos");
            ASSERT_NE(option, nullptr);
            KRVirtualScreen::current()->clickView(option);
        }
        NSButton *button = fixtures::buttonOf(sheet.get(), c.button);
        ASSERT_NE(button, nullptr);
        KRVirtualScreen::current()->clickView(button);
        EXPECT_EQ(window->attachedSheet(), nullptr);
        EXPECT_EQ(answers, (std::vector<std::pair<NSInteger, bool>>{c.answer}));
    }
    EXPECT_TRUE(inTree(harbour)) << "the alert alone removes nothing";

    window->close();
    window = nullptr;
    KRVirtualScreen::drain();
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(nullptr);
}

// Without the update services no web album is made; a library without a
// face store has no faces to hold or drop.
TEST_F(PublishAlbumServicesTest, WithoutUpdateServicesOrAFaceStoreNothingIsMade) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(2));
    PublishedAlbum *harbour = published("Harbour");
    EXPECT_EQ(services.makeWebAlbum("KRHPublishServiceCumulo"_ns, *harbour), nullptr);
    services.suspendFaceDetection(db);
    services.detectFacesInPhotos(db, {photos.front()}, "context"_ns);
    services.removeExternalFacesForPhotoKey(db, photos.front(), harbour->key());
    services.removeExternalFacesForAlbum(db, harbour->key());
    services.resumeFaceDetection(db);
    services.suspendFaceDetection(nullptr);
    services.resumeFaceDetection(nullptr);
}

// The albums' services are handed plain albums: only a published album gets
// a web album or a place in the service's section; any other album none.
TEST_F(PublishAlbumServicesTest, OnlyAPublishedAlbumGetsAWebAlbumOrAPlace) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(2));
    PublishedAlbum *harbour = published("Harbour");
    TBUpdateServices installed;
    TBSetUpdateServices(&installed);
    db->beginWriteTransaction();
    Ref<Album> plain = Album::initWithDB(db, db->nextKeyAndIncrement(), true);
    plain->setName("Dunes"_ns);
    db->endTransaction();
    EXPECT_NE(services.makeWebAlbum("KRHPublishServiceCumulo"_ns, *harbour), nullptr);
    EXPECT_EQ(services.makeWebAlbum("KRHPublishServiceCumulo"_ns, *plain), nullptr);
    EXPECT_FALSE(services.addPublishedAlbum(*plain, db, false));
    EXPECT_FALSE(inTree(plain.get()));
    EXPECT_TRUE(inTree(harbour));
    TBSetUpdateServices(nullptr);
    plain->prepareForRelease();
}

}  // namespace
