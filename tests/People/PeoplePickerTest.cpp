// The person picker: its window sized by its rows, a click on a row
// reporting the name to the target (the same row again too), the count
// texts from the strings file, the row's text rects worked out by hand and
// the pixels of the unknown-person art and a face thumbnail.
#include "People/completion/PeoplePicker.h"
#include "tests/People/PeopleTestSupport.h"
#include "tests/ui/hud/HUDTestSupport.h"

#include "ui/search/FloatingPickerWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using peopletest::redImage;

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

Ref<PersonCompletionItem> person(const char *name, int count = 0) {
    auto item = makeRef<PersonCompletionItem>();
    item->initWithName(name ? NSString::stringWithUTF8String(name) : nullptr, nullptr, 0);
    item->setMatchCount(count);
    return item;
}

Ref<NSArray> people(std::vector<const char *> names) {
    Ref<NSMutableArray> list = NSMutableArray::array();
    for (const char *n : names) list->addObject(id(person(n)));
    return list;
}

// Keeps the names the picker reports.
class PickTarget : public NSObject {
    KR_DECLARE_CLASS(PickTarget, NSObject)
public:
    void picked(const id &sender) {
        auto *picker = kr_cast<PeoplePicker>(sender.get());
        names.push_back(picker ? text(picker->selectedFaceName()) : "(not the picker)");
    }
    std::vector<std::string> names;
};

}  // namespace

KR_DEFINE_CLASS(PickTarget, NSObject)
KR_METHODS(PickTarget) { cls.addMethod("picked:", &PickTarget::picked); }

namespace {

class PeoplePickerTest : public hudtest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
        picker = makeRef<PeoplePicker>();
    }
    void TearDown() override {
        picker = nullptr;
        ScreenTest::TearDown();
    }
    Ref<PeoplePicker> picker;
    Ref<PickTarget> target = makeRef<PickTarget>();
};

}  // namespace

TEST_F(PeoplePickerTest, TheWindowIsSizedByItsRows) {
    // The table stands 12 in from the content's corner; the list then
    // sizes itself to its rows: the column's 160 plus the spacing of 1
    // across, rows of 48 plus 1 of spacing each down.
    struct Case {
        std::vector<const char *> names;
        NSSize content;
        NSSize table;
    } cases[] = {
        {{}, NSMakeSize(184, 24), NSMakeSize(161, 0)},
        {{"Anna", "Bea", "Cleo"}, NSMakeSize(184, 168), NSMakeSize(161, 147)},
    };
    for (const Case &c : cases) {
        picker->showPointingAtRect(NSMakeRect(400, 400, 30, 20), target.get(), SEL("picked:"), people(c.names));
        const NSRect content = picker->window()->contentRectForFrameRect(picker->window()->frame());
        EXPECT_DOUBLE_EQ(content.size.width, c.content.width);
        EXPECT_DOUBLE_EQ(content.size.height, c.content.height);
        EXPECT_TRUE(NSEqualRects(picker->peopleTable()->frame(), NSMakeRect(12, 12, c.table.width, c.table.height)))
            << NSStringFromRect(picker->peopleTable()->frame())->UTF8String();
        EXPECT_TRUE(picker->isVisible());
        EXPECT_TRUE(picker->window()->isVisible());
        EXPECT_FALSE(picker->window()->isKeyWindow());
        EXPECT_FALSE(picker->window()->fadesBasedOnMouse());
        picker->hide();
        EXPECT_FALSE(picker->isVisible());
        EXPECT_FALSE(picker->window()->isVisible());
    }
}

TEST_F(PeoplePickerTest, AClickOnARowReportsItsNameAndTheSameRowCanBePickedAgain) {
    Ref<NSArray> list = people({"Anna", "Bea", "Cleo"});
    for (int round = 0; round < 2; ++round) {
        picker->showPointingAtRect(NSMakeRect(400, 400, 30, 20), target.get(), SEL("picked:"), list);
        KRVirtualScreen::drain();
        PeoplePickerTableView *table = picker->peopleTable();
        EXPECT_TRUE(table->acceptsFirstMouse(nullptr));
        const NSRect row = table->rectOfRow(1);
        const NSPoint p = table->window()->convertBaseToScreen(
            table->convertPoint(NSMakePoint(NSMidX(row), NSMidY(row)), nullptr));
        screen()->click(p);
        KRVirtualScreen::drain();
        EXPECT_EQ(table->selectedRow(), -1) << "the selection never stays";
        EXPECT_FALSE(picker->isVisible());
    }
    EXPECT_EQ(target->names, (std::vector<std::string>{"Bea", "Bea"}));
    EXPECT_EQ(text(picker->selectedFaceName()), "Bea");
    NSRect r = NSZeroRect;
    EXPECT_EQ(text(picker->tableViewToolTipForCell(nullptr, nullptr, &r, nullptr, 2, NSZeroPoint)), "Cleo");
    EXPECT_EQ(text(picker->tableViewToolTipForCell(nullptr, nullptr, &r, nullptr, 3, NSZeroPoint)), "(nil)");
}

TEST_F(PeoplePickerTest, TheRowsTexts) {
    struct Case {
        const char *name;
        int count;
        std::string title, second;
    } cases[] = {
        {"Anna", 1, "Anna", "1 photo"},
        {"Anna", 0, "Anna", "0 photos"},
        {"Bo", 12, "Bo", "12 photos"},
        {nullptr, 2, "?", "2 photos"},
    };
    for (const Case &c : cases) {
        Ref<PersonCompletionItem> item = person(c.name, c.count);
        EXPECT_EQ(text(PeoplePickerCell::titleForItem(item.get())), c.title);
        EXPECT_EQ(text(PeoplePickerCell::countTextForItem(item.get())), c.second);
    }
    EXPECT_EQ(text(PeoplePickerCell::titleForItem(nullptr)), "?");
    // Title rect of a cell frame (10, 20, 200, 48): the frame less 2 at each
    // side, moved right by 5 and by the row's height for the icon.
    auto cell = makeRef<PeoplePickerCell>(""_ns);
    NSRect title, second;
    cell->textRectsInFrame(NSMakeRect(10, 20, 200, 48), &title, &second);
    EXPECT_TRUE(NSEqualRects(title, NSMakeRect(65, 20, 148, 24))) << title.origin.x << "," << title.size.width;
    EXPECT_TRUE(NSEqualRects(second, NSMakeRect(65, 44, 148, 24)));
}

namespace {


}  // namespace

TEST_F(PeoplePickerTest, UnknownPersonArtAndFacePixels) {
    auto cell = makeRef<PeoplePickerCell>(""_ns);
    {
        // No thumbnail: the 32-point art at (10 + 8, 20 + 48 - 8): x 18..50, y 28..60.
        cell->setObjectValue(id(person("", 3)));
        peopletest::FlippedCanvas<300, 100> canvas;
        cell->drawInteriorWithFrame(NSMakeRect(10, 20, 200, 48), nullptr);
        canvas.expectColour(34, 44, 128, 128, 140);
        canvas.expectColour(16, 44, 0, 0, 0);
        canvas.expectColour(34, 26, 0, 0, 0);
        canvas.expectColour(34, 62, 0, 0, 0);
    }
    {
        // A thumbnail: the square (10, 20, 48, 48) inset by 2: x 12..56, y 22..66.
        Ref<PersonCompletionItem> item = person("", 3);
        CGImageRef red = redImage();
        item->setImage(red);
        CGImageRelease(red);
        cell->setObjectValue(id(item));
        peopletest::FlippedCanvas<300, 100> canvas;
        cell->drawInteriorWithFrame(NSMakeRect(10, 20, 200, 48), nullptr);
        canvas.expectColour(13, 23, 255, 0, 0);
        canvas.expectColour(55, 65, 255, 0, 0);
        canvas.expectColour(11, 44, 0, 0, 0);
        canvas.expectColour(34, 67, 0, 0, 0);
    }
}
