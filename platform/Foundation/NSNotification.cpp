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
    std::lock_guard<std::mutex> g(mMutex);
    mEntries.push_back(std::move(e));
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
    std::lock_guard<std::mutex> g(mMutex);
    mEntries.push_back(std::move(e));
    return token;
}

void NSNotificationCenter::removeObserver(const NSObject *observer)
{
    std::vector<std::shared_ptr<Entry>> removed;  // released after the unlock
    std::lock_guard<std::mutex> g(mMutex);
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        if ((*it)->observer == observer) {
            (*it)->removed.store(true, std::memory_order_release);
            removed.push_back(std::move(*it));
            it = mEntries.erase(it);
        } else {
            ++it;
        }
    }
}

void NSNotificationCenter::removeObserver(const NSObject *observer, const Ref<NSString> &name, const NSObject *object)
{
    std::vector<std::shared_ptr<Entry>> removed;
    std::lock_guard<std::mutex> g(mMutex);
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        const Entry &e = **it;
        bool nameMatches = !name || (e.name && e.name->isEqual(name));
        bool objectMatches = !object || e.object == object;
        if (e.observer == observer && nameMatches && objectMatches) {
            (*it)->removed.store(true, std::memory_order_release);
            removed.push_back(std::move(*it));
            it = mEntries.erase(it);
        } else {
            ++it;
        }
    }
}

void NSNotificationCenter::postNotification(const Ref<NSNotification> &notification)
{
    if (!notification)
        return;
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard<std::mutex> g(mMutex);
        for (const auto &e : mEntries)
            if (e->matches(*notification))
                targets.push_back(e);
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
    return mEntries.size();
}
