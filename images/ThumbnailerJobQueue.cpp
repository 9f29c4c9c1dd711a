// The thumbnailer's background job loop.
#include "images/Thumbnailer.h"

#include "images/ImageHost.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <cstdio>

KR_METHODS(Thumbnailer) { cls.addMethod("_canTerminate", &Thumbnailer::_canTerminate); }

void Thumbnailer::addToJobQueue(const Ref<NSString> &source, const Ref<NSString> &dest, bool useTempFile) {
    JobQueueEntry job{source, dest, useTempFile, mMaxFileBytes, float(mMaxBounds.size.width),
                      float(mMaxBounds.size.height), mQuality, mCustomQuality, mRotation, mOriginalRotation,
                      mAutoRotate, mUserData};
    std::lock_guard<std::mutex> guard(mQueueLock);
    if (!mJobQueue) mJobQueue = new std::deque<JobQueueEntry>;
    mJobQueue->push_back(std::move(job));
}

int32_t Thumbnailer::_queueCount() {
    std::lock_guard<std::mutex> guard(mQueueLock);
    return mJobQueue ? int32_t(mJobQueue->size()) : 0;
}

void Thumbnailer::processJobQueue() {
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
        if (!mJobQueue || mJobQueue->empty() || mThreadActive) return;
    }
    ThreadManager::sharedManager()->registerNewTask(self(), kThreadManagerThumbnailerTaskID);
}

id Thumbnailer::_canTerminate() {
    mClearRequested = true;
    return NSNumber::numberWithInt(2);  // quit later: the loop lets the quit go on when it ends
}

void Thumbnailer::thumbThread() {
    Ref<Thumbnailer> self(this);
    NSThread::detachNewThreadWithBlock([self] { self->performTask(); }, "thumbnailer");
}

void Thumbnailer::performTask() {
    JobQueueEntry job;
    bool haveJob = false;
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
        mThreadActive = true;
        if (!mClearRequested && mJobQueue && !mJobQueue->empty()) {
            job = std::move(mJobQueue->front());
            mJobQueue->pop_front();
            haveJob = true;
        }
    }
    ImageHost::shared().addToTerminateQueue(this, SEL("_canTerminate"));
    while (haveJob) {
        setMax(job.maxBytes, uint32_t(job.maxWidth), uint32_t(job.maxHeight));
        setQuality(job.quality);
        setCustomQuality(job.customQuality);
        setRotation(job.rotation);
        setOriginalRotation(job.originalRotation);
        setAutoRotate(job.autoRotate);
        setUserData(job.userData);
        Ref<NSString> target = job.useTempFile ? job.destination->stringByAppendingString(".tmp"_ns) : job.destination;
        bool made = createThumbnail(job.source, target);
        auto info = NSMutableDictionary::dictionary();
        info->setObject(job.source, "TMSourcePath"_ns);
        info->setObject(job.destination, "TMDestinationPath"_ns);
        info->setObject(NSNumber::numberWithFloat(job.rotation), "TMRotation"_ns);
        info->setObject(NSNumber::numberWithFloat(job.originalRotation), "TMOriginalRotation"_ns);
        if (mUserData) info->setObject(mUserData, "TMUserData"_ns);
        // One rename replaces the destination; when it fails the old file stays.
        if (made && job.useTempFile &&
            std::rename(target->UTF8String().c_str(), job.destination->UTF8String().c_str()) != 0) {
            NSLog("failed trying to rename %@"_ns, target);
            made = false;
        }
        // The receivers (photos) come and go on the main thread: the news
        // goes out there, while this job's thread waits.
        const uint32_t news = made ? kMsgThumbnailCompleted : kMsgThumbnailFailed;
        KRPerformOnMainThread(
            [self = Ref<Thumbnailer>(this), news, info] {
                MessageSenderSend(&self->mMessageSender, news, SupportWord(self.get()), SupportWord(info.get()), 0);
            },
            true);
        NSNotificationCenter::defaultCenter()->postNotificationOnMainThread(
            NSNotification::notificationWithName(made ? kTMThumbnailCreated : kTMThumbnailFailed, self(), info), true);
        std::lock_guard<std::mutex> guard(mQueueLock);
        if (mClearRequested && mJobQueue) mJobQueue->clear();
        haveJob = mJobQueue && !mJobQueue->empty();
        if (haveJob) {
            job = std::move(mJobQueue->front());
            mJobQueue->pop_front();
        } else {
            delete mJobQueue;
            mJobQueue = nullptr;
        }
    }
    ImageHost::shared().removeFromTerminateQueue(this);
    std::lock_guard<std::mutex> guard(mQueueLock);
    mThreadActive = false;
}

void Thumbnailer::clearJobQueue() {
    if (!mThreadActive) return;
    mClearRequested = true;
    NSRunLoop::runUntil([this] { return !mThreadActive.load(); }, KRTimeIntervalForever, NSDefaultRunLoopMode);
    mClearRequested = false;
}
