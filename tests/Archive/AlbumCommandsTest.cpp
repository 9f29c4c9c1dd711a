// The library window's album-making commands: the smart-album editor and the
// new-album sheet open on the window, their OK (pressed with injected
// clicks and keys) stores the album in the window's library, read back by an
// outside reader, and the menu answers follow the shown album.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumMgr.h"
#include "Album/AlbumKinds.h"
#include "Album/Filter.h"
#include "Album/Views/AddAlbum.h"
#include "Album/Views/SmartAlbumInfo.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/AppKit/NSMenu.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace archive_test;

class AlbumCommandsTest : public ArchiveWindowTest {
protected:
    void TearDown() override
    {
        if (NSWindow *sheet = layout.window ? layout.window->attachedSheet() : nullptr) {
            if (auto *panel = dynamic_cast<AddAlbumPanel *>(sheet); panel && panel->addAlbum())
                panel->addAlbum()->cancel(nullptr);
            else if (c && sheet == c->smartAlbumInfo()->window())
                c->smartAlbumInfo()->cancel(nullptr);
            else
                SmartAlbumInfo::sharedEditor()->cancel(nullptr);
        }
        KRVirtualScreen::drain();
        ArchiveWindowTest::TearDown();
    }
    void click(NSView *view)
    {
        mScreen->click(KRVirtualScreen::screenCenterOfView(view));
        KRVirtualScreen::drain();
    }
    void typeInto(NSView *field, const std::string &text)
    {
        click(field);
        mScreen->key("a", 0, NSCommandKeyMask);
        mScreen->type(text);
        KRVirtualScreen::drain();
    }
    // A pop-up item chosen with the arrow keys and Return.
    void pick(NSPopUpButton *popUp, NSInteger tag)
    {
        const NSInteger target = popUp->indexOfItemWithTag(tag);
        ASSERT_GE(target, 0) << tag;
        NSInteger steps = target - popUp->indexOfSelectedItem();
        mScreen->click(KRVirtualScreen::screenCenterOfView(popUp));
        for (; steps > 0; --steps)
            mScreen->key("\xEF\x9C\x81");
        for (; steps < 0; ++steps)
            mScreen->key("\xEF\x9C\x80");
        mScreen->key("\r");
        KRVirtualScreen::drain();
        ASSERT_EQ(popUp->selectedItem()->tag(), tag);
    }
    // The stored conditions of an album as an outside reader sees them.
    std::string storedQuery(Key album)
    {
        const std::string command = "LC_ALL=C.UTF-8 python3 '" KR_SOURCE_DIR
                                    "/tests/Album/Views/data/smart_album_query.py' '" +
                                    root.file("KestroMain.db") + "' " + std::to_string(album);
        std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
        std::string out;
        std::array<char, 512> buffer{};
        while (pipe && fgets(buffer.data(), int(buffer.size()), pipe.get()))
            out += buffer.data();
        return out;
    }
    Album *albumNamed(const char *name)
    {
        for (Album *album : mgr->allAlbums())
            if (album->name() && album->name()->isEqualToString(NSString::stringWithUTF8String(name)))
                return album;
        return nullptr;
    }
    // A stored smart album with two conditions, matching any.
    Ref<FilterAlbum> addSmartAlbum(const char *name)
    {
        auto album = makeRef<FilterAlbum>();
        db->beginWriteTransaction();
        album->setKey(db->nextKeyAndIncrement());
        album->setDB(db);
        album->setCoreName(NSString::stringWithUTF8String(name));
        mgr->addAlbum(album, nullptr);
        album->addFilter(Filter::rankingFilterWithOperation(1, 5, 0));
        album->addFilter(Filter::textFilter(kFilterComments, 7, "rain"_ns, false));
        album->setMatchAllFilters(false);
        db->endTransaction();
        c->rebuildAlbumView();
        return album;
    }
    bool validates(const char *action)
    {
        auto item = makeRef<NSMenuItem>();
        item->setAction(SEL(action));
        return c->validateMenuItem(item.get());
    }
};

}  // namespace

TEST_F(AlbumCommandsTest, NewSmartAlbumOpensOnTheWindowAndOKStoresItsConditions)
{
    // As the menu sends it.
    ASSERT_TRUE(c->respondsToSelector(SEL("addSmartAlbum:")));
    c->performSelector(SEL("addSmartAlbum:"), id());
    KRVirtualScreen::drain();
    SmartAlbumInfo *editor = c->smartAlbumInfo();
    ASSERT_TRUE(editor->window());
    EXPECT_EQ(layout.window->attachedSheet(), editor->window());
    ASSERT_EQ(editor->criteriaCount(), 1u);

    // Rating greater than 3 stars, typed name, OK: all injected.
    SearchCriteria *rating = editor->rows()[0].get();
    pick(rating->mFieldPopup, kFieldRating);
    pick(rating->mRankingComparisons, 303);
    rating->mRankingValue->setRankingValue(3);
    typeInto(editor->mAlbumNameText, "Best");
    click(editor->mOKButton);
    EXPECT_EQ(layout.window->attachedSheet(), nullptr);

    Album *made = albumNamed("Best");
    ASSERT_TRUE(made);
    EXPECT_TRUE(dynamic_cast<FilterAlbum *>(made));
    // Type 7 (rating), operation 4 (greater than), 3 stars; one stored row.
    const std::string stored = storedQuery(made->key());
    EXPECT_NE(stored.find("Type=7 Operation=4 IntArg1=3"), std::string::npos) << stored;
    EXPECT_NE(stored.find("rows=1\n"), std::string::npos) << stored;
    // The new album is listed and chosen.
    EXPECT_GE(rowNamed("Best"), 0);
    EXPECT_EQ(currentName(), "Best");
}

TEST_F(AlbumCommandsTest, EditingTheShownSmartAlbumOpensItWithItsConditions)
{
    Ref<FilterAlbum> smart = addSmartAlbum("Rainy");
    c->selectAlbum(smart.get());
    KRVirtualScreen::drain();
    ASSERT_EQ(currentName(), "Rainy");
    c->editSmartAlbum(nullptr);
    KRVirtualScreen::drain();
    SmartAlbumInfo *editor = c->smartAlbumInfo();
    ASSERT_EQ(layout.window->attachedSheet(), editor->window());
    EXPECT_EQ(editor->album(), smart.get());
    ASSERT_EQ(editor->criteriaCount(), 2u);
    EXPECT_EQ(editor->rows()[0]->currentField(), kFieldRating);
    EXPECT_EQ(editor->rows()[0]->mRankingValue->rankingValue(), 5);
    EXPECT_EQ(editor->rows()[1]->currentField(), kFieldComments);
    EXPECT_EQ(editor->rows()[1]->mTextValue->stringValue()->UTF8String(), std::string("rain"));
    EXPECT_EQ(editor->mMatchPopUp->selectedItem()->tag(), 2);
    EXPECT_EQ(editor->nameText()->UTF8String(), std::string("Rainy"));
    click(editor->mCancelButton);
    EXPECT_EQ(layout.window->attachedSheet(), nullptr);
    EXPECT_EQ(smart->filterCount(), 2u);
    smart->prepareForRelease();
}

TEST_F(AlbumCommandsTest, APlainAlbumOpensNoSmartAlbumEditor)
{
    clickRow(c->outlineView(), rowNamed("Beach"));
    ASSERT_EQ(currentName(), "Beach");
    c->editSmartAlbum(nullptr);
    c->showInspector(id(c->outlineView()));
    KRVirtualScreen::drain();
    EXPECT_EQ(layout.window->attachedSheet(), nullptr);
}

TEST_F(AlbumCommandsTest, TheMenuAnswersFollowTheShownAlbumAndAnOpenSheet)
{
    Ref<FilterAlbum> smart = addSmartAlbum("Rainy");
    struct Case {
        const char *album;
        bool addAlbum, addSmartAlbum, editSmartAlbum;
    };
    const Case cases[] = {{"Beach", true, true, false}, {"Rainy", true, true, true}};
    for (const Case &k : cases) {
        clickRow(c->outlineView(), rowNamed(k.album));
        ASSERT_EQ(currentName(), k.album);
        EXPECT_EQ(validates("addAlbum:"), k.addAlbum) << k.album;
        EXPECT_EQ(validates("addSmartAlbum:"), k.addSmartAlbum) << k.album;
        EXPECT_EQ(validates("editSmartAlbum:"), k.editSmartAlbum) << k.album;
    }
    // While a sheet is up, none of them.
    c->addSmartAlbum(nullptr);
    KRVirtualScreen::drain();
    ASSERT_TRUE(layout.window->attachedSheet());
    for (const char *action : {"addAlbum:", "addSmartAlbum:", "editSmartAlbum:"})
        EXPECT_FALSE(validates(action)) << action;
    c->smartAlbumInfo()->cancel(nullptr);
    KRVirtualScreen::drain();
    smart->prepareForRelease();
}

TEST_F(AlbumCommandsTest, TheNewAlbumSheetsOKMakesTheAlbumInTheLibraryAndChoosesIt)
{
    clickRow(c->outlineView(), rowNamed("Garden"));
    c->addAlbum(nullptr);
    KRVirtualScreen::drain();
    auto *panel = dynamic_cast<AddAlbumPanel *>(layout.window->attachedSheet());
    ASSERT_TRUE(panel);
    AddAlbum *sheet = panel->addAlbum();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->useSelection());
    EXPECT_FALSE(sheet->disallowSelection());
    // The suggested name is the library's unique untitled name.
    EXPECT_EQ(sheet->mAlbumNameText->stringValue()->UTF8String(),
              std::string(mgr->uniqueNameFromStringIfNeeded(StringUtil::localizedString("UntitledAlbum"_ns))->UTF8String()));
    typeInto(sheet->mAlbumNameText, "Picnic");
    click(sheet->mAlbumOKButton);
    EXPECT_EQ(layout.window->attachedSheet(), nullptr);

    Album *made = albumNamed("Picnic");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->db(), db);
    EXPECT_TRUE(made->photoKeys().empty());
    EXPECT_EQ(albumQuery(root.file("KestroMain.db"),
                         "SELECT count(*) FROM SqAlbum WHERE primaryKey = " + std::to_string(made->key())),
              std::vector<std::string>{"1"});
    EXPECT_GE(rowNamed("Picnic"), 0);
    EXPECT_EQ(currentName(), "Picnic");
}

TEST_F(AlbumCommandsTest, TheNewObjectKindsMakeAnAlbumASlideshowOrOpenTheEditorWithTheName)
{
    clickRow(c->outlineView(), rowNamed("Garden"));
    c->createNewObject(1, "Plain"_ns, false);
    KRVirtualScreen::drain();  // the new row is chosen from the main loop
    Album *plain = albumNamed("Plain");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->photoKeys().empty());
    EXPECT_EQ(currentName(), "Plain");
    c->createNewObject(4, "Show"_ns, false);
    Album *show = albumNamed("Show");
    ASSERT_TRUE(show);
    EXPECT_TRUE(dynamic_cast<SlideshowAlbum *>(show));
    EXPECT_EQ(currentName(), "Show");
    c->createNewObject(2, "Clever"_ns, false);
    KRVirtualScreen::drain();
    SmartAlbumInfo *editor = c->smartAlbumInfo();
    ASSERT_EQ(layout.window->attachedSheet(), editor->window());
    EXPECT_EQ(editor->nameText()->UTF8String(), std::string("Clever"));
    EXPECT_EQ(editor->album(), nullptr);
}

TEST_F(AlbumCommandsTest, TheNewAlbumButtonAsksForTheSelectionAndWithOptionOpensTheSmartAlbumEditor)
{
    clickRow(c->outlineView(), rowNamed("Garden"));
    auto button = makeRef<NSButton>(NSMakeRect(300, 4, 40, 24));
    button->setTarget(c);
    button->setAction(SEL("addAlbum:"));
    layout.window->contentView()->addSubview(button.get());
    c->setNewAlbumButton(button.get());

    click(button.get());
    auto *panel = dynamic_cast<AddAlbumPanel *>(layout.window->attachedSheet());
    ASSERT_TRUE(panel && panel->addAlbum());
    EXPECT_TRUE(panel->addAlbum()->useSelection());
    panel->addAlbum()->cancel(nullptr);
    KRVirtualScreen::drain();
    ASSERT_EQ(layout.window->attachedSheet(), nullptr);

    // The menu's command is not for the selection.
    c->addAlbum(id());
    KRVirtualScreen::drain();
    panel = dynamic_cast<AddAlbumPanel *>(layout.window->attachedSheet());
    ASSERT_TRUE(panel && panel->addAlbum());
    EXPECT_FALSE(panel->addAlbum()->useSelection());
    panel->addAlbum()->cancel(nullptr);
    KRVirtualScreen::drain();

    mScreen->click(KRVirtualScreen::screenCenterOfView(button.get()), NSAlternateKeyMask);
    KRVirtualScreen::drain();
    EXPECT_EQ(layout.window->attachedSheet(), c->smartAlbumInfo()->window());
    button->removeFromSuperview();
}

TEST_F(AlbumCommandsTest, SuggestedNamesComeFromTheShownAlbumAndAreUnique)
{
    clickRow(c->outlineView(), rowNamed("Garden"));
    EXPECT_EQ(std::string(c->suggestedSlideshowName()->UTF8String()), "Garden Slideshow");
    c->createSlideshow(c->currentAlbum(), false, nullptr);
    ASSERT_TRUE(albumNamed("Garden Slideshow"));
    // Now showing the new slideshow: its own name in the format.
    EXPECT_EQ(std::string(c->suggestedSlideshowName()->UTF8String()), "Garden Slideshow Slideshow");
    // Its name opens for editing a tenth of a second later, selecting its
    // row again: that comes before the click on another album.
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return c->outlineView()->editedRow() == rowNamed("Garden Slideshow"); }, 10));
    clickRow(c->outlineView(), rowNamed("Garden"));
    EXPECT_EQ(std::string(c->suggestedSlideshowName()->UTF8String()), "Garden Slideshow 2");
    const std::string untitled = StringUtil::localizedString("UntitledAlbum"_ns)->UTF8String();
    EXPECT_EQ(std::string(c->suggestedAlbumName()->UTF8String()), untitled);
    c->CreateNewAlbum(nullptr, false);
    ASSERT_TRUE(albumNamed(untitled.c_str()));
    EXPECT_EQ(std::string(c->suggestedAlbumName()->UTF8String()), untitled + " 2");
}

TEST_F(AlbumCommandsTest, ReleasingTheWindowCancelsItsOpenAlbumSheets)
{
    const size_t albums = mgr->allAlbums().size();
    c->addSmartAlbum(nullptr);
    KRVirtualScreen::drain();
    ASSERT_TRUE(layout.window->attachedSheet());
    c->prepareForRelease();
    KRVirtualScreen::drain();
    EXPECT_EQ(layout.window->attachedSheet(), nullptr);
    EXPECT_EQ(mgr->allAlbums().size(), albums);

    c->addAlbum(nullptr);
    KRVirtualScreen::drain();
    ASSERT_TRUE(dynamic_cast<AddAlbumPanel *>(layout.window->attachedSheet()));
    c->prepareForRelease();
    KRVirtualScreen::drain();
    EXPECT_EQ(layout.window->attachedSheet(), nullptr);
    EXPECT_EQ(mgr->allAlbums().size(), albums);
}
