#include "support/MessageChannel.h"

#include <cstring>

namespace {
constexpr uint32_t kSenderMagic = FourCC("MSnd");
constexpr uint32_t kReceiverMagic = FourCC("MRcv");

bool ValidSender(const MessageSender* s) { return s && s->magic == kSenderMagic; }
bool ValidReceiver(const MessageReceiver* r) { return r && r->magic == kReceiverMagic && r->handlerProc; }

MessageReceiverEntry* Entry(MessageSender* s, uint32_t i) {
    return static_cast<MessageReceiverEntry*>(ArrayGetItemPtr(&s->receivers, i));
}

uint32_t FindEntry(MessageSender* s, const MessageReceiver* r) {
    for (uint32_t i = 1; i <= s->receivers.itemCount; i++)
        if (Entry(s, i)->receiver == r) return i;
    return 0;
}

uint32_t FindSender(MessageReceiver* r, const MessageSender* s) {
    for (uint32_t i = 1; i <= r->senders.itemCount; i++)
        if (*static_cast<MessageSender**>(ArrayGetItemPtr(&r->senders, i)) == s) return i;
    return 0;
}

// Cuts the sender-side entry: flagged while the sender broadcasts, else deleted.
void CutEntry(MessageSender* s, uint32_t index) {
    if (s->sendCount != 0)
        Entry(s, index)->removed = 1;
    else
        ArrayDeleteItems(&s->receivers, 1, index);
    s->modificationCount++;
}
}  // namespace

OSStatus MessageSenderInit(MessageSender* sender) {
    if (!sender) return supParamErr;
    std::memset(sender, 0, sizeof *sender);
    OSStatus err = ArrayInit(sizeof(MessageReceiverEntry), nullptr, false, &sender->receivers);
    sender->magic = kSenderMagic;
    return err;
}

OSStatus MessageReceiverInit(MessageReceiver* receiver, MessageHandlerProc handlerProc, void* handlerData) {
    if (!receiver) return supParamErr;
    std::memset(receiver, 0, sizeof *receiver);
    receiver->handlerProc = handlerProc;
    receiver->handlerData = handlerData;
    OSStatus err = ArrayInit(sizeof(MessageSender*), nullptr, false, &receiver->senders);
    receiver->magic = kReceiverMagic;
    return err;
}

void MessageSenderSend(MessageSender* sender, uint32_t message, SupportWord data1, SupportWord data2,
                       SupportWord data3) {
    if (!ValidSender(sender) || sender->disableCount != 0 || sender->receivers.itemCount == 0) return;
    uint32_t modifications = sender->modificationCount;
    sender->sendCount++;
    for (uint32_t i = sender->receivers.itemCount; i >= 1; i--) {
        // Fetched afresh: a handler may have appended entries (never deleted).
        MessageReceiverEntry* entry = Entry(sender, i);
        if (!entry || entry->removed) continue;
        MessageReceiver* receiver = entry->receiver;
        if (!ValidReceiver(receiver) || receiver->disableCount != 0) continue;
        receiver->handlerProc(message, data1, data2, data3, receiver->handlerData);
        // A handler may have disposed this very sender from a nested context;
        // the dispose refuses while sendCount is raised, so the record stays.
    }
    sender->sendCount--;
    if (sender->sendCount == 0 && sender->modificationCount != modifications) {
        for (uint32_t i = sender->receivers.itemCount; i >= 1; i--)
            if (Entry(sender, i)->removed) ArrayDeleteItems(&sender->receivers, 1, i);
    }
}

OSStatus MessageSenderAddReceiver(MessageSender* sender, MessageReceiver* receiver) {
    if (!ValidSender(sender) || !ValidReceiver(receiver)) return supParamErr;
    uint32_t index = FindEntry(sender, receiver);
    // The two sides are kept in step: a receiver lists a sender exactly while
    // the sender holds an entry for it that is not flagged as removed. Only a
    // flagged entry needs the receiver's side looked at, so a receiver of
    // many senders is added to each (again) without a walk of its list.
    const bool flagged = index && Entry(sender, index)->removed;
    const bool linked = index && !flagged;
    if (index) {
        Entry(sender, index)->removed = 0;
    } else {
        MessageReceiverEntry entry = {receiver, 0};
        index = ArrayAppendItem(&sender->receivers, &entry);
        if (!index) return supMemFullErr;
    }
    sender->modificationCount++;
    if (linked || (flagged && FindSender(receiver, sender))) return supNoErr;
    if (!ArrayAppendItem(&receiver->senders, &sender)) {
        // Undo the sender side; while broadcasting only flag it.
        CutEntry(sender, index);
        return supMemFullErr;
    }
    receiver->modificationCount++;
    return supNoErr;
}

OSStatus MessageSenderRemoveReceiver(MessageSender* sender, MessageReceiver* receiver) {
    if (!ValidSender(sender) || !ValidReceiver(receiver)) return supParamErr;
    uint32_t index = FindEntry(sender, receiver);
    if (!index) return supParamErr;
    CutEntry(sender, index);
    uint32_t back = FindSender(receiver, sender);
    if (!back) return supParamErr;
    ArrayDeleteItems(&receiver->senders, 1, back);
    receiver->modificationCount++;
    return supNoErr;
}

bool MessageSenderHasReceiver(MessageSender* sender, MessageReceiver* receiver) {
    if (!ValidSender(sender) || !ValidReceiver(receiver)) return false;
    return FindEntry(sender, receiver) != 0;
}

bool MessageReceiverIsEnabled(MessageReceiver* receiver) {
    return ValidReceiver(receiver) && receiver->disableCount == 0;
}

void MessageReceiverDisable(MessageReceiver* receiver) {
    if (ValidReceiver(receiver)) receiver->disableCount++;
}

bool MessageReceiverEnable(MessageReceiver* receiver) {
    if (!ValidReceiver(receiver)) return false;
    if (receiver->disableCount == 0) return true;
    return --receiver->disableCount == 0;
}

void MessageReceiverDispose(MessageReceiver* receiver) {
    if (!ValidReceiver(receiver)) return;
    ArrayLock(&receiver->senders);
    for (uint32_t i = 1; i <= receiver->senders.itemCount; i++) {
        MessageSender* sender = *static_cast<MessageSender**>(ArrayGetItemPtr(&receiver->senders, i));
        if (!ValidSender(sender)) continue;
        uint32_t index = FindEntry(sender, receiver);
        if (index) CutEntry(sender, index);
    }
    ArrayUnlock(&receiver->senders);
    ArrayDispose(&receiver->senders);
    std::memset(receiver, 0, sizeof *receiver);
}

void MessageSenderDispose(MessageSender* sender) {
    if (!ValidSender(sender) || sender->sendCount != 0) return;
    MessageSenderSend(sender, kMsgDied, reinterpret_cast<SupportWord>(sender), 0, 0);
    // A 'died' handler may have disposed the sender already (it was not
    // broadcasting any more once the send returned).
    if (!ValidSender(sender)) return;
    ArrayLock(&sender->receivers);
    for (uint32_t i = 1; i <= sender->receivers.itemCount; i++) {
        MessageReceiver* receiver = Entry(sender, i)->receiver;
        if (!ValidReceiver(receiver)) continue;
        uint32_t back = FindSender(receiver, sender);
        if (back) ArrayDeleteItems(&receiver->senders, 1, back);
    }
    ArrayUnlock(&sender->receivers);
    ArrayDispose(&sender->receivers);
    std::memset(sender, 0, sizeof *sender);
}
