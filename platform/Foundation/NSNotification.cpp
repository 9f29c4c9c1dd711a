#include "platform/Foundation/NSNotification.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <atomic>

KR_DEFINE_CLASS(NSNotification, NSObject)
KR_DEFINE_CLASS(NSNotificationCenter, NSObject)

NSNotification::NSNotification(Ref<NSString> name, id object, Ref<NSDictionary> userInfo)
    : mName(std::move(name)), mObject(std::move(object)), mUserInfo(std::move(userInfo))
{
}

Ref<NSNotification> NSNotification::notificationWithName(const Ref<NSString> &name, const id &object,
                                                         const Ref<NSDictionary> &userInfo)
{
    return makeRef<NSNotification>(name, object, userInfo);
}

Ref<NSString> NSNotification::description() const
{
    return NSString::stringWithFormat("<NSNotification %p {name = %@; object = %@; userInfo = %@}>", this, mName,
                                      mObject, mUserInfo);
}

namespace {
// Stands for a block observer.
class KRNotificationObserverToken : public NSObject {
    KR_DECLARE_CLASS(KRNotificationObserverToken, NSObject)
public:
    KRNotificationObserverToken() = default;
};
} // namespace

KR_DEFINE_CLASS(KRNotificationObserverToken, NSObject)

struct NSNotificationCenter::Entry {
    const NSObject *observer = nullptr;  // the observer, or the token of a block
    SEL selector;
    Block block;
    id token;                            // block observers: keeps the token alive while registered
    Ref<NSString> name;
    const NSObject *object = nullptr;
    std::uint64_t sequence = 0;
    std::atomic<bool> removed{false};

    bool matches(const NSNotification &n) const
    {
        if (object && object != n.object().get())
            return false;
        return !name || (n.name() && name->isEqual(n.name()));
    }
};

NSNotificationCenter::NSNotificationCenter() = default;
NSNotificationCenter::~NSNotificationCenter() = default;

Ref<NSNotificationCenter> NSNotificationCenter::defaultCenter()
{
    static NSNotificationCenter *const center = [] {
        auto *c = new NSNotificationCenter();
        c->retain();  // kept for the life of the process
        return c;
    }();
    return Ref<NSNotificationCenter>(center);
}

NSNotificationCenter::Bucket &NSNotificationCenter::bucketFor(const Entry &e)
{
    return e.name ? mByName[e.name->hash()] : mAnyName;
}

void NSNotificationCenter::insert(std::shared_ptr<Entry> e)
{
    std::lock_guard<std::mutex> g(mMutex);
    e->sequence = mNextSequence++;
    bucketFor(*e).emplace(e->sequence, e);
    mByObserver[e->observer].push_back(std::move(e));
    ++mCount;
}

template <class Pick>
std::vector<std::shared_ptr<NSNotificationCenter::Entry>> NSNotificationCenter::take(const NSObject *observer,
                                                                                     Pick pick)
{
    std::vector<std::shared_ptr<Entry>> taken;
    auto found = mByObserver.find(observer);
    if (found == mByObserver.end())
        return taken;
    auto &own = found->second;
    auto kept = std::stable_partition(own.begin(), own.end(), [&](const auto &e) { return !pick(*e); });
    for (auto it = kept; it != own.end(); ++it) {
        Entry &e = **it;
        e.removed.store(true, std::memory_order_release);
        Bucket &bucket = bucketFor(e);
        bucket.erase(e.sequence);
        if (bucket.empty() && e.name)
            mByName.erase(e.name->hash());
        taken.push_back(std::move(*it));
    }
    own.erase(kept, own.end());
    if (own.empty())
        mByObserver.erase(found);
    mCount -= taken.size();
    return taken;
}

void NSNotificationCenter::addObserver(NSObject *observer, SEL selector, const Ref<NSString> &name,
                                       const NSObject *object)
{
    if (!observer || !selector)
        return;
    auto e = std::make_shared<Entry>();
    e->observer = observer;
    e->selector = selector;
    e->name = name ? kr_cast<NSString>(name->copy()) : nullptr;
    e->object = object;
    insert(std::move(e));
}

id NSNotificationCenter::addObserverForName(const Ref<NSString> &name, const NSObject *object, Block block)
{
    if (!block)
        return nullptr;
    auto e = std::make_shared<Entry>();
    e->token = makeRef<KRNotificationObserverToken>();
    e->observer = e->token.get();
    e->block = std::move(block);
    e->name = name ? kr_cast<NSString>(name->copy()) : nullptr;
    e->object = object;
    id token = e->token;
    insert(std::move(e));
    return token;
}

void NSNotificationCenter::removeObserver(const NSObject *observer)
{
    std::vector<std::shared_ptr<Entry>> removed;  // released after the unlock
    std::lock_guard<std::mutex> g(mMutex);
    removed = take(observer, [](const Entry &) { return true; });
}

void NSNotificationCenter::removeObserver(const NSObject *observer, const Ref<NSString> &name, const NSObject *object)
{
    std::vector<std::shared_ptr<Entry>> removed;
    std::lock_guard<std::mutex> g(mMutex);
    removed = take(observer, [&](const Entry &e) {
        bool nameMatches = !name || (e.name && e.name->isEqual(name));
        return nameMatches && (!object || e.object == object);
    });
}

void NSNotificationCenter::postNotification(const Ref<NSNotification> &notification)
{
    if (!notification)
        return;
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard<std::mutex> g(mMutex);
        const Bucket *named = nullptr;
        if (notification->name()) {
            auto found = mByName.find(notification->name()->hash());
            if (found != mByName.end())
                named = &found->second;
        }
        // Both buckets are in registration order; merge them to keep it.
        auto a = mAnyName.begin();
        auto b = named ? named->begin() : mAnyName.end();
        auto bEnd = named ? named->end() : mAnyName.end();
        while (a != mAnyName.end() || b != bEnd) {
            bool fromA = b == bEnd || (a != mAnyName.end() && a->first < b->first);
            const auto &e = fromA ? (a++)->second : (b++)->second;
            if (e->matches(*notification))
                targets.push_back(e);
        }
    }
    for (const auto &e : targets) {
        if (e->removed.load(std::memory_order_acquire))
            continue;
        if (e->block)
            e->block(notification.get());
        else
            const_cast<NSObject *>(e->observer)->performSelector(e->selector, notification);
    }
}

void NSNotificationCenter::postNotificationName(const Ref<NSString> &name, const id &object,
                                                const Ref<NSDictionary> &userInfo)
{
    postNotification(NSNotification::notificationWithName(name, object, userInfo));
}

void NSNotificationCenter::postNotificationOnMainThread(const Ref<NSNotification> &notification, bool wait)
{
    if (!notification)
        return;
    Ref<NSNotificationCenter> center(this);
    KRPerformOnMainThread([center, notification] { center->postNotification(notification); }, wait);
}

std::size_t NSNotificationCenter::observerCount() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mCount;
}
