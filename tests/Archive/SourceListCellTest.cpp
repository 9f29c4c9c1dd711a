// The row cell: its cancel button sized by its image, the copy the outline
// tracks (whose buttons' actions land on it), the selection image by theme,
// size and focus, the text's colour and font, and the row of a shared
// library being authenticated drawn as the only selected one.
#include "SourceListTestSupport.h"

#include "Archive/sourcelist/AlbumViewCell.h"
#include "platform/Graphics/NSAttributedString.h"

using sltest::SourceListTest;

namespace {

class ActionTarget : public NSObject {
    KR_DECLARE_CLASS(ActionTarget, NSObject)
public:
    void hit(const id &sender) { senders.push_back(sender); }
    std::vector<id> senders;
};
KR_DEFINE_CLASS(ActionTarget, NSObject)
KR_METHODS(ActionTarget) { cls.addMethod("hit:", &ActionTarget::hit); }

}  // namespace

TEST(SourceListCell, TheCancelButtonIsItsImagesSizeAtTheRightEnd) {
    auto cell = makeRef<AlbumViewCell>();
    ASSERT_TRUE(cell->cancelButton() && cell->showCheckbox());
    cell->setCanCancel(true);
    Ref<NSImage> stop = cell->cancelButton()->image();
    const NSSize s = stop ? stop->size() : NSZeroSize;
    const NSRect b = NSMakeRect(10, 40, 200, 20);
    NSRect cancel = cell->cancelRectForBounds(b);
    EXPECT_EQ(cancel.size.width, s.width);
    EXPECT_EQ(cancel.origin.x, 10 + 200 - s.width - 3);
    EXPECT_EQ(cancel.origin.y, 40 + std::ceil((20 - s.height) * 0.5));
    cell->setCancelButton(makeRef<NSButtonCell>());
    EXPECT_TRUE(NSIsEmptyRect(cell->cancelRectForBounds(b))) << "no image, no size";
    cell->resetCancelButton();
    EXPECT_EQ(cell->cancelRectForBounds(b).size.width, s.width) << "the reset gives it its images back";
}

TEST(SourceListCell, TheButtonsActOnTheCopyBeingTracked) {
    auto prototype = makeRef<AlbumViewCell>();
    auto target = makeRef<ActionTarget>();
    prototype->setTarget(target.get());
    prototype->setAction(SEL("hit:"));
    prototype->setCheckable(true);
    prototype->setChecked(true);
    Ref<AlbumViewCell> tracked(kr_cast<AlbumViewCell>(prototype->copy().get()));
    ASSERT_TRUE(tracked);
    EXPECT_EQ(prototype->lastCopy(), tracked.get());
    EXPECT_TRUE(tracked->checked() && tracked->checkable());
    EXPECT_NE(tracked->showCheckbox(), prototype->showCheckbox()) << "the copy has buttons of its own";

    tracked->showCheckbox()->setIntegerValue(0);  // the box was clicked off
    prototype->_showCheckboxToggle(id(tracked->showCheckbox()));
    EXPECT_FALSE(tracked->checked());
    EXPECT_TRUE(prototype->checked()) << "the prototype stays as it was";
    ASSERT_EQ(target->senders.size(), 1u);
    EXPECT_EQ(target->senders[0].get(), tracked.get());

    tracked->setCanCancel(true);
    prototype->_cancelHit(nullptr);
    EXPECT_TRUE(tracked->cancelled());
    EXPECT_EQ(target->senders.size(), 2u);
}

TEST(SourceListCell, TheSelectionImageByThemeSizeAndFocus) {
    struct Case {
        bool graphite, large, focused;
        const char *name;
    } cases[] = {
        {false, false, false, "source-selection-small-D"}, {false, false, true, "source-selection-small-N"},
        {false, true, false, "source-selection-D"},        {false, true, true, "source-selection-N"},
        {true, false, false, "source-selection-small-graphite-D"},
        {true, false, true, "source-selection-small-graphite-N"},
        {true, true, false, "source-selection-graphite-D"},  {true, true, true, "source-selection-graphite-N"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AlbumViewCell::selectionImageName(c.graphite, c.large, c.focused)->UTF8String(), std::string(c.name));
}

TEST_F(SourceListTest, TheSelectedRowsTextIsWhiteAndBoldAndOnlyTheAuthenticatingRowIsSelected) {
    Album *one = newAlbum("One");
    Album *two = newAlbum("Two");
    ASSERT_TRUE(one && two);
    auto cell = makeRef<AlbumViewCell>();
    cell->setStringValue("One"_ns);
    cell->setAlbum(one);
    cell->setHighlighted(true);
    Ref<NSAttributedString> text = cell->attributedStringValueInView(view.get());
    auto *font = kr_cast<NSFont>(text->attributeAtIndex(NSFontAttributeName.str(), 0, nullptr).get());
    ASSERT_TRUE(font);
    EXPECT_EQ(std::string(font->fontName()->UTF8String()), "Lucida Grande Bold");
    EXPECT_TRUE(text->attributeAtIndex(NSShadowAttributeName.str(), 0, nullptr));

    cell->setHighlighted(false);
    cell->setEnabled(false);
    EXPECT_TRUE(cell->_alternateTextColor(view.get())) << "a disabled row greys its text";
    cell->setEnabled(true);
    EXPECT_FALSE(cell->_alternateTextColor(view.get()));

    // While a shared library is asked for its password only its row is drawn selected.
    view->setAuthenticatingDPAPDatabaseAlbum(two);
    cell->setHighlighted(true);
    EXPECT_FALSE(cell->isHighlightedInView(view.get()));
    cell->setAlbum(two);
    cell->setHighlighted(false);
    EXPECT_TRUE(cell->isHighlightedInView(view.get()));
    view->setAuthenticatingDPAPDatabaseAlbum(nullptr);
}

TEST(SourceListCell, TheUsedTitleOfATallSectionHeader) {
    auto cell = makeRef<AlbumViewCell>();
    cell->setSectionCell(true);
    EXPECT_TRUE(NSIsEmptyRect(cell->usedTitleRect(NSMakeRect(0, 0, 180, 30)))) << "no title";
    cell->setStringValue("ALBUMS"_ns);
    const NSRect bounds = NSMakeRect(0, 100, 180, 30);
    const NSRect title = cell->titleRectForBounds(bounds);
    NSRect used = cell->usedTitleRect(bounds);
    const NSSize size = cell->attributedStringValueInView(nullptr)->size();
    EXPECT_EQ(used.origin.x, title.origin.x + 2);
    EXPECT_EQ(used.size.width, size.width);
    // 30 high: down 7, 10 lower, then centred on the text.
    const CGFloat height = title.size.height - 10;
    EXPECT_NEAR(used.origin.y, title.origin.y + 7 + std::fabs((height - size.height) * 0.5), 1e-9);
}
