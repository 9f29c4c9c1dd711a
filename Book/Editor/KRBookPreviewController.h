// The small editor inside the cut-sheet theme panel, as the main editor
// drives it: an editor of its own that shows a preview project of the
// panel's photos, rebuilt as the theme, paper and photo size change. The
// output program makes it (BookPreviewControllers); the main editor gives it
// the photos in its own print album, itself and the main window. Its paper
// and photo-size actions run on the panel's controls, which are the main
// editor's, and then lay the preview out anew.
#pragma once

#include "Book/Editor/KRBookController.h"

class ArchiveControllerHost;
class KRBook;
class KRTemplate;
class PrintAlbum;

class KRBookPreviewController : public KRBookController {
public:
    bool isThemePreviewController() const override { return true; }
    // Its own print album of the photos shown, made on first use.
    virtual PrintAlbum *localPrintAlbum() = 0;
    // While set, its print command hands over to the main editor's cut-sheet choice.
    virtual void setDirectPrintingDisabled(bool flag) = 0;
    // The main window it reports to (not retained).
    virtual void setArchiveController(ArchiveControllerHost *controller) = 0;
    // The panel's theme list chose another theme: the main editor's controls
    // follow it and the preview is laid out anew.
    virtual void themeSelectionChanged(const id &sender) = 0;
    // The photos of the project's album laid out anew as a cut-sheet project
    // with the theme (its custom cycle page, when set, deciding the page
    // design) and the photo layout; nil when given no project.
    virtual Ref<KRBook> relayoutBook(KRBook *book, KRTemplate *theme, int photoLayout) = 0;
};
