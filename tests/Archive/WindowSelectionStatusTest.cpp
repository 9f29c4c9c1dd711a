// The library window's answers about its current album and selection: the
// selection it hands out, the flags of what the selection allows (the
// library with and without chosen photos, the trash), an album shown in the
// context of the library, the names of selected people, the slideshow's last
// photo, and the unique append of arrays.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumAppHost.h"
#include "FaceDetection/KRPersonSelectable.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace archive_test;

// The application's current album, which a selection of nothing stands for.
class CurrentAlbumServices : public KRApplicationServices {
public:
    AlbumInterface *currentAlbum() override { return album; }
    AlbumInterface *album = nullptr;
};

class WindowSelectionStatusTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        KRApplicationServices::setShared(&services);
    }
    void TearDown() override
    {
        KRApplicationServices::setShared(nullptr);
        ArchiveWindowTest::TearDown();
    }
    void show(Album *album)
    {
        doc->setCurrentAlbum(album);
        c->selectAlbum(album);
        services.album = album;
    }
    struct Flags {
        bool image, visibleImage, movie, visibleMovie, userPhoto, userMovie, hasImage, hasMovie;
    };
    Flags flags() const
    {
        return {c->currentAlbumImageSelected(),   c->currentAlbumVisibleImageSelected(),
                c->currentAlbumMovieSelected(),   c->currentAlbumVisibleMovieSelected(),
                c->currentAlbumHasUserPhotoSelection(), c->currentAlbumHasUserMovieSelection(),
                c->currentAlbumHasImage(),        c->currentAlbumHasMovie()};
    }
    CurrentAlbumServices services;
};

TEST_F(WindowSelectionStatusTest, NothingChosenGivesAnEmptyListNeverNull)
{
    show(mgr->archiveAlbum());
    std::unique_ptr<KRSelectionList, void (*)(KRSelectionList *)> chosen(c->selection(), KRSelectionListDelete);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->count(), 0);
    c->photoView()->selectRow(1, false);
    std::unique_ptr<KRSelectionList, void (*)(KRSelectionList *)> one(c->selection(), KRSelectionListDelete);
    ASSERT_EQ(one->count(), 1);
    EXPECT_EQ(one->selectableAtIndex(0)->selectableKind(), kKRSelectablePhoto);
}

// The four still photos of the sample library: with nothing chosen the
// album's visible photos count as selected, the user's selection does not;
// with a row chosen both do. No movies anywhere.
TEST_F(WindowSelectionStatusTest, TheFlagsCountTheAlbumWhenNothingIsChosenButNotAsTheUsersChoice)
{
    show(mgr->archiveAlbum());
    ASSERT_EQ(c->photoView()->numberOfRows(), 4);
    struct Case {
        const char *what;
        bool chooseRow;
        Flags expected;
    } cases[] = {
        {"nothing chosen", false, {true, true, false, false, false, false, true, false}},
        {"one row chosen", true, {true, true, false, false, true, false, true, false}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        if (k.chooseRow)
            c->photoView()->selectRow(2, false);
        else
            c->photoView()->deselectAll(nullptr);
        c->_calculateValidImageOperations();
        const Flags f = flags();
        EXPECT_EQ(f.image, k.expected.image);
        EXPECT_EQ(f.visibleImage, k.expected.visibleImage);
        EXPECT_EQ(f.movie, k.expected.movie);
        EXPECT_EQ(f.visibleMovie, k.expected.visibleMovie);
        EXPECT_EQ(f.userPhoto, k.expected.userPhoto);
        EXPECT_EQ(f.userMovie, k.expected.userMovie);
        EXPECT_EQ(f.hasImage, k.expected.hasImage);
        EXPECT_EQ(f.hasMovie, k.expected.hasMovie);
        EXPECT_FALSE(c->currentAlbumIsMountedAlbum());
        EXPECT_FALSE(c->currentSelectionHasReadOnlyItems());
    }
}

// A chosen photo that is user-hidden counts among the selected photos and as
// the user's choice, but not among the visible ones; the album's other
// photos still count as the album's.
TEST_F(WindowSelectionStatusTest, AChosenHiddenPhotoIsSelectedButNotVisible)
{
    show(mgr->archiveAlbum());
    ASSERT_EQ(c->photoView()->numberOfRows(), 4);
    c->photoView()->selectRow(2, false);
    std::unique_ptr<KRSelectionList, void (*)(KRSelectionList *)> chosen(c->selection(), KRSelectionListDelete);
    ASSERT_EQ(chosen->count(), 1);
    auto *photo = dynamic_cast<KRPhotoInfo *>(chosen->selectableAtIndex(0));
    ASSERT_NE(photo, nullptr);
    db->beginWriteTransaction();
    photo->setUserHidden(true, false);
    db->endTransaction();
    c->_calculateValidImageOperations();
    const Flags f = flags();
    EXPECT_TRUE(f.image);
    EXPECT_FALSE(f.visibleImage) << "its one photo is hidden";
    EXPECT_FALSE(f.movie);
    EXPECT_FALSE(f.visibleMovie);
    EXPECT_TRUE(f.userPhoto);
    EXPECT_FALSE(f.userMovie);
    EXPECT_FALSE(c->currentSelectionHasReadOnlyItems());
    db->beginWriteTransaction();
    photo->setUserHidden(false, false);
    db->endTransaction();
}

// In the trash every flag is off, whatever was chosen before.
TEST_F(WindowSelectionStatusTest, InTheTrashEveryFlagIsOff)
{
    show(mgr->archiveAlbum());
    c->photoView()->selectRow(0, false);
    c->_calculateValidImageOperations();
    ASSERT_TRUE(c->currentAlbumHasUserPhotoSelection());
    show(mgr->trashAlbum());
    c->_calculateValidImageOperations();
    const Flags f = flags();
    EXPECT_FALSE(f.image || f.visibleImage || f.movie || f.visibleMovie || f.userPhoto || f.userMovie ||
                 f.hasImage || f.hasMovie);
}

// An album shown in the context of the library: the commands see the
// library album; the real current album stays the chosen one.
TEST_F(WindowSelectionStatusTest, AnAlbumShownInContextStandsForTheLibrary)
{
    const NSInteger row = rowNamed("Beach");
    ASSERT_GE(row, 0);
    Ref<Album> beach = kr_cast<Album>(c->outlineView()->itemAtRow(row).get());
    show(beach.get());
    EXPECT_EQ(c->currentAlbum(), beach.get());
    beach->setShowInContext(true);
    EXPECT_EQ(c->realCurrentAlbum(), beach.get());
    EXPECT_EQ(c->currentAlbum(), mgr->archiveAlbum());
    beach->setShowInContext(false);
}

TEST_F(WindowSelectionStatusTest, PeopleStringNamesOneTwoOrTheFirstAndTheRest)
{
    std::vector<KRPersonSelectable *> people;  // one reference each, released at the end
    for (const char *name : {"Ann", "Bo", "Cy"}) {
        people.push_back(new KRPersonSelectable());
        people.back()->setPersonName(NSString::stringWithUTF8String(name));
    }
    auto listOf = [&](size_t n) {
        KRSelectionList *list = KRSelectionListNew();
        for (size_t i = 0; i < n; ++i)
            KRSelectionListAddSelectable(list, people[i]);
        return list;
    };
    struct Case {
        size_t count;
        const char *expected;  // null: no text
    } cases[] = {{0, nullptr}, {1, "Ann"}, {2, "Ann and Bo"}, {3, "Ann and 2 others"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.count);
        KRSelectionList *list = listOf(k.count);
        Ref<NSString> text = ArchiveController::peopleString(list);
        if (k.expected)
            EXPECT_EQ(text ? std::string(text->UTF8String()) : "(nil)", k.expected);
        else
            EXPECT_EQ(text, nullptr);
        KRSelectionListDelete(list);
    }
    show(mgr->archiveAlbum());
    c->photoView()->selectRow(0, false);
    KRSelectionList *photosOnly = c->selection();
    EXPECT_EQ(ArchiveController::peopleString(photosOnly), nullptr);
    KRSelectionListDelete(photosOnly);
    for (KRPersonSelectable *person : people)
        person->release();
}

// The slideshow's last photo becomes the selection; without the key, or
// with a photo no longer in the library, the selection stays.
TEST_F(WindowSelectionStatusTest, TheSlideshowsLastPhotoBecomesTheSelection)
{
    show(mgr->archiveAlbum());
    c->photoView()->selectRow(0, false);
    auto ended = [&](const id &key) {
        auto info = NSMutableDictionary::dictionary();
        if (key)
            info->setObject(key, "XylaraLastPhotoPlayedKey"_ns);
        auto note = NSNotification::notificationWithName("XylaraSlideshowEnded"_ns, nullptr, info);
        c->_slideshowEnded(note.get());
    };
    ended(nullptr);
    EXPECT_EQ(c->photoView()->selectedRow(), 0);
    ended(id(NSNumber::numberWithUnsignedLong(999999)));
    EXPECT_EQ(c->photoView()->selectedRow(), 0);
    std::vector<KRPhotoInfo *> shown = c->selectedPhotos();
    c->photoView()->selectRow(3, false);
    const uint32_t third = c->selectedPhotos().front()->key();
    c->photoView()->selectRow(0, false);
    ASSERT_EQ(shown.size(), 1u);
    ended(id(NSNumber::numberWithUnsignedLong(third)));
    EXPECT_EQ(c->photoView()->selectedRow(), 3);
}

TEST_F(WindowSelectionStatusTest, AddUniqueArrayAppendsOnlyWhatTheTargetLacksInSourceOrder)
{
    auto target = NSMutableArray::array();
    target->addObject(id("b"_ns));
    auto source = NSMutableArray::array();
    for (const char *s : {"a", "b", "c", "a"})
        source->addObject(id(NSString::stringWithUTF8String(s)));
    Ref<NSArray> appended = ArchiveController::addUniqueArray(source, target);
    ASSERT_EQ(appended->count(), 2u);
    EXPECT_TRUE(appended->objectAtIndex(0)->isEqual(id("a"_ns)));
    EXPECT_TRUE(appended->objectAtIndex(1)->isEqual(id("c"_ns)));
    ASSERT_EQ(target->count(), 3u);
    EXPECT_TRUE(target->objectAtIndex(2)->isEqual(id("c"_ns)));
}

}  // namespace

namespace {

using namespace archive_test;

// The application after launch.
class LaunchedApp : public AlbumAppHost {
public:
    bool finishedLaunching() override { return launched; }
    bool launched = true;
};

// A mode whose status text the test sets.
class StatusDisplay : public KRViewController {
public:
    Ref<NSString> updateStatus() override { return text; }
    Ref<NSString> text;
};

class WindowStatusLineTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        AlbumSetAppHost(&app);
        c->setDisplayView(display.get());
    }
    void TearDown() override
    {
        if (c)
            c->setDisplayView(nullptr);
        AlbumSetAppHost(nullptr);
        ArchiveWindowTest::TearDown();
    }
    std::string shown() const { return c->statusField()->stringValue()->UTF8String(); }
    LaunchedApp app;
    Ref<StatusDisplay> display = makeRef<StatusDisplay>();
};

// The line shows the mode's text (none: empty), is redrawn only when the text
// changes, and is left alone before the application has finished launching.
TEST_F(WindowStatusLineTest, TheStatusLineShowsTheModesTextAndRedrawsOnlyOnAChange)
{
    EtchedText *line = c->statusField();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->window(), layout.window.get());
    display->text = "4 photos"_ns;
    c->updateStatus();
    EXPECT_EQ(shown(), "4 photos");
    layout.window->display();
    ASSERT_FALSE(line->needsDisplay());
    c->updateStatus();
    EXPECT_FALSE(line->needsDisplay()) << "the same text is not drawn again";
    display->text = "1 of 4 photos selected"_ns;
    c->updateStatus();
    EXPECT_EQ(shown(), "1 of 4 photos selected");
    EXPECT_TRUE(line->needsDisplay());
    display->text = nullptr;
    c->updateStatus();
    EXPECT_EQ(shown(), "");
    app.launched = false;
    display->text = "later"_ns;
    c->updateStatus();
    EXPECT_EQ(shown(), "") << "not yet launched";
}

}  // namespace

namespace {

using namespace archive_test;

// The grid's display, counting the status texts it is asked for.
class CountingPhotoDisplay : public PhotoDisplay {
public:
    Ref<NSString> updateStatus() override
    {
        ++asked;
        return PhotoDisplay::updateStatus();
    }
    int asked = 0;
};

// Putting an album's photos in the grid clears the grid's selection, which
// asks for the status too; the album's status line is computed once.
TEST_F(ArchiveWindowTest, ShowingAnAlbumInTheGridComputesItsStatusLineOnce)
{
    Ref<CountingPhotoDisplay> display = makeRef<CountingPhotoDisplay>();
    modes.makeMode = [&](ArchiveModeKind kind) {
        return kind == ArchiveModeKind::photoDisplay ? Ref<KRViewController>(display) : Ref<KRViewController>();
    };
    c->switchToOrganizeView();
    ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(display.get()));
    ASSERT_TRUE(showWithPhotos("Beach"));
    display->asked = 0;
    ASSERT_TRUE(showWithPhotos("Garden"));
    EXPECT_EQ(display->asked, 1);
}

}  // namespace
