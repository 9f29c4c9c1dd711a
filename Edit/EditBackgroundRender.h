// Renders the full-size images of committed edits on a thread of its own
// while the user goes on editing. Each queued item renders into a new file
// beside the photo's modified image; the main thread then moves the finished
// file into place in one rename and records the new image, the edit state and
// the modification date in one write transaction. Nothing replaces the old
// file before a render is complete: a render or move that fails, or that a
// later change of the photo made obsolete, leaves the old file, and the photo
// gets back the edit state and list it had before the commit (unless another
// change has taken them over). Items keep a reference to their photo; the
// photo's removal abandons them; destruction finishes the pending work.
#pragma once

#include "Edit/EditList/EditList.h"
#include "model/KRFileInfo.h"
#include "model/KRImageServices.h"
#include "support/MessageChannel.h"

#include "platform/CoreImage/CoreImage.h"
#include "platform/Foundation/NSObject.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class KRFileImage;
class KRLibraryStore;
class KRPhotoInfo;

class EditBackgroundRender : public NSObject {
    KR_DECLARE_CLASS(EditBackgroundRender, NSObject)
public:
    EditBackgroundRender();
    // Listens to the library's changes; call once, on the main thread.
    void initWithDB(KRLibraryStore *db);
    ~EditBackgroundRender() override;

    // Queues one render (main thread): the photo's full-size chain at size,
    // 16 bits a sample when saving16Bit, for the photo's modified image
    // (targetFileInfo). Earlier renders of the same photo are abandoned. The
    // photo's edit state and list are read as those a failure goes back to,
    // so the caller records the pending state after this call.
    void startBackgroundRenderWith(const Ref<CIImage> &image, CGSize ofSize, bool saving16Bit, bool workingWithRAW,
                                   const KRFileInfo &targetFileInfo, KRPhotoInfo *targetPhotoInfo,
                                   const Ref<KRImageMetadata> &userData, CGColorSpaceRef colorSpace,
                                   const Ref<NSData> &colorProfile);
    // Finishes every rendered item (main thread).
    void done();
    // Renders everything still queued, waits for the thread to end, then done.
    void finishPendingWork();
    // The same, waiting at most the seconds for the thread: false when it
    // has not ended by then (it ends once it has rendered what is queued;
    // a later render starts it again).
    bool finishPendingWorkWithin(double seconds);
    // Items waiting, rendering, or rendered but not yet done.
    NSUInteger count() const;
    // The photo's queued renders are dropped without touching its records
    // (main thread): a newer render was written in the foreground.
    void abandonRendersOf(KRPhotoInfo *photo);

    // Called on the render thread before each render (tests hold it there).
    void setWillRender(std::function<void()> hook) { mWillRender = std::move(hook); }

private:
    struct Item;
    static void messageHandler(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3,
                               void *self);
    void handleDBChanges(Item &item, uint64_t fields);
    void photoChanged(KRPhotoInfo *photo, uint32_t message, uint64_t fields);
    void wakeRenderThread();
    void startRenderThread();
    bool takeNextItem();
    bool askThreadToFinish();
    bool waitForThreadEnd(double seconds);
    void render();
    void renderItem(Item &item);
    void finish(Item &item);
    void record(Item &item);
    void restore(Item &item);
    void forEachItemLocked(const std::function<void(Item &)> &fn);

    // The render thread's states, changed only under mRenderProcessLock.
    enum : int32_t { kRenderIdle = 0, kRenderWaiting = 1, kRendering = 2, kRenderFinishing = 3 };

    KRLibraryStore *mDB = nullptr;
    MessageReceiver mMessageReceiver{};
    bool mHasReceiver = false;
    // Lock order: mListLock, then mRenderProcessLock, then mRenderWaitLock.
    mutable std::mutex mListLock;  // the arrays and the current item
    std::mutex mRenderProcessLock;  // mRenderThreadState
    std::mutex mRenderWaitLock;     // paired with mRenderCondition
    std::condition_variable mRenderCondition;
    std::mutex mThreadQuitLock;  // held by the render thread from its start to its end
    int32_t mRenderThreadState = kRenderIdle;
    std::deque<std::unique_ptr<Item>> mRenderArray, mFinishedArray;
    std::unique_ptr<Item> mCurrentRenderItem;
    std::thread mThread;
    Ref<CIContext> mCIContext;
    std::function<void()> mWillRender;
    // Read by the finishes the render thread posts to the main thread.
    std::shared_ptr<EditBackgroundRender *> mAlive = std::make_shared<EditBackgroundRender *>(this);
};
