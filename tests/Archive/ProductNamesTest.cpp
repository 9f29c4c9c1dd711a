// The names suggested for new print products: the album's name in the
// product's format for the albums the user names, the untitled name for the
// library's own views, and a count when the name is taken.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumKinds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace archive_test;

class ProductNamesTest : public ArchiveWindowTest {
protected:
    Album *add(const Ref<Album> &album, const char *name)
    {
        db->beginWriteTransaction();
        album->setDB(db);
        album->setName(NSString::stringWithUTF8String(name));
        mgr->addAlbum(album, nullptr);
        db->endTransaction();
        return album.get();
    }
    static std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }
};

TEST_F(ProductNamesTest, NamedAlbumsGiveTheirNameInTheFormatTheLibrarysViewsTheUntitledName)
{
    Album *folder = add(makeRef<FolderAlbum>(), "Trips");
    Album *unnamed = add(makeRef<Album>(), "");
    Album *events = dynamic_cast<Album *>(db->albumForKey(kEventsAlbumKey));
    ASSERT_NE(events, nullptr);
    const struct {
        Album *album;
        const char *book, *calendar, *card, *cutSheet;
    } cases[] = {
        {named("Beach"), "Beach Book", "Beach Calendar", "Beach Card", "Beach Print"},
        {folder, "Trips Book", "Trips Calendar", "Trips Card", "Trips Print"},
        {mgr->archiveAlbum(), "untitled book", "untitled calendar", "untitled card", "untitled print"},
        {events, "untitled book", "untitled calendar", "untitled card", "untitled print"},
        {unnamed, "untitled book", "untitled calendar", "untitled card", "untitled print"},
    };
    db->beginTransaction();
    for (const auto &k : cases) {
        ASSERT_NE(k.album, nullptr);
        EXPECT_EQ(text(ArchiveController::getSuggestedBookName(k.album)), k.book);
        EXPECT_EQ(text(ArchiveController::getSuggestedCalendarName(k.album)), k.calendar);
        EXPECT_EQ(text(ArchiveController::getSuggestedCardName(k.album)), k.card);
        EXPECT_EQ(text(ArchiveController::getSuggestedCutSheetName(k.album)), k.cutSheet);
    }
    db->endTransaction();
}

TEST_F(ProductNamesTest, ATakenNameGetsTheNextCount)
{
    Album *beach = named("Beach");
    ASSERT_NE(beach, nullptr);
    add(makeRef<Album>(), "Beach Book");
    db->beginTransaction();
    EXPECT_EQ(text(ArchiveController::getSuggestedBookName(beach)), "Beach Book 2");
    db->endTransaction();
    add(makeRef<Album>(), "Beach Book 2");
    add(makeRef<Album>(), "untitled card");
    db->beginTransaction();
    EXPECT_EQ(text(ArchiveController::getSuggestedBookName(beach)), "Beach Book 3");
    EXPECT_EQ(text(ArchiveController::getSuggestedCardName(mgr->archiveAlbum())), "untitled card 2");
    EXPECT_EQ(text(ArchiveController::getSuggestedBookName(nullptr)), "untitled book") << "no library: no count";
    db->endTransaction();
}

}  // namespace
