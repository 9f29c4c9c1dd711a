// The new-album sheet's web album through the program's installation: the
// library window's sheet borrows the built-in gallery plug-in's settings
// view, the typed name reaches the plug-in, OK publishes a published album
// of that name to the loopback gallery (read back from the library's files
// by python's sqlite3), Cancel makes nothing and gives the view back, and
// without an account the view says so and OK makes nothing. The publish
// command shows the plug-in's own sheet on the library window.
#include "LibraryWindowInstall.h"

#include "Album/AlbumKinds.h"
#include "Album/Views/AddAlbum.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Publish/KRHKeychain.h"
#include "Publish/KRHPluginManager.h"
#include "Publish/KRHPublishSettingsController.h"
#include "Publish/KRHUpdateServices.h"
#include "Publish/Plugins/KRHGallerySettings.h"
#include "Publish/Plugins/KRHGalleryUtilities.h"
#include "Publish/TBUpdateServices.h"
#include "platform/AppKit/NSToolbar.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Security/Keychain.h"
#include "tests/Backup/ChildProcess.h"
#include "tests/fixtures/AlertWindow.h"
#include "tests/Publish/FakeGallery.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace app_test;

namespace {

constexpr const char *kNoAccount =
    "No web gallery account is set up. Set one up in the publishing preferences, then publish the album again.";

bool contains(const std::vector<std::string> &texts, const std::string &text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class NewWebAlbumInstallTest : public LibraryWindowInstallTest {
protected:
    // The gallery's address and, when asked, the account u with its password.
    void setUpGallery(FakeGallery &gallery, bool account)
    {
        ASSERT_GT(gallery.port(), 0);
        KRHInstallUpdateServices();  // the program's update queue and plug-in manager
        KRHGalleryUtilities::setKeychain(&mKeychain);
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(NSSTR(gallery.address("/")), "PublishGalleryAddress"_ns);
        if (!account)
            return;
        defaults->setObject("u"_ns, "PublishGalleryAccount"_ns);
        mKeychain.saveKeychainInformationsForURL(
            NSURL::URLWithString(NSSTR("http://u@127.0.0.1:" + std::to_string(gallery.port()) + "/")), "secret"_ns);
    }
    void tearDownGallery()
    {
        // A published album's sync ends before the library closes.
        EXPECT_TRUE(NSRunLoop::runUntil([] { return PublishedAlbum::syncingAlbumCount() == 0; }, 30));
        KRHGalleryUtilities::setKeychain(nullptr);
        TBSetUpdateServices(nullptr);
    }
    // The new-album command's sheet on the library window.
    AddAlbum *openSheet()
    {
        controller()->askUserForNewObject(false);
        KRVirtualScreen::drain();
        auto *panel = dynamic_cast<AddAlbumPanel *>(mDocument->window()->attachedSheet());
        mSheet = panel ? Ref<AddAlbum>(panel->addAlbum()) : nullptr;
        return mSheet.get();
    }
    NSToolbarItem *item(const char *identifier)
    {
        Ref<NSArray> items = mSheet->panel()->toolbar()->items();
        for (NSUInteger i = 0; i < items->count(); ++i)
            if (auto it = kr_cast<NSToolbarItem>(items->objectAtIndex(i)); it->itemIdentifier()->isEqualToString(NSSTR(identifier)))
                return it.get();
        return nullptr;
    }
    void clickItem(const char *identifier)
    {
        NSToolbar *toolbar = mSheet->panel()->toolbar();
        const NSInteger index = static_cast<NSInteger>(toolbar->items()->indexOfObject(item(identifier)));
        NSView *bar = toolbar->barView();
        const NSRect r = static_cast<KRWindowToolbarView *>(bar)->rectOfItemAtIndex(index);
        const NSPoint p = bar->convertPointToView(NSMakePoint(NSMidX(r), NSMidY(r)), nullptr);
        mScreen->click(bar->window()->convertBaseToScreen(p));
        KRVirtualScreen::drain();
    }
    void click(NSView *view)
    {
        ASSERT_NE(view, nullptr);
        mScreen->clickView(view);
        KRVirtualScreen::drain();
    }
    void typeInto(NSView *field, const std::string &text)
    {
        click(field);
        mScreen->key("a", 0, NSCommandKeyMask);
        mScreen->type(text);
        KRVirtualScreen::drain();
    }
    // The pane's button with the action.
    static NSButton *button(NSView *pane, const char *action)
    {
        for (const auto &view : pane->subviewList())
            if (auto *b = kr_cast<NSButton>(view.get()); b && b->action() == SEL(action))
                return b;
        return nullptr;
    }
    // The registry gallery plug-in the sheet talks to.
    static KRHPublishServiceProtocol *gallery()
    {
        return KRHPublishService(KRHPluginManager::sharedPluginManager()->pluginForServiceKey("KRHPublishServiceCumulo"_ns));
    }
    static KRHPublishSettingsController *gallerySettings()
    {
        KRHPublishServiceProtocol *plugin = gallery();
        return plugin ? KRHPublishSettings(plugin->settingsController()) : nullptr;
    }
    // The library's published albums as the independent reader finds them:
    // name, service and account (None: the preferences' at each sync).
    std::string publishedRows()
    {
        const std::string script =
            "import sqlite3,sys,glob\n"
            "c=sqlite3.connect(glob.glob(sys.argv[1]+'/**/KestroMain.db',recursive=True)[0])\n"
            "for r in c.execute('SELECT a.name, p.publishServiceKey, p.serviceUsername FROM SqAlbum a JOIN "
            "SqPublishedAlbum p ON a.primaryKey = p.primaryKey WHERE a.albumGroup = 1048576 ORDER BY a.primaryKey'):\n"
            "    print('%s|%s|%s' % r)\n";
        std::string out;
        if (FILE *pipe = popen(("python3 -c \"" + script + "\" '" + mRoot + "' 2>&1").c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            pclose(pipe);
        }
        return out;
    }

    MemoryPasswordItemKeychain mPasswords;
    KRHKeychain mKeychain{mPasswords};
    Ref<AddAlbum> mSheet;
};

TEST_F(NewWebAlbumInstallTest, TheWebAlbumKindShowsTheGallerysSettingsAndOKPublishesTheTypedName)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        FakeGallery web("open");
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Web Album Library", 3));
        ASSERT_NO_FATAL_FAILURE(setUpGallery(web, true));
        ASSERT_NE(openSheet(), nullptr);
        NSToolbarItem *nimbo = item("Nimbo");
        ASSERT_NE(nimbo, nullptr);
        EXPECT_EQ(nimbo->label()->UTF8String(), std::string("Gallery")) << "the gallery plug-in's label";
        EXPECT_EQ(nimbo->toolTip()->UTF8String(), std::string("Publish the album to your web gallery"));
        EXPECT_TRUE(nimbo->isEnabled());

        clickItem("Nimbo");
        EXPECT_EQ(mSheet->panel()->contentView(), mSheet->mNimboView.get()) << "not the problem pane";
        KRHPublishSettingsController *settings = gallerySettings();
        ASSERT_NE(settings, nullptr) << "the sheet began the plug-in's settings";
        NSView *borrowed = settings->settingsPanel()->contentView();
        ASSERT_NE(borrowed, nullptr);
        EXPECT_EQ(borrowed->superview(), mSheet->mNimboPickerView);
        const std::vector<std::string> texts = fixtures::textsOf(mSheet->panel());
        EXPECT_TRUE(contains(texts, "Account:"));
        EXPECT_TRUE(contains(texts, "u"));
        EXPECT_FALSE(contains(texts, "secret"));
        EXPECT_EQ(mDocument->window()->attachedSheet(), mSheet->panel()) << "the plug-in shows no sheet of its own";

        // Return in the name field hands the name to the plug-in.
        typeInto(mSheet->mNimboNameText, "Harbour at night");
        mScreen->key("\r");
        KRVirtualScreen::drain();
        Ref<NSDictionary> given = gallery()->settings();
        ASSERT_NE(given, nullptr);
        EXPECT_EQ(kr_cast<NSString>(given->objectForKey("KRHPublishSetNameKey"_ns))->UTF8String(),
                  std::string("Harbour at night"));
        EXPECT_EQ(publishedRows(), "");

        click(button(mSheet->mNimboView.get(), "ok:"));
        EXPECT_EQ(mDocument->window()->attachedSheet(), nullptr);
        EXPECT_TRUE(settings->settingsEnded());
        EXPECT_EQ(borrowed->window(), settings->settingsPanel()) << "the view went back";
        EXPECT_EQ(publishedRows(), "Harbour at night|KRHPublishServiceCumulo|None\n");
        // The album goes to the gallery: its folder's MKCOL reaches the loopback server.
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return web.log().find("MKCOL") != std::string::npos; }, 30))
            << web.log();
        tearDownGallery();
    });
}

TEST_F(NewWebAlbumInstallTest, CancelLeavesNoAlbumAndGivesTheViewBack)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        FakeGallery web("open");
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Cancelled Library", 3));
        ASSERT_NO_FATAL_FAILURE(setUpGallery(web, true));
        ASSERT_NE(openSheet(), nullptr);
        clickItem("Nimbo");
        KRHPublishSettingsController *settings = gallerySettings();
        ASSERT_NE(settings, nullptr);
        NSView *borrowed = settings->settingsPanel()->contentView();
        typeInto(mSheet->mNimboNameText, "Never");
        click(button(mSheet->mNimboView.get(), "cancel:"));
        EXPECT_EQ(mDocument->window()->attachedSheet(), nullptr);
        EXPECT_TRUE(settings->settingsEnded());
        EXPECT_EQ(settings->settingsPanel()->contentView(), borrowed);
        EXPECT_EQ(borrowed->window(), settings->settingsPanel());
        EXPECT_EQ(publishedRows(), "");
        EXPECT_EQ(web.log().find("MKCOL"), std::string::npos) << web.log();
        tearDownGallery();
    });
}

TEST_F(NewWebAlbumInstallTest, WithoutAnAccountTheViewSaysSoAndOKMakesNothing)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        FakeGallery web("open");
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Accountless Library", 3));
        ASSERT_NO_FATAL_FAILURE(setUpGallery(web, false));
        ASSERT_NE(openSheet(), nullptr);
        clickItem("Nimbo");
        EXPECT_EQ(mSheet->panel()->contentView(), mSheet->mNimboView.get());
        EXPECT_TRUE(contains(fixtures::textsOf(mSheet->panel()), kNoAccount));
        click(button(mSheet->mNimboView.get(), "ok:"));
        EXPECT_EQ(mDocument->window()->attachedSheet(), nullptr) << "no alert either";
        EXPECT_EQ(publishedRows(), "");
        EXPECT_EQ(web.log().find("MKCOL"), std::string::npos) << web.log();
        tearDownGallery();
    });
}

// The publish command: the plug-in's own sheet on the library window, ended
// by its buttons (Cancel makes nothing, OK publishes the name typed there).
TEST_F(NewWebAlbumInstallTest, ThePublishCommandShowsTheGallerysOwnSheet)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        FakeGallery web("open");
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Command Library", 3));
        ASSERT_NO_FATAL_FAILURE(setUpGallery(web, true));
        NSWindow *window = mDocument->window();
        for (const char *answer : {"Cancel", "OK"}) {
            controller()->publishNetAlbums(nullptr);
            KRVirtualScreen::drain();
            KRHPublishSettingsController *settings = gallerySettings();
            ASSERT_NE(settings, nullptr) << answer;
            NSWindow *sheet = window->attachedSheet();
            ASSERT_EQ(sheet, settings->settingsPanel()) << answer;
            const std::vector<std::string> texts = fixtures::textsOf(sheet);
            EXPECT_TRUE(contains(texts, "Album name:"));
            EXPECT_TRUE(contains(texts, "u"));
            auto *own = dynamic_cast<KRHGallerySettings *>(settings);
            ASSERT_NE(own, nullptr);
            typeInto(own->mNameText, "Quay");
            click(fixtures::buttonOf(sheet, answer));
            EXPECT_EQ(window->attachedSheet(), nullptr) << answer;
            EXPECT_TRUE(settings->settingsEnded()) << answer;
        }
        EXPECT_EQ(publishedRows(), "Quay|KRHPublishServiceCumulo|None\n");
        tearDownGallery();
    });
}

}  // namespace
