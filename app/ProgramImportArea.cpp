#include "app/ProgramImportArea.h"

#include "Album/Album.h"
#include "platform/AppKit/NSWindow.h"
#include "ui/controls/ArchiveModes.h"

namespace {
constexpr NSRect kBrowserFrame{{0, 0}, {500, 400}};
}

ProgramImportArea::ProgramImportArea(ImportArchiveController *owner, NSSplitView *split)
    : mOwner(owner), mSplit(split), mPhotos(split && !split->subviewList().empty() ? split->subviewList().back() : nullptr),
      mBrowserScroll(makeRef<NSScrollView>(kBrowserFrame))
{
    mBrowserScroll->setHasVerticalScroller(true);
    mBrowserScroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    const NSSize inside = mBrowserScroll->contentSize();
    mBrowser = makeRef<PhotoViewer>(NSMakeRect(0, 0, inside.width, inside.height));
    mBrowser->setAutoresizingMask(NSViewWidthSizable);
    mBrowserScroll->setDocumentView(mBrowser);
    mBrowser->awakeFromNib();
    mBrowser->setArchiveController(owner);
}

ProgramImportArea::~ProgramImportArea() { close(); }

void ProgramImportArea::close()
{
    install(nullptr);
    for (KRViewController *controller : {static_cast<KRViewController *>(mImportDisplay.get()),
                                         static_cast<KRViewController *>(mSelectiveImport.get()), mPeople.get()})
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
    if (album && album->key() == kPeopleAlbumKey)
        if (KRViewController *people = peopleMode())
            next = people;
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

KRViewController *ProgramImportArea::peopleMode()
{
    if (!mPeople) {
        mPeople = ArchiveModes::shared().newModeController(ArchiveModeKind::people);
        if (!mPeople)
            return nullptr;
        mPeople->setController(mOwner);
        mPeople->loadNib();
    }
    return mPeople.get();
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

// ---- The window's photo table

Ref<NSTextField> KRAddLoadingLabel(NSTableView *table)
{
    Ref<NSTextField> label = NSTextField::labelWithString(""_ns);
    label->setFrame(NSMakeRect(10, 10, table->frame().size.width - 20, 20));
    label->setHidden(true);
    table->addSubview(label);
    return label;
}

void KRShowLoadingText(NSTextField *label, const Ref<NSString> &text)
{
    label->setStringValue(text ? text : ""_ns);
    label->setHidden(!text);
}

std::vector<KRPhotoInfo *> KRPhotosOfSelectedRows(NSTableView *table, size_t rows,
                                                  const std::function<KRPhotoInfo *(NSInteger)> &photoAtRow)
{
    std::vector<KRPhotoInfo *> photos;
    Ref<NSIndexSet> chosen = table->selectedRowIndexes();
    for (NSInteger row = 0; row < NSInteger(rows); ++row)
        if (chosen->containsIndex(NSUInteger(row)))
            if (KRPhotoInfo *photo = photoAtRow(row))
                photos.push_back(photo);
    return photos;
}
