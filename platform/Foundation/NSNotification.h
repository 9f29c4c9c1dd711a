// Notifications: named messages with an object and a user-info dictionary,
// delivered by the notification center to the observers registered for them.
//
// Observers are kept unretained (remove them before they are destroyed); their
// selector receives the notification as its argument. Block observers are kept
// under a token object that addObserverForName answers. A post delivers
// synchronously on the posting thread, in registration order, to the observers
// registered when the post began and not removed before their turn (an observer
// may remove itself or others, or register new ones, during a post). No
// observer runs while the center holds its internal lock.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class NSDictionary;

class NSNotification : public NSObject {
    KR_DECLARE_CLASS(NSNotification, NSObject)
public:
    NSNotification() = default;
    NSNotification(Ref<NSString> name, id object, Ref<NSDictionary> userInfo);
    static Ref<NSNotification> notificationWithName(const Ref<NSString> &name, const id &object,
                                                    const Ref<NSDictionary> &userInfo = nullptr);

    const Ref<NSString> &name() const { return mName; }
    const id &object() const { return mObject; }
    const Ref<NSDictionary> &userInfo() const { return mUserInfo; }

    Ref<NSString> description() const override;

private:
    Ref<NSString> mName;
    id mObject;
    Ref<NSDictionary> mUserInfo;
};

class NSNotificationCenter : public NSObject {
    KR_DECLARE_CLASS(NSNotificationCenter, NSObject)
public:
    using Block = std::function<void(NSNotification *notification)>;

    NSNotificationCenter();
    ~NSNotificationCenter() override;

    static Ref<NSNotificationCenter> defaultCenter();

    // Sends `selector` to `observer` for each notification named `name` (nil:
    // any name) whose object is `object` (nil: any object; compared by identity).
    void addObserver(NSObject *observer, SEL selector, const Ref<NSString> &name, const NSObject *object);
    // Runs `block` for matching notifications; answers the token to remove it with.
    id addObserverForName(const Ref<NSString> &name, const NSObject *object, Block block);

    // Removes every registration of the observer (or token).
    void removeObserver(const NSObject *observer);
    // Removes the observer's registrations that match: nil name or object
    // matches every registration.
    void removeObserver(const NSObject *observer, const Ref<NSString> &name, const NSObject *object);

    // Delivers now, on the calling thread.
    void postNotification(const Ref<NSNotification> &notification);
    void postNotificationName(const Ref<NSString> &name, const id &object, const Ref<NSDictionary> &userInfo = nullptr);
    // Delivers on the main thread (at once when called there and waiting);
    // with `wait` the caller blocks until every observer has run.
    void postNotificationOnMainThread(const Ref<NSNotification> &notification, bool wait);

    // Number of registrations (observers and tokens).
    std::size_t observerCount() const;

private:
    struct Entry;
    using Bucket = std::map<std::uint64_t, std::shared_ptr<Entry>>;  // by registration order

    void insert(std::shared_ptr<Entry> e);
    // Takes every entry of `observer` that `pick` accepts out of the indexes.
    template <class Pick>
    std::vector<std::shared_ptr<Entry>> take(const NSObject *observer, Pick pick);
    Bucket &bucketFor(const Entry &e);

    mutable std::mutex mMutex;
    std::uint64_t mNextSequence = 0;
    std::size_t mCount = 0;
    // A post looks only at the registrations of its name and the unnamed
    // ones; a removal only at the observer's own.
    std::unordered_map<NSUInteger, Bucket> mByName;  // by the name's hash
    Bucket mAnyName;
    std::unordered_map<const NSObject *, std::vector<std::shared_ptr<Entry>>> mByObserver;
};
