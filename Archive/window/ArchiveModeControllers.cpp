// The mode controllers of the library window's main area: each made on
// first use by the program's modes with the window as its owner, and let go
// of before the window closes.
#include "Archive/window/ArchiveController.h"

#include "Browser/grid/PhotoViewer.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Import/Views/ImportDisplay.h"
#include "Import/Views/KRSelectiveImportController.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSThread.h"

KR_METHODS(ArchiveController) { cls.addMethod("_preheat:", &ArchiveController::_preheat); }

namespace {
constexpr NSRect kImportBrowserFrame{{0, 0}, {500, 400}};
}  // namespace

Ref<KRViewController> ArchiveController::makeMode(ArchiveModeKind kind)
{
    Ref<KRViewController> mode = ArchiveModes::shared().newModeController(kind);
    if (mode) {
        mode->setController(this);
        mode->loadNib();
    }
    return mode;
}

PhotoDisplay *ArchiveController::organizeView()
{
    if (!_photoDisplay) {
        Ref<KRViewController> made = makeMode(ArchiveModeKind::photoDisplay);
        _photoDisplay = Ref<PhotoDisplay>(kr_cast<PhotoDisplay>(made.get()));
        // The grid starts with the window's loading text (none once the library has loaded)
        // and knows the library before it shows an album of it: its flagged album is the
        // library's, also while another mode is shown. It shows hidden photos as the
        // window's option, read from the defaults before the grid was made, says.
        if (PhotoViewer *grid = _photoDisplay ? _photoDisplay->photoViewer() : nullptr) {
            grid->setLoadingString(mLoading && !mLoading->isHidden() ? mLoading->stringValue() : nullptr);
            if (mDocument && !grid->db())
                grid->setDB(mDocument->db());
            grid->setHiddenPhotosVisible(mShowHiddenPhotos, false);
        }
    }
    return _photoDisplay.get();
}

KRViewController *ArchiveController::editController()
{
    if (!_editMgr)
        _editMgr = makeMode(ArchiveModeKind::edit);
    return _editMgr.get();
}

KRViewController *ArchiveController::peopleViewController()
{
    if (!_peopleViewController)
        _peopleViewController = makeMode(ArchiveModeKind::people);
    return _peopleViewController.get();
}

NSView *ArchiveController::peopleView()
{
    return _peopleViewController ? _peopleViewController->mainView() : nullptr;
}

KRViewController *ArchiveController::importDisplay()
{
    if (!_importDisplay)
        _importDisplay = makeMode(ArchiveModeKind::importDisplay);
    return _importDisplay.get();
}

// The device import view lists the device's photos in a grid of its own.
KRViewController *ArchiveController::selectiveImportController()
{
    if (_selectiveImportController)
        return _selectiveImportController.get();
    Ref<KRViewController> made = ArchiveModes::shared().newModeController(ArchiveModeKind::selectiveImport);
    if (!made)
        return nullptr;
    made->setController(this);
    Ref<NSScrollView> scroll;  // held until the device view's layout takes it in
    if (auto *chooser = kr_cast<KRSelectiveImportController>(made.get())) {
        scroll = makeRef<NSScrollView>(kImportBrowserFrame);
        scroll->setHasVerticalScroller(true);
        scroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
        const NSSize inside = scroll->contentSize();
        mImportBrowser = makeRef<PhotoViewer>(NSMakeRect(0, 0, inside.width, inside.height));
        mImportBrowser->setAutoresizingMask(NSViewWidthSizable);
        scroll->setDocumentView(mImportBrowser);
        mImportBrowser->awakeFromNib();
        mImportBrowser->setArchiveController(this);
        chooser->setBrowser(mImportBrowser.get());
    }
    made->loadNib();
    _selectiveImportController = made;
    return made.get();
}

void ArchiveController::beginImportToAlbum(Album *album, bool deleteAlbumOnCancel)
{
    if (auto *chooser = kr_cast<KRSelectiveImportController>(selectiveImportController()))
        chooser->beginImportToAlbum(album, deleteAlbumOnCancel);
}

ImportPhotoViewer *ArchiveController::photoViewer() { return mImportBrowser.get(); }

void ArchiveController::releaseModes()
{
    removeDisplay(mCurrentDisplay.get());
    releaseEventsMode();
    if (PhotoViewer *grid = _photoDisplay ? _photoDisplay->photoViewer() : nullptr)
        grid->setArchiveController(nullptr);
    if (auto *display = kr_cast<ImportDisplay>(_importDisplay.get()))
        display->setCurrentAlbum(nullptr);
    if (auto *chooser = kr_cast<KRSelectiveImportController>(_selectiveImportController.get())) {
        chooser->setCurrentImportAlbum(nullptr);
        chooser->setBrowser(nullptr);
    }
    if (mImportBrowser)
        mImportBrowser->setArchiveController(nullptr);
    for (KRViewController *mode : {_editMgr.get(), _bookController.get(),
                                   static_cast<KRViewController *>(_eventViewController.get()),
                                   _peopleViewController.get(), _importDisplay.get(),
                                   static_cast<KRViewController *>(_photoDisplay.get()),
                                   _selectiveImportController.get()})
        if (mode)
            mode->teardown();
}

// Each mode controller not made yet is made now, in the order below, and
// prepares itself on a thread of its own; the thread holds the controller
// (and this window) until it is done.
void ArchiveController::preheat()
{
    const auto made = [this](KRViewController *mode) {
        if (mode)
            NSThread::detachNewThreadSelector(SEL("_preheat:"), id(this), id(mode));
    };
    if (!_editMgr)
        made(editController());
    if (!_bookController && printProjectController())
        made(_bookController.get());
    if (!_eventViewController)
        made(eventViewController());
    if (!_peopleViewController)
        made(peopleViewController());
    if (!_importDisplay)
        made(importDisplay());
    if (!_photoDisplay)
        made(organizeView());
    if (!_selectiveImportController)
        made(selectiveImportController());
}

void ArchiveController::_preheat(const id &controller)
{
    if (auto *mode = kr_cast<KRViewController>(controller.get()))
        mode->preheat();
}
