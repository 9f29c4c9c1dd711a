#include "Utils/HeartBeat.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSThread.h"

#include <algorithm>
#include <chrono>

KR_DEFINE_CLASS(HeartBeat, NSObject)

namespace {
std::atomic<double> gHeartBeatCycle{0.03};

HeartBeatTimes timesNow()
{
    const double now = KRClock::current().now();
    return {now, now, now};
}
}  // namespace

HeartBeat::HeartBeat() : _times(timesNow()) {}

Ref<HeartBeat> HeartBeat::sharedHeartBeat()
{
    static HeartBeat *const shared = [] {
        auto *h = new HeartBeat();
        h->retain();  // kept for the life of the process
        return h;
    }();
    return Ref<HeartBeat>(shared);
}

double HeartBeat::heartBeatCycle() { return gHeartBeatCycle.load(); }

void HeartBeat::setHeartBeatCycle(double seconds) { gHeartBeatCycle.store(seconds); }

void HeartBeat::addHeartBeatView(const id &client)
{
    if (!client)
        return;
    if (!dynamic_cast<KRHeartBeatClient *>(client.get()))
        NSException::raise(NSInvalidArgumentException, "HeartBeat: %@ is no heartbeat client"_ns,
                           client->className());
    {
        std::lock_guard<std::mutex> g(_clientsLock);
        if (std::find(_clients.begin(), _clients.end(), client) == _clients.end()) {
            _clients.push_back(client);
            ++_viewCount;
        }
    }
    updateHeartBeatState();
}

void HeartBeat::removeHeartBeatView(const id &client)
{
    if (!client)
        return;
    id removed;
    {
        std::unique_lock<std::mutex> lock(_clientsLock);
        auto it = std::find(_clients.begin(), _clients.end(), client);
        if (it == _clients.end())
            return;
        removed = std::move(*it);
        _clients.erase(it);
        _viewCount = std::max(0, _viewCount - 1);
        mChanged.notify_all();
        // A call to this client in progress on the heartbeat thread ends first
        // (unless the client removes itself from inside that call).
        if (std::this_thread::get_id() != _heartbeatThread)
            mChanged.wait(lock, [&] { return mCalling != client.get(); });
    }
}

int32_t HeartBeat::viewCount()
{
    std::lock_guard<std::mutex> g(_clientsLock);
    return _viewCount;
}

void HeartBeat::updateHeartBeatState()
{
    {
        std::lock_guard<std::mutex> g(_clientsLock);
        if (mThreadRunning || _viewCount == 0)
            return;
        mThreadRunning = true;
    }
    Ref<HeartBeat> heart(this);
    NSThread::detachNewThreadWithBlock([heart] { heart->activate(); }, "HeartBeat");
}

void HeartBeat::activate()
{
    std::unique_lock<std::mutex> lock(_clientsLock);
    _heartbeatThread = std::this_thread::get_id();
    auto nextBeat = std::chrono::steady_clock::now();
    while (_viewCount > 0) {
        std::vector<id> clients = _clients;
        for (const id &client : clients) {
            if (std::find(_clients.begin(), _clients.end(), client) == _clients.end())
                continue;  // removed during this round
            mCalling = client.get();
            lock.unlock();
            dynamic_cast<KRHeartBeatClient *>(client.get())->heartBeat(&_times);
            lock.lock();
            mCalling = nullptr;
            mChanged.notify_all();
        }
        // Let go of the round's references without the lock: a client freed
        // here may talk to the heartbeat from its destructor.
        lock.unlock();
        clients.clear();
        lock.lock();
        // The next beat is due one cycle after this one, whatever wakes the
        // wait; a beat that fell behind is not made up for.
        const auto now = std::chrono::steady_clock::now();
        nextBeat += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(heartBeatCycle()));
        if (nextBeat < now)
            nextBeat = now;
        mChanged.wait_until(lock, nextBeat, [this] { return _viewCount == 0; });
    }
    _heartbeatThread = std::thread::id();
    mThreadRunning = false;
}
