// The smart-album editor over a converted sample library: a new album's
// first row, rows added and removed up to the limit of ten, the name field's
// rules, and the conditions written into the store (read back with SQLite
// and by opening the library again), an existing album shown row by row.
#include "Album/Views/SmartAlbumInfo.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSNotification.h"
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

class Installer : public SmartAlbumViewController {
public:
    AlbumMgr *albumMgr() override { return mgr; }
    void installAlbum(Album *album, NSInteger index, bool startEdit) override {
        mgr->addAlbum(album, nullptr);
        installed.push_back(album);
        lastIndex = index;
        lastStartEdit = startEdit;
    }
    std::vector<std::pair<Ref<NSString>, Key>> namedFaceInfo() override {
        return {{"Zoe"_ns, 7}, {""_ns, 8}, {"Adam"_ns, 3}};
    }
    AlbumMgr *mgr = nullptr;
    std::vector<Album *> installed;
    NSInteger lastIndex = 0;
    bool lastStartEdit = true;
};

class SmartAlbumEditorTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("smart-album-editor", NSMakeSize(1024, 768)));
        mScreen = mSession.screen;
        openLibrary(4);
        installer.mgr = mgr;
        mWindow = makeRef<NSWindow>(NSMakeRect(100, 100, 700, 500), NSTitledWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mWindow->makeKeyAndOrderFront(nullptr);
        editor = makeRef<SmartAlbumInfo>();
    }
    void TearDown() override {
        if (editor->window() && editor->window()->isSheet()) editor->cancel(nullptr);
        editor = nullptr;
        mWindow = nullptr;
        AlbumSampleLibraryTest::TearDown();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    std::vector<std::string> sql(const std::string &query) { return albumQuery(root.file("KestroMain.db"), query); }
    void typeName(const char *name) {
        editor->mAlbumNameText->setStringValue(NSString::stringWithUTF8String(name));
        auto note = NSNotification::notificationWithName(NSControlTextDidChangeNotification, editor->mAlbumNameText);
        editor->controlTextDidChange(note.get());
    }
    static void choose(NSPopUpButton *popUp, NSInteger tag, SearchCriteria *row) {
        ASSERT_TRUE(popUp->selectItemWithTag(tag));
        row->switchField(popUp);
        row->switchComparison(popUp);
    }
    FilterAlbum *smartAlbumNamed(const char *name) {
        for (Album *a : installer.installed) {
            if (a->name()->isEqualToString(NSString::stringWithUTF8String(name))) return dynamic_cast<FilterAlbum *>(a);
        }
        return nullptr;
    }

    // Injected input: a click in the centre of a view, a pop-up item chosen
    // with the arrow keys and Return, text typed into a field.
    void click(NSView *view) {
        mScreen->click(KRVirtualScreen::screenCenterOfView(view));
        KRVirtualScreen::drain();
    }
    void pick(NSPopUpButton *popUp, NSInteger tag) {
        const NSInteger target = popUp->indexOfItemWithTag(tag);
        ASSERT_GE(target, 0) << tag;
        NSInteger steps = target - popUp->indexOfSelectedItem();
        // The menu's keys are queued with the click: the menu reads them.
        mScreen->click(KRVirtualScreen::screenCenterOfView(popUp));
        for (; steps > 0; --steps) mScreen->key(kDown);
        for (; steps < 0; ++steps) mScreen->key(kUp);
        mScreen->key("\r");
        KRVirtualScreen::drain();
        ASSERT_EQ(popUp->selectedItem()->tag(), tag);
    }
    void typeInto(NSView *field, const std::string &text) {
        click(field);
        mScreen->key("a", 0, NSCommandKeyMask);
        mScreen->type(text);
        KRVirtualScreen::drain();
    }
    // The stored conditions of an album as an outside reader sees them.
    std::string storedQuery(Key album) {
        const std::string command = "LC_ALL=C.UTF-8 python3 '" KR_SOURCE_DIR
                                    "/tests/Album/Views/data/smart_album_query.py' '" +
                                    root.file("KestroMain.db") + "' " + std::to_string(album);
        std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
        std::string out;
        std::array<char, 512> buffer{};
        while (pipe && fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
        return out;
    }
    static constexpr const char *kDown = "\xEF\x9C\x81", *kUp = "\xEF\x9C\x80";  // arrow keys

    fixtures::VirtualScreenSession mSession;
    KRVirtualScreen *mScreen = nullptr;
    Ref<NSWindow> mWindow;
    Ref<SmartAlbumInfo> editor;
    Installer installer;
};

}  // namespace

TEST_F(SmartAlbumEditorTest, ANewAlbumStartsWithOneAlbumRowAndTheUniqueUntitledName) {
    editor->showForAlbum(nullptr, nullptr, mWindow.get(), &installer);
    ASSERT_EQ(editor->criteriaCount(), 1u);
    SearchCriteria *row = editor->rows()[0].get();
    EXPECT_EQ(row->currentField(), kFieldAlbum);
    EXPECT_EQ(row->mAlbumListValue->itemTitleAtIndex(0)->UTF8String(),
              StringUtil::stringFromTable("Album"_ns, "AnyAlbum"_ns)->UTF8String());
    EXPECT_FALSE(row->mDeleteCriteriaButton->isEnabled());
    EXPECT_TRUE(row->mAddCriteriaButton->isEnabled());
    // The region choice and its separator are gone from a new row.
    EXPECT_EQ(row->mPlaceComparisons->numberOfItems(), 7);
    EXPECT_EQ(row->mPlaceComparisons->indexOfItemWithTag(109), -1);
    row->removeGpsRegionOption();  // harmless the second time
    EXPECT_EQ(row->mPlaceComparisons->numberOfItems(), 7);
    EXPECT_EQ(editor->mMatchPopUp->selectedItem()->tag(), 1);
    EXPECT_EQ(kr_cast<NSString>(editor->mMatchTabView->selectedTabViewItem()->identifier())->UTF8String(), "single");
    EXPECT_EQ(editor->nameText()->UTF8String(),
                 mgr->uniqueNameFromString(StringUtil::localizedString("UntitledAlbum"_ns))->UTF8String());
    EXPECT_TRUE(editor->mOKButton->isEnabled());
    // The people items: named faces sorted by name, tagged with their keys.
    NSPopUpButton *faces = row->mFaceListValue;
    ASSERT_EQ(faces->numberOfItems(), 2);
    EXPECT_EQ(faces->itemTitleAtIndex(0)->UTF8String(), "Adam");
    EXPECT_EQ(faces->itemAtIndex(0)->tag(), 3);
    EXPECT_EQ(faces->itemAtIndex(1)->tag(), 7);
}

TEST_F(SmartAlbumEditorTest, RowsAreAddedUpToTenAndTheWindowGrowsAndShrinksByARow) {
    editor->showForAlbum(nullptr, nullptr, mWindow.get(), &installer);
    const CGFloat height = editor->window()->frame().size.height;
    editor->rows()[0]->addCriteria(nullptr);
    ASSERT_EQ(editor->criteriaCount(), 2u);
    EXPECT_DOUBLE_EQ(editor->window()->frame().size.height, height + kSmartAlbumRowHeight);
    EXPECT_TRUE(editor->rows()[0]->mDeleteCriteriaButton->isEnabled());
    EXPECT_EQ(kr_cast<NSString>(editor->mMatchTabView->selectedTabViewItem()->identifier())->UTF8String(),
                 "multiple");
    // The new row comes right after the row whose button was pressed, in a
    // container just below it.
    const NSRect first = editor->containers()[0]->frame(), second = editor->containers()[1]->frame();
    EXPECT_DOUBLE_EQ(first.origin.y - second.origin.y, kSmartAlbumRowHeight);
    while (editor->criteriaCount() < 10) editor->rows().back()->addCriteria(nullptr);
    for (const auto &r : editor->rows()) EXPECT_FALSE(r->mAddCriteriaButton->isEnabled());
    EXPECT_DOUBLE_EQ(editor->window()->frame().size.height, height + 9 * kSmartAlbumRowHeight);
    // The placeholder holds the first row; deleting it moves the placeholder on.
    NSView *second1 = editor->containers()[1].get();
    ASSERT_EQ(editor->containers()[0].get(), editor->mPlaceholderView);
    editor->rows()[0]->deleteCriteria(nullptr);
    EXPECT_EQ(editor->criteriaCount(), 9u);
    EXPECT_EQ(editor->mPlaceholderView, second1);
    for (const auto &r : editor->rows()) EXPECT_TRUE(r->mAddCriteriaButton->isEnabled());
    EXPECT_DOUBLE_EQ(editor->window()->frame().size.height, height + 8 * kSmartAlbumRowHeight);
    while (editor->criteriaCount() > 1) editor->rows().back()->deleteCriteria(nullptr);
    EXPECT_FALSE(editor->rows()[0]->mDeleteCriteriaButton->isEnabled());
    EXPECT_EQ(editor->containers().size(), 1u);
    EXPECT_DOUBLE_EQ(editor->window()->frame().size.height, height);
}

TEST_F(SmartAlbumEditorTest, TheNameFieldTurnsSlashesCutsLongNamesAndRefusesEmpty) {
    editor->showForAlbum(nullptr, nullptr, mWindow.get(), &installer);
    typeName("Trips/2009");
    EXPECT_EQ(editor->nameText()->UTF8String(), "Trips:2009");
    typeName(std::string(300, 'a').c_str());
    EXPECT_EQ(editor->nameText()->length(), 255u);
    typeName("");
    EXPECT_FALSE(editor->mOKButton->isEnabled());
    EXPECT_FALSE(editor->controlTextShouldEndEditing(editor->mAlbumNameText));
    typeName("x");
    EXPECT_TRUE(editor->mOKButton->isEnabled());
    EXPECT_TRUE(editor->controlTextShouldEndEditing(editor->mAlbumNameText));
}

TEST_F(SmartAlbumEditorTest, OKWritesTheRowsConditionsIntoANewStoredAlbum) {
    editor->showForAlbum(nullptr, nullptr, mWindow.get(), &installer);
    typeName("Good ones");
    SearchCriteria *rating = editor->rows()[0].get();
    choose(rating->mFieldPopup, kFieldRating, rating);
    choose(rating->mRankingComparisons, 303, rating);
    EXPECT_EQ(rating->mRankingValue->maximum(), 4);  // greater than: 0 to 4 stars
    rating->mRankingValue->setRankingValue(3);
    rating->addCriteria(nullptr);
    SearchCriteria *title = editor->rows()[1].get();
    choose(title->mFieldPopup, kFieldTitle, title);
    choose(title->mTextComparisons, 101, title);
    title->mTextValue->setStringValue("beach"_ns);
    editor->mMatchPopUp->selectItemWithTag(2);
    editor->ok(nullptr);
    KRVirtualScreen::drain();

    ASSERT_EQ(installer.installed.size(), 1u);
    EXPECT_EQ(installer.lastIndex, -1);
    EXPECT_FALSE(installer.lastStartEdit);
    FilterAlbum *album = smartAlbumNamed("Good ones");
    ASSERT_TRUE(album);
    const Key albumKey = album->key();
    const std::string key = std::to_string(albumKey);
    EXPECT_EQ(sql("SELECT className FROM SqAlbum WHERE primaryKey = " + key),
              std::vector<std::string>{"FilterAlbum"});
    EXPECT_EQ(sql("SELECT count(*) FROM SqFilterAlbum WHERE primaryKey = " + key +
                  " AND length(filterArrayData) > 0"),
              std::vector<std::string>{"1"});

    // Opened again, the album has the two conditions, in row order, match any.
    doc->close();
    doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));
    ASSERT_TRUE(doc->db());
    auto *again = dynamic_cast<FilterAlbum *>(doc->db()->albumForKey(albumKey));
    ASSERT_TRUE(again);
    ASSERT_EQ(again->filterCount(), 2u);
    EXPECT_FALSE(again->matchAllFilters());
    Ref<Filter> first = again->filterAtIndex(0), second = again->filterAtIndex(1);
    EXPECT_EQ(first->type(), kFilterRanking);
    EXPECT_EQ(first->operation(), 4);  // greater than
    EXPECT_EQ(first->intArg1(), 3);
    EXPECT_EQ(second->type(), kFilterTitle);
    EXPECT_EQ(second->operation(), 6);  // contains
    EXPECT_EQ(kr_cast<NSString>(second->queryValue())->UTF8String(), "beach");
}

TEST_F(SmartAlbumEditorTest, AnExistingAlbumShowsItsConditionsAndCancelKeepsThem) {
    auto album = makeRef<FilterAlbum>();
    db->beginWriteTransaction();
    album->setKey(db->nextKeyAndIncrement());
    album->setDB(db);
    album->setCoreName("Three"_ns);
    mgr->addAlbum(album, nullptr);
    album->addFilter(Filter::rankingFilterWithOperation(1, 5, 0));
    album->addFilter(Filter::textFilter(kFilterComments, 7, "rain"_ns, false));
    album->addFilter(Filter::exifFlashFilterWithOperation(1, 1));
    album->setMatchAllFilters(false);
    db->endTransaction();

    editor->showForAlbum(album.get(), nullptr, mWindow.get(), &installer);
    NSWindow *sheet = editor->window();
    ASSERT_EQ(editor->criteriaCount(), 3u);
    EXPECT_EQ(editor->rows()[0]->currentField(), kFieldRating);
    EXPECT_EQ(editor->rows()[0]->currentComparison(), 301);
    EXPECT_EQ(editor->rows()[0]->mRankingValue->rankingValue(), 5);
    EXPECT_EQ(editor->rows()[1]->currentField(), kFieldComments);
    EXPECT_EQ(editor->rows()[1]->currentComparison(), 102);
    EXPECT_EQ(editor->rows()[1]->mTextValue->stringValue()->UTF8String(), "rain");
    EXPECT_EQ(editor->rows()[2]->currentField(), kFieldFlash);
    EXPECT_EQ(editor->mMatchPopUp->selectedItem()->tag(), 2);
    EXPECT_EQ(editor->nameText()->UTF8String(), "Three");
    // Containers stacked top to bottom, one row apart.
    EXPECT_DOUBLE_EQ(editor->containers()[0]->frame().origin.y - editor->containers()[2]->frame().origin.y,
                     2 * kSmartAlbumRowHeight);
    EXPECT_DOUBLE_EQ(sheet->contentView()->frame().size.height, 150 + 2 * kSmartAlbumRowHeight);

    editor->rows()[1]->deleteCriteria(nullptr);
    typeName("Changed");
    editor->cancel(nullptr);
    KRVirtualScreen::drain();
    EXPECT_EQ(album->filterCount(), 3u);
    EXPECT_EQ(album->name()->UTF8String(), "Three");

    // OK writes the shown rows back, renames, and keeps match any.
    editor->showForAlbum(album.get(), nullptr, mWindow.get(), &installer);
    editor->rows()[1]->deleteCriteria(nullptr);
    typeName("Two");
    editor->ok(nullptr);
    KRVirtualScreen::drain();
    ASSERT_EQ(album->filterCount(), 2u);
    EXPECT_EQ(album->filterAtIndex(0)->type(), kFilterRanking);
    EXPECT_EQ(album->filterAtIndex(1)->type(), kFilterFlash);
    EXPECT_FALSE(album->matchAllFilters());
    EXPECT_EQ(album->name()->UTF8String(), "Two");
    EXPECT_TRUE(installer.installed.empty());
    album->prepareForRelease();
}

TEST_F(SmartAlbumEditorTest, AnAlbumWithoutConditionsOpensWithoutRows) {
    auto album = makeRef<FilterAlbum>();
    db->beginWriteTransaction();
    album->setKey(db->nextKeyAndIncrement());
    album->setDB(db);
    album->setCoreName("Empty"_ns);
    mgr->addAlbum(album, nullptr);
    db->endTransaction();
    editor->showForAlbum(album.get(), nullptr, mWindow.get(), &installer);
    EXPECT_EQ(editor->criteriaCount(), 0u);
    EXPECT_EQ(editor->keyViewChain().size(), 1u);  // the name field alone
    album->prepareForRelease();
}

TEST_F(SmartAlbumEditorTest, InjectedInputBuildsRowsAndOKStoresTheirConditions) {
    editor->showForAlbum(nullptr, nullptr, mWindow.get(), &installer);
    KRVirtualScreen::drain();
    ASSERT_TRUE(editor->window()->isVisible());
    // Row 1: date in the last 3 weeks.
    SearchCriteria *date = editor->rows()[0].get();
    pick(date->mFieldPopup, kFieldDate);
    pick(date->mDateComparisons, 5);
    EXPECT_EQ(date->firstKeyView(), date->mDateInLastText);
    typeInto(date->mDateInLastText, "3");
    pick(date->mDateInLastPopup, 2);
    // Row 2, added with the first row's button: the title contains "beach".
    click(date->mAddCriteriaButton);
    ASSERT_EQ(editor->criteriaCount(), 2u);
    SearchCriteria *title = editor->rows()[1].get();
    pick(title->mFieldPopup, kFieldTitle);
    pick(title->mTextComparisons, 101);
    typeInto(title->mTextValue, "beach");
    // A third row, added and deleted again with its own button.
    click(title->mAddCriteriaButton);
    ASSERT_EQ(editor->criteriaCount(), 3u);
    click(editor->rows()[2]->mDeleteCriteriaButton);
    ASSERT_EQ(editor->criteriaCount(), 2u);
    EXPECT_EQ(editor->rows()[1].get(), title);
    pick(editor->mMatchPopUp, 2);
    typeInto(editor->mAlbumNameText, "Recent/beach");
    EXPECT_EQ(editor->nameText()->UTF8String(), "Recent:beach");
    click(editor->mOKButton);
    EXPECT_FALSE(editor->window()->isVisible());

    ASSERT_EQ(installer.installed.size(), 1u);
    auto *album = dynamic_cast<FilterAlbum *>(installer.installed[0]);
    ASSERT_TRUE(album);
    EXPECT_EQ(album->name()->UTF8String(), "Recent:beach");
    EXPECT_FALSE(album->matchAllFilters());
    const std::string stored = storedQuery(album->key());
    // Type 9 (photo date), operation 8 (in the last), 3 units of 7 days;
    // type 2 (title), operation 6 (contains) "beach".
    EXPECT_NE(stored.find("Type=9 Operation=8 IntArg1=3 IntArg2=7"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Type=2 Operation=6 "), std::string::npos) << stored;
    EXPECT_NE(stored.find("QueryValue=beach\n"), std::string::npos) << stored;
    EXPECT_LT(stored.find("Type=9"), stored.find("Type=2")) << stored;
    EXPECT_NE(stored.find("rows=1\n"), std::string::npos) << stored;
}

namespace {

// Every text the layouts show, pages of tab views included: pop-up items,
// button titles and label texts.
void collectTexts(NSView *view, std::vector<std::string> &texts) {
    if (auto *popUp = dynamic_cast<NSPopUpButton *>(view)) {
        for (NSInteger i = 0; i < popUp->numberOfItems(); ++i) {
            NSMenuItem *item = popUp->itemAtIndex(i);
            if (!item->isSeparatorItem() && !item->image()) texts.push_back(item->title()->UTF8String());
        }
    } else if (auto *button = dynamic_cast<NSButton *>(view)) {
        texts.push_back(button->title()->UTF8String());
    } else if (auto *field = dynamic_cast<NSTextField *>(view); field && !field->isEditable()) {
        texts.push_back(field->stringValue()->UTF8String());
    }
    if (auto *tab = dynamic_cast<NSTabView *>(view)) {
        for (NSInteger i = 0; i < tab->numberOfTabViewItems(); ++i)
            if (NSView *page = tab->tabViewItemAtIndex(i)->view()) collectTexts(page, texts);
        return;
    }
    Ref<NSArray> subviews = view->subviews();
    for (NSUInteger i = 0; subviews && i < subviews->count(); ++i)
        if (auto sub = kr_cast<NSView>(subviews->objectAtIndex(i))) collectTexts(sub.get(), texts);
}

}  // namespace

TEST_F(SmartAlbumEditorTest, EveryTextOfTheSheetAndItsRowsHasAString) {
    editor->showForAlbum(nullptr, nullptr, mWindow.get(), &installer);
    std::vector<std::string> texts;
    collectTexts(editor->window()->contentView(), texts);
    // The sheet's label and buttons, the row's 18 fields, its comparisons,
    // units, flash, photo and EXIF items and the texts put in by the code.
    EXPECT_GT(texts.size(), 100u);
    for (const std::string &t : texts) EXPECT_NE(t, " ") << "a text key without a string";
    for (const char *key : {"UntitledAlbum", "InvalidAlbumName", "OK", "NoneKeyword", "SearchEXIFMissingField"})
        EXPECT_NE(StringUtil::localizedString(NSSTR(key))->UTF8String(), " ") << key;
    EXPECT_NE(StringUtil::stringFromTable("Album"_ns, "AnyAlbum"_ns)->UTF8String(), " ");
}

TEST_F(SmartAlbumEditorTest, ComparisonsPickTheirValuePagesRatingLimitsAndTheMissingLabel) {
    editor->showForAlbum(nullptr, nullptr, mWindow.get(), &installer);
    SearchCriteria *row = editor->rows()[0].get();
    const std::string missing = StringUtil::localizedString("SearchEXIFMissingField"_ns)->UTF8String();
    struct Case {
        int32_t field;
        NSInteger comparison;
        const char *page;
        int minimum, maximum;  // rating limits; -1: not a rating
        bool missingFirst;     // the single EXIF box starts with the missing label
    } cases[] = {
        {kFieldRating, 301, "RankingValue", 0, 5, false},     {kFieldRating, 302, "RankingValue", 0, 5, false},
        {kFieldRating, 303, "RankingValue", 0, 4, false},     {kFieldRating, 304, "RankingValue", 1, 5, false},
        {kFieldRating, 305, "RankingRange", -1, -1, false},   {kFieldDate, 5, "DateInLast", -1, -1, false},
        {kFieldDate, 7, "DateRange", -1, -1, false},          {kFieldKeyword, 107, "KeywordCategoryListValue", -1, -1, false},
        {kFieldAlbum, 103, "AlbumListValue", -1, -1, false},  {kFieldPerson, 103, "FaceList", -1, -1, false},
        {kFieldPerson, 101, "TextValue", -1, -1, false},      {kFieldPlace, 110, "PlaceKey", -1, -1, false},
        {kFieldShutter, 401, "ShutterSpeedValue", -1, -1, true}, {kFieldShutter, 403, "ShutterSpeedValue", -1, -1, false},
        {kFieldISO, 502, "ISOValue", -1, -1, true},           {kFieldISO, 504, "ISOValue", -1, -1, false},
        {kFieldAperture, 601, "ApertureValue", -1, -1, true}, {kFieldAperture, 605, "ApertureRange", -1, -1, false},
        {kFieldFocalLength, 702, "FocalLengthValue", -1, -1, true},
        {kFieldFocalLength, 703, "FocalLengthValue", -1, -1, false},
        {kFieldPhoto, 1003, "PhotoAction", -1, -1, false},    {kFieldFlash, 902, "FlashValue", -1, -1, false},
    };
    for (const Case &c : cases) {
        row->mFieldPopup->selectItemWithTag(c.field);
        row->switchField(row->mFieldPopup);
        NSPopUpButton *comparisons = row->comparisonPopUpForField(c.field);
        ASSERT_TRUE(comparisons->selectItemWithTag(c.comparison)) << c.comparison;
        row->switchComparison(comparisons);
        EXPECT_EQ(kr_cast<NSString>(row->mValueTab->selectedTabViewItem()->identifier())->UTF8String(), c.page)
            << c.comparison;
        if (c.minimum >= 0) {
            EXPECT_EQ(row->mRankingValue->minimum(), c.minimum) << c.comparison;
            EXPECT_EQ(row->mRankingValue->maximum(), c.maximum) << c.comparison;
        }
        SmartAlbumValueBox *single = c.field == kFieldShutter     ? row->mShutterSpeedValue
                                     : c.field == kFieldISO       ? row->mISOValue
                                     : c.field == kFieldAperture  ? row->mApertureValue
                                     : c.field == kFieldFocalLength ? row->mFocalLengthValue
                                                                  : nullptr;
        if (single && c.comparison % 100 <= 4) {
            const bool first = single->numberOfItems() > 0 && single->itemObjectValueAtIndex(0)->UTF8String() == missing;
            EXPECT_EQ(first, c.missingFirst) << c.comparison;
        }
    }
    // Today in the date pickers, the range ending at the last second of today.
    const PhotoDate today = PhotoDateDay(PhotoDateNow());
    EXPECT_NEAR(PhotoDateFromDate(row->mDateValueX->dateValue()), today, 1e-6);
    EXPECT_NEAR(PhotoDateFromDate(row->mDateRangeEndX->dateValue()), today + 1 - 1.0 / 86400, 1e-6);
    // A stored date comes back from the picker as it was.
    const PhotoDate noon = PhotoDateFromYearMonthDay(2009, 3, 3) + 0.5;
    row->loadFromFilter(Filter::dateFilterWithOperation(4, noon, 0).get());
    EXPECT_EQ(row->currentComparison(), 3);  // after
    Ref<Filter> again = row->getFilter();
    ASSERT_TRUE(again);
    EXPECT_NEAR(again->doubleArg1(), noon, 1e-6);
}
