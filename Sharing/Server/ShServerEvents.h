// Work carried from the server's threads to the main thread: server events
// (posted as the notification "ShServerEvent" on a later turn of the main run
// loop) and delayed actions (a queue any thread adds to and the main thread
// drains). Posting never waits for the main thread.
#pragma once

#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"
#include "support/SupportBase.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

class ShAppAdapter;
class ShServer;
class ShConnection;

inline constexpr NSStringConstant kShServerEventNotification{"ShServerEvent"};

constexpr uint32_t kShEventRequest = FourCC("NSVR");
constexpr uint32_t kShEventConnectionFailed = FourCC("NSVE");
constexpr uint32_t kShEventLogOut = FourCC("NSVL");

class ShServerEventRecord {
public:
    ShServerEventRecord(ShServer* server, uint32_t code, ShConnection* connection);
    ShServerEventRecord(ShServer* server, uint32_t code, uint32_t sessionId);
    ~ShServerEventRecord();
    ShServerEventRecord(const ShServerEventRecord&) = delete;
    ShServerEventRecord& operator=(const ShServerEventRecord&) = delete;

    // Hands the record to the main thread; the main thread deletes it.
    static OSStatus post(ShServerEventRecord* record);

    uint32_t code;
    ShServer* server;
    ShConnection* connection = nullptr;
    uint32_t value = 0;
};

class ShCocoaNotification {
public:
    static void postNotificationOnMain(const Ref<NSValue>& value);
    static void setUpSharingObserver(ShAppAdapter* adapter);
    static void removeSharingObserver();
    static void dispatchServerEvent(NSNotification* notification);
};

// ---- delayed actions ------------------------------------------------------------

struct KRShDelayedActionQueue;
typedef void (*KRShDelayedActionProc)(KRShDelayedActionQueue* queue, uint32_t a1, uint32_t a2, uint32_t a3);

struct KRShDelayedAction {
    KRShDelayedActionProc callback;
    uint32_t priority;
    uint32_t arguments[3];
};

struct KRShDelayedActionQueue {
    std::mutex mutex;
    std::deque<KRShDelayedAction*> actions;
    std::atomic<uint32_t> scheduled{0};
};

class KRShDelayedActions {
public:
    // Appends an action of priority 3 and schedules a drain on the main thread
    // unless one is pending; null when the record cannot be made.
    static KRShDelayedAction* postDelayedAction(KRShDelayedActionQueue* queue, KRShDelayedActionProc callback,
                                                uint32_t a1, uint32_t a2, uint32_t a3);
    static void processDelayedActionsOnMain(KRShDelayedActionQueue* queue);
    // Calls and frees every queued action, highest priority first, in queue order.
    static void drain(KRShDelayedActionQueue* queue);
};
