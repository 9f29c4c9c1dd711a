// The library window's subscriptions by address (one per address once
// cleaned, a hidden one not counting), new folders under unique names, and
// duplicated photos.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Archive/window/ArchiveWindowServices.h"
#include "Publish/Albums/PublishAlbumServices.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace archive_test;

class CreationCommandsTest : public ArchiveWindowTest {
protected:
    // Subscriptions are made by the web publishing services the program installs.
    void SetUp() override
    {
        AlbumSetPublishServices(&PublishAlbumServices::shared());
        ArchiveWindowTest::SetUp();
    }
    void TearDown() override
    {
        ArchiveWindowTest::TearDown();
        AlbumSetPublishServices(nullptr);
    }
    std::vector<Album *> subscriptions()
    {
        db->beginTransaction();
        std::vector<Album *> all = mgr->allAlbumsInGroup(kSubscriptionGroup);
        db->endTransaction();
        return all;
    }
    std::string url(Album *album)
    {
        auto *subscribed = dynamic_cast<SubscribedAlbum *>(album);
        Ref<NSString> address = subscribed ? subscribed->subscriptionURL() : nullptr;
        return address ? address->UTF8String() : "(none)";
    }
    std::vector<std::string> folderNames()
    {
        std::vector<std::string> names;
        for (DBAlbum *a : mgr->dbAlbums())
            if (auto *album = dynamic_cast<Album *>(a); album && album->isInGroup(kFolderGroup) && album->name())
                names.push_back(album->name()->UTF8String());
        return names;
    }
};

TEST_F(CreationCommandsTest, AnAddressIsSubscribedOnceAndAHiddenSubscriptionDoesNotCount)
{
    Album *first = c->subscribeToAlbumWithURL("feed://example.com/gallery"_ns);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(url(first), "http://example.com/gallery");
    EXPECT_EQ(std::string(first->name()->UTF8String()), "http://example.com/gallery");
    EXPECT_EQ(c->selectedAlbum(), first) << "chosen in the source list";

    // The same address written otherwise: the subscription is chosen again.
    EXPECT_EQ(c->subscribeToAlbumWithURL(" http://example.com/gallery\n"_ns), first);
    EXPECT_EQ(subscriptions().size(), 1u);

    db->beginWriteTransaction();
    first->setVisible(false);
    db->endTransaction();
    Album *second = c->subscribeToAlbumWithURL("example.com/gallery"_ns);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(url(second), "http://example.com/gallery");
    EXPECT_EQ(subscriptions().size(), 2u);
    auto *subscribed = dynamic_cast<SubscribedAlbum *>(second);
    ASSERT_NE(subscribed, nullptr);
    EXPECT_EQ(std::string(subscribed->publishServiceKey()->UTF8String()), "KRHRSSServiceKey");
    EXPECT_EQ(second->sortOrder(), 0);
    EXPECT_EQ(second->sortDirection(), 1);
}

TEST_F(CreationCommandsTest, NewFoldersTakeUniqueUntitledNamesAndAreChosen)
{
    doc->setCurrentAlbum(mgr->archiveAlbum());
    c->addFolder(nullptr);
    c->addFolder(nullptr);
    std::vector<std::string> names = folderNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"untitled folder", "untitled folder 2"}));
    Album *chosen = c->selectedAlbum();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::string(chosen->name()->UTF8String()), "untitled folder 2");
}

TEST_F(CreationCommandsTest, DuplicatingChosenPhotosStartsTheUndoStackAfreshAndNoneChosenDoesNothing)
{
    Album *library = mgr->archiveAlbum();
    doc->setCurrentAlbum(library);
    c->selectAlbum(library);
    NSUndoManager *undo = c->documentUndoManager();
    auto countPhotos = [&] {
        db->beginTransaction();
        const size_t n = db->allKeys()->keys().size();
        db->endTransaction();
        return n;
    };
    const size_t before = countPhotos();

    // Nothing chosen: nothing happens, and the undo stack stays.
    c->photoView()->deselectAll(nullptr);
    undo->registerUndo(this, [] {});
    c->duplicateImages(nullptr);
    EXPECT_EQ(countPhotos(), before);
    EXPECT_TRUE(undo->canUndo());

    // Chosen: the import manager makes the copies (its own tests show
    // them) and the undo stack starts afresh.
    c->photoView()->selectRowIndexes(NSIndexSet::indexSetWithIndex(0).get(), false);
    ASSERT_EQ(c->selectedPhotos().size(), 1u);
    c->duplicateImages(nullptr);
    EXPECT_FALSE(undo->canUndo());
}

// Subscription sheets as a test answers them: each begun sheet is noted
// with its window and completion; its controller is a text holding the
// address it will end with.
class SheetServices : public ArchiveWindowServices {
public:
    Ref<NSObject> beginSubscribeSheet(NSWindow *window, NSObject *delegate, SEL didEnd,
                                      const Ref<NSString> &confirm) override
    {
        begun.push_back(std::string(confirm ? "confirm " + std::string(confirm->UTF8String()) : "address") +
                        (window ? " on a window" : " nowhere"));
        endSelector = didEnd;
        this->delegate = delegate;
        return NSSTR(typed);
    }
    Ref<NSString> subscribeAddress(NSObject *controller, bool confirmation) override
    {
        asked.push_back(confirmation ? "confirmed" : "typed");
        auto *text = kr_cast<NSString>(controller);
        return text ? Ref<NSString>(text) : nullptr;
    }
    std::vector<std::string> begun, asked;
    std::string typed = "feed://example.org/trip";
    SEL endSelector;
    NSObject *delegate = nullptr;
};

// The address sheet subscribes to what was typed on OK only; an address
// from outside is confirmed first unless "AskBeforeSubscribing" is NO.
TEST_F(CreationCommandsTest, TheSubscriptionSheetsSubscribeOnOKOnly)
{
    SheetServices services;
    ArchiveWindowServices::setShared(&services);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->removeObjectForKey("AskBeforeSubscribing"_ns);
    const struct {
        const char *ask;  // nullptr: unset
        bool outside;
        NSInteger code;
        const char *begun;  // nullptr: no sheet
        size_t subscriptions;
    } cases[] = {
        {nullptr, false, 0, "address on a window", 0},
        {nullptr, false, 1, "address on a window", 1},
        {nullptr, true, 0, "confirm http://example.org/x on a window", 1},
        {nullptr, true, 1, "confirm http://example.org/x on a window", 2},
        {"YES", true, 1, "confirm http://example.org/x on a window", 2},  // the same address again: no new one
        {"NO", true, 1, nullptr, 2},
    };
    for (const auto &k : cases) {
        services.begun.clear();
        services.asked.clear();
        services.typed = k.outside ? "http://example.org/x" : "feed://example.org/trip";
        if (k.ask)
            defaults->setObject(NSNumber::numberWithBool(std::string(k.ask) == "YES"), "AskBeforeSubscribing"_ns);
        if (k.outside)
            c->subscribeWithConfirmationToAlbumWithURL("http://example.org/x"_ns);
        else
            c->subscribeToAlbum(nullptr);
        if (k.begun) {
            ASSERT_EQ(services.begun, std::vector<std::string>{k.begun});
            EXPECT_EQ(services.delegate, static_cast<NSObject *>(c));
            // The sheet ends as the controller was told to hear it.
            c->modalDidEnd(services.endSelector, nullptr, k.code, nullptr);
            if (k.code == 1)
                EXPECT_EQ(services.asked, std::vector<std::string>{k.outside ? "confirmed" : "typed"});
            else
                EXPECT_TRUE(services.asked.empty());
        } else {
            EXPECT_TRUE(services.begun.empty());
        }
        EXPECT_EQ(subscriptions().size(), k.subscriptions) << (k.ask ? k.ask : "-") << " " << k.code;
    }
    std::vector<std::string> urls;
    for (Album *album : subscriptions())
        urls.push_back(url(album));
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<std::string>{"http://example.org/trip", "http://example.org/x"}));
    defaults->removeObjectForKey("AskBeforeSubscribing"_ns);
    ArchiveWindowServices::setShared(nullptr);
}

}  // namespace
