#include "Sharing/Server/ShServerEvents.h"

#include "Sharing/Server/ShServer.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

namespace {
ShAppAdapter* gAdapter = nullptr;
id gObserverToken;
}  // namespace

ShServerEventRecord::ShServerEventRecord(ShServer* server, uint32_t code, ShConnection* connection)
    : code(code), server(server), connection(connection) {
    if (server) server->addLiveEvent();
}

ShServerEventRecord::ShServerEventRecord(ShServer* server, uint32_t code, uint32_t sessionId)
    : code(code), server(server), value(sessionId) {
    if (server) server->addLiveEvent();
}

ShServerEventRecord::~ShServerEventRecord() {
    if (server) server->removeLiveEvent();
}

OSStatus ShServerEventRecord::post(ShServerEventRecord* record) {
    if (!record) return supParamErr;
    Ref<NSValue> value = NSValue::valueWithPointer(record);
    KRPerformOnMainThread([value] { ShCocoaNotification::postNotificationOnMain(value); }, false);
    return supNoErr;
}

void ShCocoaNotification::postNotificationOnMain(const Ref<NSValue>& value) {
    if (!NSThread::isMainThread()) return;
    NSNotificationCenter::defaultCenter()->postNotificationName(kShServerEventNotification, value);
}

void ShCocoaNotification::setUpSharingObserver(ShAppAdapter* adapter) {
    gAdapter = adapter;
    if (gObserverToken) return;
    gObserverToken = NSNotificationCenter::defaultCenter()->addObserverForName(
        kShServerEventNotification, nullptr, [](NSNotification* notification) { dispatchServerEvent(notification); });
}

void ShCocoaNotification::removeSharingObserver() {
    if (!gObserverToken) return;
    NSNotificationCenter::defaultCenter()->removeObserver(gObserverToken.get());
    gObserverToken = nullptr;
}

void ShCocoaNotification::dispatchServerEvent(NSNotification* notification) {
    auto* value = notification ? kr_cast<NSValue>(notification->object().get()) : nullptr;
    auto* record = value ? static_cast<ShServerEventRecord*>(value->pointerValue()) : nullptr;
    ShServer::handleServerEvent(gAdapter, record);
}

// ---- delayed actions --------------------------------------------------------------------

KRShDelayedAction* KRShDelayedActions::postDelayedAction(KRShDelayedActionQueue* queue, KRShDelayedActionProc callback,
                                                         uint32_t a1, uint32_t a2, uint32_t a3) {
    if (!queue || !callback) return nullptr;
    auto* action = new (std::nothrow) KRShDelayedAction{callback, 3, {a1, a2, a3}};
    if (!action) return nullptr;
    {
        std::lock_guard<std::mutex> guard(queue->mutex);
        queue->actions.push_back(action);
    }
    uint32_t idle = 0;
    if (queue->scheduled.load() != 1 && queue->scheduled.compare_exchange_strong(idle, 1))
        KRPerformOnMainThread([queue] { processDelayedActionsOnMain(queue); }, false);
    return action;
}

void KRShDelayedActions::processDelayedActionsOnMain(KRShDelayedActionQueue* queue) {
    drain(queue);
    uint32_t pending = 1;
    queue->scheduled.compare_exchange_strong(pending, 0);
    drain(queue);  // actions appended between the first drain and the clearing
}

void KRShDelayedActions::drain(KRShDelayedActionQueue* queue) {
    for (;;) {
        KRShDelayedAction* next = nullptr;
        {
            std::lock_guard<std::mutex> guard(queue->mutex);
            auto best = queue->actions.end();
            for (auto it = queue->actions.begin(); it != queue->actions.end(); ++it)
                if ((*it)->priority >= 1 && (*it)->priority <= 5 && (best == queue->actions.end() || (*it)->priority > (*best)->priority))
                    best = it;
            if (best == queue->actions.end()) return;
            next = *best;
            queue->actions.erase(best);
        }
        next->callback(queue, next->arguments[0], next->arguments[1], next->arguments[2]);
        delete next;
    }
}
