#include "RuntimeTestSupport.h"

#include "platform/Foundation/NSThread.h"

KR_DEFINE_CLASS(RuntimeRecorder, NSObject)
KR_METHODS(RuntimeRecorder)
{
    cls.addMethod("note:", &RuntimeRecorder::note);
    cls.addMethod("noteThread:", &RuntimeRecorder::noteThread);
}

void RuntimeRecorder::note(const id &arg)
{
    auto s = kr_cast<NSString>(arg);
    std::lock_guard<std::mutex> g(mMutex);
    mLog.push_back(s ? s->UTF8String() : (arg ? "object" : "nil"));
}

void RuntimeRecorder::noteThread(const id &arg)
{
    note(arg);
    std::lock_guard<std::mutex> g(mMutex);
    mOnMain.push_back(NSThread::isMainThread());
}

std::vector<std::string> RuntimeRecorder::log() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mLog;
}

std::vector<bool> RuntimeRecorder::onMainThread() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mOnMain;
}
