// Quitting while two published albums sync, on a real display (SDL2 under a
// virtual X server): the albums are published from the library window to the
// loopback gallery (tests/Publish/data/fake_gallery.py), which answers the
// account check and the listings but never an upload, so both syncs keep
// running. xdotool clicks the library window's close
// button, the program's quit: the quit sheet comes up over the window;
// "Don't Quit" keeps the program and both syncs running, and a second quit
// answered "Quit" cancels both syncs, after which the program quits.
#include "tests/app/display/LibraryOnDisplay.h"
#include "tests/fixtures/AlertWindow.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"
#include "tests/Publish/FakeGallery.h"

#include "Album/Album.h"
#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumMgr.h"
#include "Publish/KRHKeychain.h"
#include "Publish/KRHPublishServiceProtocol.h"
#include "Publish/Plugins/KRHGalleryUtilities.h"
#include "app/AppController.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Security/Keychain.h"
#include "ui/hud/windows/SVWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using display_test::runUntil;
using display_test::settle;

// A view's centre as xdotool's X screen coordinates.
std::string xCentre(NSView *view)
{
    const NSPoint local = NSMakePoint(NSMidX(view->bounds()), NSMidY(view->bounds()));
    const NSPoint p = display_test::xPointOf(view->window(), view->convertPointToView(local, nullptr));
    return std::to_string(int(std::lround(p.x))) + " " + std::to_string(int(std::lround(p.y)));
}

bool contains(const std::vector<std::string> &texts, const std::string &text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The gallery's requests that never got an answer ("METHOD PATH 0").
size_t stalledRequests(const FakeGallery &gallery)
{
    std::istringstream log(gallery.log());
    size_t stalled = 0;
    for (std::string line; std::getline(log, line);)
        stalled += line.size() > 2 && line.compare(line.size() - 2, 2, " 0") == 0;
    return stalled;
}

class PublishQuitDisplayTest : public display_test::LibraryOnDisplayTest {
protected:
    PublishQuitDisplayTest() : LibraryOnDisplayTest({"xdotool", "/usr/bin/python3"}) {}

public:
    void quitWhileTwoAlbumsSync();
};

void PublishQuitDisplayTest::quitWhileTwoAlbumsSync()
{
    ChildEnd closed{this, [] {
                        PublishedAlbum::setQuitSheetShowing(false);
                        KRHGalleryUtilities::setKeychain(nullptr);
                        if (NSApp)
                            NSApp->setDelegate(nullptr);
                    }};
    const std::string root = mHome + "/Quitting";
    oldlib::OldLibrary lib = oldlib::sampleLibrary(4);
    fs::create_directories(root);
    ASSERT_TRUE(oldlib::writeImages(root, lib));
    ASSERT_TRUE(oldlib::writeGeneration3(root, lib));
    ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
    ArchiveController *c = openOnDisplay(root);
    ASSERT_NE(c, nullptr);
    Ref<AppController> program = makeRef<AppController>();  // the running program's delegate
    NSApp->setDelegate(program.get());
    NSWindow *window = mDocument->window();
    window->display();
    settle(0.5);

    // The gallery of the preferences, its account's password in a keychain of the test's own.
    FakeGallery gallery("stallwrite");
    ASSERT_GT(gallery.port(), 0);
    MemoryPasswordItemKeychain passwords;
    KRHKeychain keychain(passwords);
    KRHGalleryUtilities::setKeychain(&keychain);
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(NSSTR(gallery.address("/")), "PublishGalleryAddress"_ns);
    defaults->setObject("u"_ns, "PublishGalleryAccount"_ns);
    keychain.saveKeychainInformationsForURL(
        NSURL::URLWithString(NSSTR("http://u@127.0.0.1:" + std::to_string(gallery.port()) + "/")), "secret"_ns);

    // Two albums of the library's photos published, as the publish command
    // does: OK in the gallery's settings sheet on the library window.
    Album *library = dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->archiveAlbum();
    for (const char *title : {"Quay", "Harbour"}) {
        ASSERT_NE(library->publishSelection(nullptr, KRHPublishServiceCumulo.str(), NSSTR(std::string(title)), nullptr,
                                            false),
                  nullptr)
            << title;
        Ref<NSWindow> settings(window->attachedSheet());
        ASSERT_NE(settings, nullptr) << title;
        NSButton *ok = fixtures::buttonOf(settings.get(), "OK");
        ASSERT_NE(ok, nullptr) << title;
        ok->performClick(nullptr);
        ASSERT_EQ(window->attachedSheet(), nullptr) << title;
    }
    std::vector<PublishedAlbum *> published;
    auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
    mDocument->db()->beginTransaction();
    for (Album *album : mgr->allAlbumsInGroup(kPublishedGroup))
        if (auto *p = dynamic_cast<PublishedAlbum *>(album); p && p->publishType() == 0)
            published.push_back(p);
    mDocument->db()->endTransaction();
    ASSERT_EQ(published.size(), 2u);
    auto syncing = [&](PublishedAlbum *album) { return album->publishedAlbum() && album->publishedAlbum()->isUpdating(); };
    auto bothSync = [&] { return std::all_of(published.begin(), published.end(), syncing); };
    ASSERT_TRUE(runUntil([&] { return PublishedAlbum::syncingAlbumCount() == 2 && bothSync(); }, 30))
        << "both syncs run: " << gallery.log();
    // Each sync's first upload waits on the gallery.
    EXPECT_TRUE(runUntil([&] { return stalledRequests(gallery) == 2; }, 30)) << gallery.log();
    const std::string atTheStall = gallery.log();

    // The close button the window draws in its own title bar.
    auto *drawn = dynamic_cast<SVWindow *>(window);
    NSButton *close = drawn && drawn->backgroundView() ? drawn->backgroundView()->closeButton() : nullptr;
    ASSERT_NE(close, nullptr);
    // The quit asked by xdotool, its sheet checked and one of its buttons clicked.
    auto quitAndAnswer = [&](const char *button) {
        fixtures::ShellCommands x("xdotool mousemove " + xCentre(close) + " sleep 0.2 click 1");
        ASSERT_TRUE(runUntil([&] { return window->attachedSheet() != nullptr; }, 20)) << "the quit sheet comes up";
        EXPECT_EQ(x.finish(), 0);
        Ref<NSWindow> sheet(window->attachedSheet());
        ASSERT_TRUE(runUntil([&] { return sheet->isVisible(); }, 10));
        EXPECT_TRUE(NSContainsRect(window->frame(), sheet->frame())) << "over the library window";
        const std::vector<std::string> texts = fixtures::textsOf(sheet.get());
        EXPECT_TRUE(contains(texts, "Web albums are being updated"));
        EXPECT_TRUE(contains(texts, "If you quit now, the updates stop. They go on the next time the albums are synced."));
        EXPECT_EQ(mExits, 0) << "the quit waits for the answer";
        NSButton *clicked = fixtures::buttonOf(sheet.get(), button);
        ASSERT_NE(clicked, nullptr) << button;
        sheet->display();
        settle(0.3);
        fixtures::ShellCommands answer("xdotool mousemove " + xCentre(clicked) + " sleep 0.2 click 1");
        EXPECT_TRUE(runUntil([&] { return window->attachedSheet() == nullptr; }, 20)) << button << " ends the sheet";
        EXPECT_EQ(answer.finish(), 0);
    };

    ASSERT_NO_FATAL_FAILURE(quitAndAnswer("Don't Quit"));
    settle(1.0);
    EXPECT_EQ(mExits, 0) << "the program keeps running";
    EXPECT_FALSE(program->quitAwaitsAnswer());
    EXPECT_EQ(PublishedAlbum::syncingAlbumCount(), 2u);
    EXPECT_TRUE(bothSync()) << "both syncs go on";

    ASSERT_NO_FATAL_FAILURE(quitAndAnswer("Quit"));
    EXPECT_TRUE(runUntil([&] { return mExits == 1; }, 60)) << "the quit goes on once the syncs end: " << gallery.log();
    EXPECT_EQ(PublishedAlbum::syncingAlbumCount(), 0u);
    for (PublishedAlbum *album : published)
        EXPECT_FALSE(syncing(album)) << "cancelled: " << album->name()->UTF8String();
    EXPECT_EQ(gallery.log(), atTheStall) << "the cancelled syncs sent nothing more";
}

TEST_F(PublishQuitDisplayTest, DontQuitKeepsBothSyncsAndQuitCancelsThemAndQuits)
{
    app_test::expectInChildProcess([&] { quitWhileTwoAlbumsSync(); });
}

}  // namespace
