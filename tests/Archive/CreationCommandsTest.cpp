// The library window's subscriptions by address (one per address once
// cleaned, a hidden one not counting), new folders under unique names, and
// duplicated photos.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumKinds.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace archive_test;

class CreationCommandsTest : public ArchiveWindowTest {
protected:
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

}  // namespace
