#include "app/ProgramImportArea.h"

#include "platform/AppKit/NSWindow.h"

ProgramImportArea::ProgramImportArea(ImportArchiveController *owner, NSSplitView *split)
    : mOwner(owner), mSplit(split), mPhotos(split && !split->subviewList().empty() ? split->subviewList().back() : nullptr),
      mBrowser(makeRef<ProgramPhotoBrowser>())
{
    mBrowser->setArchiveController(owner);
}

ProgramImportArea::~ProgramImportArea() { close(); }

void ProgramImportArea::close()
{
    install(nullptr);
    for (KRViewController *controller : {static_cast<KRViewController *>(mImportDisplay.get()),
                                         static_cast<KRViewController *>(mSelectiveImport.get())})
        if (controller)
            controller->teardown();
    if (mImportDisplay)
        mImportDisplay->setCurrentAlbum(nullptr);
    if (mSelectiveImport) {
        mSelectiveImport->setCurrentImportAlbum(nullptr);
        mSelectiveImport->setBrowser(nullptr);
    }
    mBrowser->setArchiveController(nullptr);
}

void ProgramImportArea::show(Album *album)
{
    auto *import = dynamic_cast<ImportAlbum *>(album);
    KRViewController *next = import ? controllerFor(import) : mBrowsing;
    if (next != mCurrent) {
        install(next);
    } else if (next == mSelectiveImport.get() && next) {
        mSelectiveImport->albumDidSwitch();
    } else if (next && next != mBrowsing) {
        next->viewWasInstalled();  // the display takes the new album
    }
}

// The display for an album that imports as a whole, the device view for
// one whose photos are chosen; each made once.
KRViewController *ProgramImportArea::controllerFor(ImportAlbum *album)
{
    if (!album->advancedImport()) {
        if (!mImportDisplay) {
            mImportDisplay = makeRef<ImportDisplay>();
            mImportDisplay->setController(mOwner);
            mImportDisplay->loadNib();
        }
        return mImportDisplay.get();
    }
    if (!mSelectiveImport) {
        mSelectiveImport = makeRef<KRSelectiveImportController>();
        mSelectiveImport->setController(mOwner);
        mSelectiveImport->setBrowser(mBrowser.get());
        mSelectiveImport->loadNib();
    }
    return mSelectiveImport.get();
}

// The outgoing view gives its pane to the incoming one (the photo table
// when none), which then learns it is in the window.
void ProgramImportArea::install(KRViewController *next)
{
    if (!mSplit || !mPhotos || next == mCurrent)
        return;
    KRViewController *old = mCurrent;
    if (old)
        old->viewWillBeRemoved();
    if (next)
        next->viewWillBeInstalled();
    NSView *leaving = old ? old->parentView() : mPhotos.get();
    Ref<NSView> coming(next ? next->parentView() : mPhotos.get());
    coming->setFrame(leaving->frame());
    coming->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    mSplit->replaceSubview(leaving, coming);
    mCurrent = next;
    if (old)
        old->viewWasRemoved();
    if (!next)
        return;
    if (!next->setupDone())
        next->setup();
    if (NSWindow *window = mSplit->window(); window && next->mainView())
        window->makeFirstResponder(next->mainView());
    next->viewWasInstalled();
}
