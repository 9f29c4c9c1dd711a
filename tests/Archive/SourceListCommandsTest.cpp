// The list's own commands and input: the window's commands handed up by
// name (the inspector with the list as sender), the year check boxes, the
// focus after a rename, the pointer's moves over the list going to the
// photo browser, and the list as a drag source only to other programs.
#include "SourceListTestSupport.h"

#include "Archive/sourcelist/AlbumViewCell.h"

using sltest::SourceListTest;

TEST_F(SourceListTest, TheWindowsCommandsAreHandedUpByName) {
    const char *forwarded[] = {"addAlbum:", "addSmartAlbum:", "editSmartAlbum:", "sortAlbums:", "ejectAction:",
                               "altEjectAction:", "openStackAction:", "selectAll:", "selectNone:"};
    auto sender = makeRef<NSObject>();
    for (const char *name : forwarded) {
        ASSERT_TRUE(view->respondsToSelector(SEL(name))) << name;
        view->performSelector(SEL(name), sender);
    }
    ASSERT_EQ(host.commands.size(), std::size(forwarded));
    for (size_t i = 0; i < host.commands.size(); ++i) {
        EXPECT_EQ(host.commands[i], forwarded[i]);
        EXPECT_EQ(host.commandSenders[i].get(), sender.get()) << "passed on unchanged";
    }
    view->performSelector(SEL("showInspector:"), sender);
    EXPECT_EQ(host.commands.back(), "showInspector:");
    EXPECT_EQ(host.commandSenders.back().get(), view.get()) << "the inspector is told the list asked";
}

TEST_F(SourceListTest, AYearCheckBoxMasksItsAlbumAndOnlyTheRowCellsActionCounts) {
    Ref<Album> album(newAlbum("A Year"));
    view->rebuild();
    const NSInteger row = view->rowForItem(id(album));
    ASSERT_GE(row, 0);
    view->albumCheckToggled(id(makeRef<NSObject>()));
    EXPECT_FALSE(album->isMasked()) << "not the list's cell: ignored";

    auto cell = makeRef<AlbumViewCell>();
    cell->setCheckable(true);
    cell->setChecked(false);  // clicked off
    view->setOverrideClickedRow(row);
    view->albumCheckToggled(id(cell));
    EXPECT_TRUE(album->isMasked());
    cell->setChecked(true);
    view->albumCheckToggled(id(cell));
    EXPECT_FALSE(album->isMasked());
    view->setOverrideClickedRow(-1);
}

TEST_F(SourceListTest, ARenameEndsWithTheListFocusedAndNotEditing) {
    Album *album = newAlbum("Before");
    view->rebuild();
    drain();
    const NSInteger row = view->rowForItem(id(album));
    view->editColumn(0, row, nullptr, true);
    session.screen->type("X");
    drain();
    EXPECT_TRUE(view->isDoingEdit());
    session.screen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_FALSE(view->isDoingEdit());
    EXPECT_EQ(view->editedRow(), -1) << "Return does not go on to the next row";
    EXPECT_EQ(window->firstResponder(), view.get());

    // A window left as its own first responder gives the focus back to the
    // list, or to the event browser when that is shown.
    window->makeFirstResponder(window.get());
    view->repairFirstResponder();
    EXPECT_EQ(window->firstResponder(), view.get());
    window->makeFirstResponder(window.get());
    host.eventView = true;
    view->repairFirstResponder();
    EXPECT_EQ(host.eventViewFocused, 1);
}

TEST_F(SourceListTest, ThePointersMovesGoToThePhotoBrowserWhileItShows) {
    Ref<NSEvent> move = NSEvent::mouseEventWithType(NSMouseMoved, NSMakePoint(60, 300), 0, 0, window->windowNumber(),
                                                    nullptr, 0, 0, 0);
    host.organize = true;
    view->mouseMoved(move.get());
    EXPECT_EQ(host.viewerMoves, 1);
    host.organize = false;
    view->mouseMoved(move.get());
    EXPECT_EQ(host.viewerMoves, 1);
}

TEST_F(SourceListTest, InsideTheProgramRowsOnlyMoveOrCopyOtherProgramsGetCopies) {
    EXPECT_EQ(view->draggingSourceOperationMaskForLocal(true), NSDragOperationMove | NSDragOperationCopy);
    EXPECT_EQ(view->draggingSourceOperationMaskForLocal(false), NSDragOperationCopy);
}
