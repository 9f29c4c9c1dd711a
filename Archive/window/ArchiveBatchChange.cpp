// The library window's batch change: the batch-change sheets over the
// chosen photos of the library (chosen events and people counting as their
// photos). The sheets see each photo through a record of its library and
// key, looked up again at each use, so that an undo step taken after the
// photo has left the library passes it over.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchivePhotoLists.h"

#include "Album/Views/BatchChangeSheets.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/ProgressController.h"

#include <algorithm>
#include <map>
#include <utility>

using namespace archive_commands;

namespace {

// One library photo as the batch change sees it.
class LibraryBatchPhoto : public BatchChangePhoto {
public:
    LibraryBatchPhoto(KRLibraryStore *library, Key key) : mLibrary(library), mKey(key) {}

    bool belongsToLibrary() const override { return photo() != nullptr; }
    Ref<NSString> title() const override { return photo() ? photo()->caption(true) : ""_ns; }
    void setTitle(const Ref<NSString> &title) override
    {
        write([&](KRPhotoInfo *p) { p->setCaption(title, true, false); });
    }
    double date() const override { return photo() ? photo()->photoDate() : 0; }
    void setDate(double date, bool embedInFile) override
    {
        write([&](KRPhotoInfo *p) {
            p->setPhotoDate(date, true);
            if (embedInFile)
                p->writeDateToImageFiles(date);
        });
    }
    Ref<NSString> comments() const override { return photo() ? photo()->comments(true) : ""_ns; }
    void setComments(const Ref<NSString> &comments) override
    {
        write([&](KRPhotoInfo *p) { p->setComments(comments, true, false); });
    }
    int16_t rating() const override { return photo() ? int16_t(photo()->rating()) : 0; }
    void setRating(int16_t rating) override
    {
        write([&](KRPhotoInfo *p) { p->setRating(uint16_t(rating), true, false); });
    }
    Ref<NSString> fileNameTitle() const override
    {
        Ref<NSString> path = photo() ? photo()->imageRelativePath(false) : nullptr;
        return path ? path->lastPathComponent()->stringByDeletingPathExtension() : nullptr;
    }
    // The event's name and the photo's place among the event's photos by date, then key.
    std::pair<Ref<NSString>, int> eventNameAndPosition() const override
    {
        KRPhotoInfo *p = photo();
        KRRoll *event = p ? p->roll() : nullptr;
        if (!event)
            return {nullptr, 0};
        std::vector<KRPhotoInfo *> members = event->photos();
        std::sort(members.begin(), members.end(), [](KRPhotoInfo *a, KRPhotoInfo *b) {
            return a->photoDate() != b->photoDate() ? a->photoDate() < b->photoDate() : a->key() < b->key();
        });
        const auto at = std::find(members.begin(), members.end(), p);
        if (at == members.end())
            return {nullptr, 0};
        return {event->displayName(false, true), int(at - members.begin()) + 1};
    }

    // The photo's thumbnail as its picture, nil when it has none.
    Ref<NSImage> thumbnail() const
    {
        KRPhotoInfo *p = photo();
        CGImageRef image = p ? p->createImageSource(true) : nullptr;
        if (!image)
            return nullptr;
        Ref<NSImage> picture = NSImage::imageWithCGImage(image, NSMakeSize(CGImageGetWidth(image), CGImageGetHeight(image)));
        CGImageRelease(image);
        return picture;
    }

private:
    KRPhotoInfo *photo() const { return mLibrary ? mLibrary->photoForKey(mKey) : nullptr; }
    template <class Change>
    void write(const Change &change)
    {
        KRPhotoInfo *p = photo();
        if (!p)
            return;
        mLibrary->beginWriteTransaction();
        change(p);
        mLibrary->endTransaction();
    }

    KRLibraryStore *mLibrary;
    Key mKey;
};

// The window's progress sheet over a walk.
class WindowBatchProgress : public BatchChangeProgress {
public:
    explicit WindowBatchProgress(NSWindow *window) : mWindow(window) {}
    void start(size_t count, const Ref<NSString> &text, bool cancelable) override
    {
        mProgress = makeRef<ProgressController>(mWindow.get());
        mProgress->startWithMin(0, count > 0 ? float(count - 1) : 0, text, cancelable);
    }
    void stop() override
    {
        if (mProgress)
            mProgress->stop();
        mProgress = nullptr;
    }
    bool isCancelled() override { return mProgress && mProgress->isCanceled(); }
    void advance() override
    {
        if (mProgress)
            mProgress->incrementBy(1);
    }

private:
    KRWeak<NSWindow> mWindow;
    Ref<ProgressController> mProgress;
};

// The tag of a menu item or control that sends a command (0 for others).
NSInteger senderTag(const id &sender)
{
    if (auto *item = kr_cast<NSMenuItem>(sender.get()))
        return item->tag();
    auto *control = kr_cast<NSControl>(sender.get());
    return control ? control->tag() : 0;
}

}  // namespace

// What the sheets change: the window's undo manager and progress sheet, and
// one record a photo, kept while the window lives (its undo steps walk them).
class ArchiveBatchChangeDocument : public BatchChangeDocument {
public:
    explicit ArchiveBatchChangeDocument(ArchiveController *window)
        : mWindow(window), mProgress(window->documentWindow())
    {
    }
    NSUndoManager *undoManager() override { return mWindow->documentUndoManager(); }
    BatchChangeProgress *progress() override { return &mProgress; }
    // Every photo the sheets see is one of this document's records.
    Ref<NSImage> thumbnailForPhoto(BatchChangePhoto *photo) override
    {
        for (const auto &[place, record] : mPhotos)
            if (record.get() == photo)
                return record->thumbnail();
        return nullptr;
    }
    BatchChangeSelection selectionOf(const KRPhotoList *photos)
    {
        BatchChangeSelection selection;
        for (KRPhotoInfo *photo : photos ? photos->photos() : std::vector<KRPhotoInfo *>{}) {
            auto &record = mPhotos[{photo->database(), photo->key()}];
            if (!record)
                record = std::make_unique<LibraryBatchPhoto>(photo->database(), photo->key());
            selection.push_back(record.get());
        }
        return selection;
    }

private:
    ArchiveController *mWindow;
    WindowBatchProgress mProgress;
    std::map<std::pair<KRLibraryStore *, Key>, std::unique_ptr<LibraryBatchPhoto>> mPhotos;
};

KR_METHODS(ArchiveController)
{
    cls.addMethod("batchChange:", &ArchiveController::batchChange);
}

void ArchiveController::batchChange(const id &sender)
{
    NSWindow *window = documentWindow();
    if (!window)
        return;
    PhotoListPtr photos(KRSelectionListNewPhotoListDelete(selection(), false, 1, false));
    if (!mBatchChangePanel)
        mBatchChangePanel = makeRef<BatchChangeSheets>();
    if (!mBatchChangeDocument)
        mBatchChangeDocument = std::make_shared<ArchiveBatchChangeDocument>(this);
    const BatchChangeSelection chosen = mBatchChangeDocument->selectionOf(photos.get());
    if (senderTag(sender) == 2)
        mBatchChangePanel->runModalDateChangeInWindow(window, mBatchChangeDocument.get(), chosen);
    else
        mBatchChangePanel->runModalInWindow(window, mBatchChangeDocument.get(), chosen);
}
