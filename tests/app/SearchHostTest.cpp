// The search field through the program's installation: with an upgraded
// library open as a library document, the field's host answers that
// library's store and keyword manager, and the keyword picker lists the
// library's keywords.
#include "AppTestSupport.h"
#include "RoadLibraries.h"

#include "Album/KeywordMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "People/completion/PeoplePicker.h"
#include "ui/search/FloatingPickerWindow.h"
#include "app/AppServices.h"
#include "ui/search/DatePicker.h"
#include "ui/search/KeywordPicker.h"
#include "ui/search/PopupSearchField.h"
#include "ui/search/SearchHost.h"
#include "platform/AppKit/NSButton.h"
#include "tests/fixtures/CommandOutput.h"

#include <algorithm>
#include <map>
#include <string>

using namespace app_test;

namespace {

class SearchHostTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpApp(true);
        KRInstallAppServices();
        mRoot = mHome + "/Library";
    }
    std::string mRoot;
};

TEST_F(SearchHostTest, TheSearchFieldSeesTheOpenLibrarysKeywords)
{
    EXPECT_EQ(SearchHost::shared().keywordMgr(), nullptr) << "no library open yet";
    expectInChildProcess([&] {
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(mRoot, 3, 12, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        auto document = makeRef<DBDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(mRoot), false));
        SearchHost &host = SearchHost::shared();
        EXPECT_EQ(host.currentLibrary(), document->db());
        KeywordMgr *keywords = host.keywordMgr();
        ASSERT_NE(keywords, nullptr);
        keywords->favoriteKeyword();
        EXPECT_EQ(keywords->count(), document->db()->keywordMgr()->keywords().size());
        // The library's keywords as sqlite3 reads its file, by key.
        const std::string stored = krtest::commandOutput(
            "sqlite3 'file:" + mRoot + "/KestroMain.db?mode=ro' \"SELECT primaryKey || ' ' || title FROM SqKeyword "
            "ORDER BY primaryKey\"");
        const size_t storedCount = size_t(std::count(stored.begin(), stored.end(), '\n'));
        ASSERT_GT(storedCount, 0u) << "the fixture's library has keywords";
        EXPECT_EQ(keywords->count(), storedCount) << stored;

        auto window = makeRef<NSWindow>(NSMakeRect(100, 400, 400, 100), NSTitledWindowMask, NSBackingStoreBuffered,
                                        false);
        window->setReleasedWhenClosed(false);
        window->makeKeyAndOrderFront(nullptr);
        auto field = KRBuildPopupSearchField(NSMakeRect(20, 40, 360, 22));
        window->contentView()->addSubview(field);
        field->_setSearchKind(PopupSearchKindKeywordAny, nullptr, {NSNotFound, 0});
        KeywordPicker *picker = KeywordPicker::globalKeywordPicker();
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(picker->window()->isVisible());
        EXPECT_EQ(picker->window()->contentView()->subviews()->count(), keywords->count());
        // A button a keyword: its title, tagged with its key.
        std::map<NSInteger, std::string> buttons;
        const Ref<NSArray> views = picker->window()->contentView()->subviews();
        for (const id &view : *views)
            if (auto *button = kr_cast<NSButton>(view.get()))
                buttons[button->tag()] = button->title() ? button->title()->UTF8String() : "(nil)";
        std::string shown;
        for (const auto &[key, title] : buttons)
            shown += std::to_string(key) + " " + title + "\n";
        EXPECT_EQ(shown, stored);
        KeywordPicker::discardGlobalKeywordPicker();
        // A date search shows the picker with its calendar.
        field->_setSearchKind(PopupSearchKindDate, nullptr, {NSNotFound, 0});
        DatePicker *dates = DatePicker::globalDatePicker();
        ASSERT_NE(dates, nullptr);
        EXPECT_TRUE(dates->window()->isVisible());
        ASSERT_NE(dates->calendar(), nullptr);
        EXPECT_EQ(dates->calendar()->superview(), dates->window()->contentView());
        DatePicker::discardGlobalDatePicker();
        document->close();
    });
}

TEST_F(SearchHostTest, ThePersonPickerIsThePeopleViewsPicker)
{
    auto window = makeRef<NSWindow>(NSMakeRect(100, 400, 400, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->makeKeyAndOrderFront(nullptr);
    auto field = KRBuildPopupSearchField(NSMakeRect(20, 40, 360, 22));
    window->contentView()->addSubview(field);
    Ref<NSMutableArray> people = NSMutableArray::array();
    for (const char *name : {"Anna", "Bea", "Cleo"}) {
        auto item = makeRef<PersonCompletionItem>();
        item->initWithName(NSString::stringWithUTF8String(name), nullptr, 0);
        people->addObject(id(item));
    }
    SearchHost &host = SearchHost::shared();
    host.showPeoplePicker(NSMakeRect(300, 500, 20, 20), field.get(), SEL("_peoplePickerItemSelected:"), people.get());
    PeoplePicker *picker = PeoplePicker::sharedPicker();
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(picker->window()->isVisible());
    EXPECT_TRUE(host.isPeoplePicker(id(Ref<PeoplePicker>(picker))));
    EXPECT_FALSE(host.isPeoplePicker(makeRef<NSObject>()));
    // The picker's row becomes the field's person search.
    picker->peopleTable()->selectRow(1, false);
    EXPECT_EQ(field->searchKind(), PopupSearchKindPerson);
    ASSERT_TRUE(field->searchObject());
    EXPECT_EQ(field->searchObject()->description()->UTF8String(), "Bea");
    EXPECT_FALSE(picker->isVisible());
    host.showPeoplePicker(NSMakeRect(300, 500, 20, 20), field.get(), SEL("_peoplePickerItemSelected:"), people.get());
    host.hidePeoplePicker();
    EXPECT_FALSE(picker->window()->isVisible());
    window->close();
}

}  // namespace
