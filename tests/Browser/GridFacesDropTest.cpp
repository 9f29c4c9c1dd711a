// Confirming faces by dragging them on a person's page, with the drags
// injected on the virtual screen: faces of the faces-like-this section
// dropped onto one of the person's own photos become the person's (one
// undo step); dropped inside the section, or dragged together with one of
// the person's own photos, they stay as they were.
#include "tests/Browser/GridFacesTestSupport.h"

#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSEvent.h"

#include <algorithm>

using namespace facestest;

namespace {

class GridFacesDropTest : public PersonPageTest {
protected:
    void SetUp() override {
        PersonPageTest::SetUp();
        if (HasFatalFailure()) return;
        window->makeKeyAndOrderFront(nullptr);
        grid->setDB(db);
        grid->resetAlbum();
        // Cells: Ann's photos 1-4, the header, the section's photos 5-8.
        ASSERT_EQ(grid->cellCount(), 9u);
        ASSERT_EQ(grid->facesLikeThisHeaderIndex(), 4u);
        ASSERT_TRUE(grid->facesLikeThisActive());
        KRVirtualScreen::drain();
    }
    KRVirtualScreen *screen() { return KRVirtualScreen::current(); }
    NSPoint onScreen(NSPoint inGrid) { return window->convertBaseToScreen(grid->convertPointToView(inGrid, nullptr)); }
    NSPoint centreOf(uint32_t cell) {
        const NSRect r = grid->msPhotos.at(cell).imageRect;
        return NSMakePoint(NSMidX(r), NSMidY(r));
    }
    void selectCells(const std::vector<uint32_t> &cells) {
        grid->clearSelection();
        for (uint32_t i : cells) {
            grid->msPhotos.at(i).state |= kViewStateSelected;
            grid->currentSelection()->add(i);
        }
    }
    // Drags the selection from cell `from` onto the middle of cell `onto`.
    void dragOnto(uint32_t from, uint32_t onto) {
        const NSPoint start = centreOf(from), end = centreOf(onto);
        for (int step = 1; step <= 4; ++step)
            screen()->mouseMove(onScreen(NSMakePoint(start.x + (end.x - start.x) * step / 4,
                                                     start.y + (end.y - start.y) * step / 4)),
                                true);
        screen()->mouseUp(onScreen(end));
        const NSPoint base = grid->convertPointToView(start, nullptr);
        Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, base, 0, 0, window->windowNumber(), nullptr, 0, 1, 1);
        grid->dragSelection(down.get(), start, from, true);
    }
    bool inSection(Key photo) {
        std::vector<int32_t> shown = sectionPhotos();
        return std::count(shown.begin(), shown.end(), int32_t(photo)) > 0;
    }
};

}  // namespace

TEST_F(GridFacesDropTest, SectionFacesDroppedOnThePersonsPhotosBecomeHers) {
    selectCells({6, 7});  // photos 6 and 7
    dragOnto(6, 1);
    EXPECT_EQ(faceKeyOn(6), annKey);
    EXPECT_EQ(faceKeyOn(7), annKey);
    EXPECT_FALSE(inSection(6));
    EXPECT_FALSE(inSection(7));
    EXPECT_EQ(faceKeyOn(5), ownKeys[5]) << "not dragged";
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(undo()->undoActionName()->UTF8String(), std::string("Confirm Face"));
    undo()->undo();
    EXPECT_EQ(faceKeyOn(6), ownKeys[6]);
    EXPECT_EQ(faceKeyOn(7), ownKeys[7]);
    EXPECT_TRUE(inSection(6));
}

// Drops that confirm nothing: no face changes and no undo step.
TEST_F(GridFacesDropTest, OtherDropsOfTheSectionConfirmNothing) {
    struct Case {
        const char *what;
        std::vector<uint32_t> selection;
        uint32_t from, onto;
    } cases[] = {
        {"onto another face of the section", {6}, 6, 7},
        {"onto the section's header", {6}, 6, 4},
        {"with one of Ann's own photos", {2, 6}, 6, 1},
        {"Ann's own photo onto her photos", {2}, 2, 0},
    };
    for (const Case &c : cases) {
        grid->resetAlbum();
        ASSERT_EQ(grid->cellCount(), 9u) << c.what;
        selectCells(c.selection);
        dragOnto(c.from, c.onto);
        for (Key photo = 5; photo <= 8; ++photo) EXPECT_EQ(faceKeyOn(photo), ownKeys[photo]) << c.what << " " << photo;
        for (Key photo = 1; photo <= 4; ++photo) EXPECT_EQ(faceKeyOn(photo), annKey) << c.what << " " << photo;
        EXPECT_FALSE(undo()->canUndo()) << c.what;
        KRVirtualScreen::drain();
    }
}
