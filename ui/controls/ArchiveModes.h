// ArchiveModes: the modes of the library window's main area as the window
// controller makes them. The mode controllers live in layers above the
// window's own (edit mode, print projects, people) or in the program (the
// import area while its views stand in), so the window asks the program's
// installed factory for each one; a mode the program does not make answers
// nil, and switching to it installs nothing.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "ui/controls/KRViewController.h"

#include <cstdint>
#include <memory>

class Album;
class BookProject;
class ImportArchiveController;
class KRPhotoList;
class NSPanel;
class ImportPhotoViewer;
class NSSplitView;

// The seven controllers of the main area, in the order the window makes and
// preheats them.
enum class ArchiveModeKind : int32_t {
    edit = 0,             // EditMgr
    book = 1,             // KRBookController
    events = 2,           // KREventViewController
    people = 3,           // KRPeopleViewController
    importDisplay = 4,    // ImportDisplay
    photoDisplay = 5,     // PhotoDisplay (the organize view)
    selectiveImport = 6,  // KRSelectiveImportController
};
inline constexpr int32_t kArchiveModeCount = 7;

// The import views of the main area: the import progress and device import
// displays shown in place of the browsing display while an import album is
// current.
class ArchiveImportArea {
public:
    virtual ~ArchiveImportArea() = default;
    // Shows the album: its import view for an import album, the browsing
    // display for any other.
    virtual void show(Album *album) = 0;
    virtual void setBrowsingDisplay(KRViewController *display) = 0;
    // The controller the area shows now (nil for none).
    virtual KRViewController *current() const = 0;
    // The device import view's photo browser.
    virtual ImportPhotoViewer *browser() const = 0;
    // Lets go of the views before the window closes.
    virtual void close() = 0;
};

// The print project controller (the book mode) as the library window's
// commands that make print products and themed slideshows use it: the theme
// sheets it resets and hands out, the product kind it makes next, and the
// project of the album the window has just chosen.
class ArchivePrintProjectMode {
public:
    virtual ~ArchivePrintProjectMode() = default;
    // The kind of the next project (0 book, 1 calendar, 2 card, 3 themed
    // slideshow, 4 cut sheet).
    virtual void setProductType(int type) = 0;
    virtual void resetThemePanel() = 0;
    virtual NSPanel *themePanel() = 0;
    virtual void resetCalendarThemePanel() = 0;
    virtual NSPanel *calendarThemePanel() = 0;
    // The data sheet a new calendar shows after its theme.
    virtual NSPanel *calendarSettingsPanel() = 0;
    virtual void resetCardThemePanel() = 0;
    virtual NSPanel *cardThemePanel() = 0;
    virtual void resetCutSheetThemePanel() = 0;
    // The cut-sheet sheet and its preview for a new print project of the photos.
    virtual void prepareForNewCutSheetWithSelection(const KRPhotoList *photos) = 0;
    virtual NSPanel *cutSheetThemePanel() = 0;
    virtual void resetSlideshowThemePanel() = 0;
    virtual NSPanel *slideshowThemePanel() = 0;
    // The previewed cut-sheet project becomes the library's print album's.
    virtual void setupNewPrintAlbumBook() = 0;
    // Loads the project of the window's current album (made from the chosen
    // theme when the album has none); false without one.
    virtual bool loadCurrentBook() = 0;
    // Whether any cut-sheet theme is installed (printing needs one).
    virtual bool hasCutSheetThemes() = 0;
    // Whether a theme of any print product is installed: of hardcover or
    // softcover books, calendars, cards or cut sheets (themed slideshows do
    // not count). Without one the editor cannot be shown.
    virtual bool hasPrintThemes() = 0;
    // The project the editor holds now; nil for none.
    virtual BookProject *heldProject() = 0;
    // The editor shows its project again: the main menu takes the book
    // commands back.
    virtual void loadEditMenuItems() = 0;
    // A new album without a project takes its kind of product.
    virtual void loadCurrentBookProductType() = 0;
    // Forgets the project and its current page; with the flag the loading
    // view takes the main area.
    virtual void resetBook(bool showProgress) = 0;
    // The open project goes onto the theme (the editor's theme object) as a
    // project of the kind, and is loaded again, with no undo step.
    virtual void applyThemeConversion(NSObject *theme, int productType) = 0;
    // The editor's element inspector is on screen; hides it.
    virtual bool inspectorIsVisible() = 0;
    virtual void hideInspector() = 0;
};

class ArchiveModes {
public:
    virtual ~ArchiveModes() = default;

    static ArchiveModes &shared();
    static void setShared(ArchiveModes *modes);  // not owned; null restores the neutral factory

    // A new controller of the mode, not yet given its owner; nil for a mode
    // the program does not make.
    virtual Ref<KRViewController> newModeController(ArchiveModeKind) { return nullptr; }
    // The import views over the split view's main pane, owned by the window
    // controller; null while the program has none.
    virtual std::unique_ptr<ArchiveImportArea> newImportArea(ImportArchiveController *, NSSplitView *)
    {
        return nullptr;
    }
    // Whether the source list may make the album current (a shared library's
    // album asks its client first, which may log in).
    virtual bool shouldSelectAlbum(Album *) { return true; }
};
