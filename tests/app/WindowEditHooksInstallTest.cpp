// Edit mode as the library window finishes it, through the program's
// installation on a virtual screen: the window's Undo takes the library's
// steps first and the shown edit's when the library has none to undo (a
// drag of the Adjust panel's contrast slider is taken back by the window's
// Undo), while edit mode's flag of the photo stays a step of the library;
// the reset the application asks for when it hides or resigns takes
// edit mode out of full screen and leaves it shown (not while
// "FullScreenDebug" is set); committing the window's edits stores the
// dragged contrast in the photo's rows of KestroMain.db and KestroAux.db
// (python's sqlite3) and brings the photo browser back, as does the
// program asked whether it may quit.
#include "LibraryWindowInstall.h"

#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/views/PhotoDisplay.h"
#include "Edit/Adjust/EditHUDController.h"
#include "Edit/Edit.h"
#include "Edit/Views/EditMgr.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdio>
#include <memory>
#include <string>

using namespace app_test;

namespace {

// An undo step that registers itself again, so that undo and redo alternate.
void registerStep(NSUndoManager *undo, const void *target)
{
    undo->registerUndo(target, [undo, target] { registerStep(undo, target); });
}

class WindowEditHooksInstallTest : public LibraryWindowInstallTest {
protected:
    // The library's first photo open in edit mode (in full screen with the
    // flag); the edit mode (null after a failure).
    EditMgr *editFirstPhoto(bool fullScreen = false)
    {
        ArchiveController *c = controller();
        c->switchToOrganizeView();
        Album *library = dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->archiveAlbum();
        chooseAlbum(library);
        std::unique_ptr<KRPhotoList> shown(library->visiblePhotos());
        EXPECT_GT(shown->count(), 0);
        if (shown->count() == 0)
            return nullptr;
        mEdited = shown->photoAtIndex(0);
        KRPhotoList *one = KRPhotoListNew();
        KRPhotoListAddPhoto(one, mEdited);
        std::unique_ptr<KRSelectionList> chosen(KRSelectionListNewFromPhotoListDelete(one));
        c->photoDisplay()->installSelection(chosen.get());
        c->switchToEditViewInFullScreen(fullScreen);
        KRVirtualScreen::drain();
        auto *edit = dynamic_cast<EditMgr *>(c->currentDisplay());
        EXPECT_NE(edit, nullptr) << "edit mode is shown";
        EXPECT_TRUE(edit && edit->undoManagerForCurrentEdit()) << "the edit has its undo manager";
        return edit && edit->undoManagerForCurrentEdit() ? edit : nullptr;
    }
    // The Adjust panel shown, its contrast slider dragged past its right end.
    void dragContrastToItsEnd(EditMgr *edit)
    {
        auto *adjust = dynamic_cast<EditHUDController *>(edit->hudPanel());
        ASSERT_NE(adjust, nullptr);
        NSApp->sendAction(SEL("showToolPanel:"), edit, nullptr);  // the Adjust button's action
        KRVirtualScreen::drain();
        ASSERT_TRUE(adjust->isVisible());
        HUDSlider *contrast = adjust->contrastSlider();
        ASSERT_NE(contrast, nullptr);
        const NSPoint centre = KRVirtualScreen::screenCenterOfView(contrast);
        mScreen->mouseDown(centre);
        mScreen->mouseMove(NSMakePoint(centre.x + 40, centre.y), true);
        mScreen->mouseMove(NSMakePoint(centre.x + 600, centre.y), true);
        mScreen->mouseUp(NSMakePoint(centre.x + 600, centre.y));
        KRVirtualScreen::drain();
        // Contrast runs from -0.5 to 0.5: past the right end is 0.5.
        ASSERT_FLOAT_EQ(edit->currentEdit()->editList()->editForKey("contrast"_ns), 0.5f);
    }
    // The edited photo's edit state (KestroMain.db) and stored edit list
    // (KestroAux.db), "state hex" as python's sqlite3 reads them.
    std::string storedEdit()
    {
        return readerOutput("LC_ALL=C.UTF-8 TZ=UTC python3 -c \"import sqlite3,sys\n"
                            "ro = lambda name: sqlite3.connect('file:' + sys.argv[1] + '/' + name + '?mode=ro', uri=True)\n"
                            "k = int(sys.argv[2])\n"
                            "s = ro('KestroMain.db').execute('SELECT editState FROM SqPhotoInfo WHERE primaryKey = ?', (k,)).fetchone()\n"
                            "e = ro('KestroAux.db').execute('SELECT hex(editListDictionary) FROM SqPhotoInfoEdit "
                            "WHERE primaryKey = ?', (k,)).fetchone()\n"
                            "print(s[0], e[0] if e else None)\" '" +
                            mRoot + "' " + std::to_string(mEdited ? mEdited->key() : 0) + " 2>&1");
    }
    KRPhotoInfo *mEdited = nullptr;
};

// The library's steps (D) and the edit's (E), each with nothing, a step to
// undo or only a step to redo, and the manager the window's Undo uses.
TEST_F(WindowEditHooksInstallTest, InEditModeTheWindowsUndoIsTheEditsUnlessTheLibraryHasAStepToUndo)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Undo Library", 3));
        ArchiveController *c = controller();
        NSWindow *window = c->documentWindow();
        NSUndoManager *library = c->documentUndoManager();
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(window->undoManager(), library) << "outside edit mode";
        EditMgr *edit = editFirstPhoto();
        ASSERT_NE(edit, nullptr);
        NSUndoManager *own = edit->undoManagerForCurrentEdit();
        ASSERT_NE(own, library);
        enum State { none, undo, redoOnly };
        const struct {
            State library, edit;
            bool edits;  // the window's Undo acts on the edit
        } cases[] = {
            {none, none, true},      {none, undo, true},     {none, redoOnly, true},
            {undo, none, false},     {undo, undo, false},    {undo, redoOnly, false},
            {redoOnly, none, false}, {redoOnly, undo, true}, {redoOnly, redoOnly, true},
        };
        auto put = [](NSUndoManager *undoManager, State state, const void *target) {
            undoManager->removeAllActions();
            if (state == none)
                return;
            registerStep(undoManager, target);
            if (state == redoOnly)
                undoManager->undo();
        };
        int marks[2];
        for (const auto &k : cases) {
            SCOPED_TRACE(testing::Message() << "library " << k.library << ", edit " << k.edit);
            put(library, k.library, &marks[0]);
            put(own, k.edit, &marks[1]);
            ASSERT_EQ(library->canUndo(), k.library == undo);
            ASSERT_EQ(library->canRedo(), k.library == redoOnly);
            ASSERT_EQ(own->canRedo(), k.edit == redoOnly);
            EXPECT_EQ(window->undoManager(), k.edits ? own : library);
        }
        library->removeAllActions();
        own->removeAllActions();
        edit->done(nullptr);
        KRVirtualScreen::drain();
        EXPECT_EQ(window->undoManager(), library) << "edit mode left";
    });
}

TEST_F(WindowEditHooksInstallTest, TheWindowsUndoTakesBackTheContrastDraggedInTheAdjustPanel)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Contrast Library", 3));
        ArchiveController *c = controller();
        EditMgr *edit = editFirstPhoto();
        ASSERT_NE(edit, nullptr);
        c->clearUndoStack();
        Edit *photo = edit->currentEdit();
        ASSERT_NE(photo, nullptr);
        ASSERT_NO_FATAL_FAILURE(dragContrastToItsEnd(edit));
        ASSERT_FALSE(c->documentUndoManager()->canUndo()) << "the library has no step of its own";
        // The drag's moves are steps of their own: Undo as often as the window offers it.
        NSWindow *window = c->documentWindow();
        for (int i = 0; i < 20 && window->undoManager()->canUndo(); ++i) {
            window->undo(nullptr);
            KRVirtualScreen::drain();
        }
        EXPECT_FLOAT_EQ(photo->editList()->editForKey("contrast"_ns), 0.0f) << "the window's Undo took the drag back";
        edit->done(nullptr);
        KRVirtualScreen::drain();
    });
}

// Edit mode's own organising commands stay steps of the library: flagging
// the edited photo while the edit has steps of its own is undone by the
// window's Undo in KestroMain.db (python's sqlite3), the edit's steps kept.
TEST_F(WindowEditHooksInstallTest, FlaggingTheEditedPhotoIsALibraryStepTheWindowsUndoTakesBack)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Flag Edit Library", 3));
        ArchiveController *c = controller();
        EditMgr *edit = editFirstPhoto();
        ASSERT_NE(edit, nullptr);
        c->clearUndoStack();
        ASSERT_NO_FATAL_FAILURE(dragContrastToItsEnd(edit));
        NSUndoManager *own = edit->undoManagerForCurrentEdit();
        ASSERT_TRUE(own->canUndo());
        const std::string flagged = "SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = 999035";
        ASSERT_EQ(rows(flagged), "");
        edit->addSelectedPhotosToShelf(nullptr);  // edit mode's Flag
        KRVirtualScreen::drain();
        ASSERT_EQ(rows(flagged), std::to_string(mEdited->key()) + "\n");
        EXPECT_TRUE(c->documentUndoManager()->canUndo()) << "the flag is the library's step";
        c->documentWindow()->undo(nullptr);
        KRVirtualScreen::drain();
        EXPECT_EQ(rows(flagged), "") << "the window's Undo took the flag back";
        EXPECT_FLOAT_EQ(edit->currentEdit()->editList()->editForKey("contrast"_ns), 0.5f) << "the edit kept";
        edit->done(nullptr);
        KRVirtualScreen::drain();
    });
}

TEST_F(WindowEditHooksInstallTest, TheResetTakesEditModeOutOfFullScreenUnlessFullScreenDebugIsSet)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Reset Library", 3));
        ArchiveController *c = controller();
        NSUserDefaults::standardUserDefaults()->setBool(true, "FullScreenDebug"_ns);
        EditMgr *edit = editFirstPhoto(true);
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->inFullScreen());
        c->resetEdit();
        KRVirtualScreen::drain();
        EXPECT_TRUE(edit->inFullScreen()) << "kept full screen while debugging it";

        NSUserDefaults::standardUserDefaults()->setBool(false, "FullScreenDebug"_ns);
        c->resetEdit();
        KRVirtualScreen::drain();
        EXPECT_FALSE(edit->inFullScreen());
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(edit)) << "still in edit mode";
        EXPECT_EQ(edit->currentPhoto(), mEdited);
        c->resetEdit();  // nothing more to leave
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(edit));
        edit->done(nullptr);
        KRVirtualScreen::drain();
    });
}

TEST_F(WindowEditHooksInstallTest, CommittingTheWindowsEditsStoresThePendingEditAndShowsThePhotoBrowser)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Commit Library", 3));
        ArchiveController *c = controller();
        c->commitImageEdits();  // before edit mode was ever shown: nothing to do
        EditMgr *edit = editFirstPhoto();
        ASSERT_NE(edit, nullptr);
        const std::string before = storedEdit();
        ASSERT_EQ(before.substr(0, 2), "0 ") << before;
        ASSERT_NO_FATAL_FAILURE(dragContrastToItsEnd(edit));
        ASSERT_EQ(storedEdit(), before) << "nothing stored while the edit is open";
        c->commitImageEdits();
        KRVirtualScreen::drain();
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->photoDisplay())) << "edit mode is done";
        EXPECT_EQ(edit->editCount(), 0);
        const std::string after = storedEdit();
        EXPECT_NE(after.substr(0, 2), "0 ") << after;
        EXPECT_NE(after, before);
        c->commitImageEdits();  // edit mode no longer shown: the row stays
        EXPECT_EQ(storedEdit(), after);
    });
}

// Asked whether it may quit, the program first has the library window commit
// edit mode's pending edit: the contrast is in the photo's rows before the
// library closes.
TEST_F(WindowEditHooksInstallTest, AskedToQuitTheProgramCommitsEditModesPendingEdit)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Quit Library", 3));
        ArchiveController *c = controller();
        EditMgr *edit = editFirstPhoto();
        ASSERT_NE(edit, nullptr);
        const std::string before = storedEdit();
        ASSERT_NO_FATAL_FAILURE(dragContrastToItsEnd(edit));
        ASSERT_EQ(storedEdit(), before);
        mDriver->terminateQueue().applicationCanTerminate();  // whatever the members answer
        KRVirtualScreen::drain();
        const std::string after = storedEdit();
        EXPECT_NE(after.substr(0, 2), "0 ") << after;
        EXPECT_NE(after, before);
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->photoDisplay())) << "edit mode is done";
    });
}

}  // namespace
