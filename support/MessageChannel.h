// The synchronous broadcast channel of four-character messages: a model
// object owns a MessageSender, listeners own a MessageReceiver each, linked to
// the senders they want to hear. A send calls every enabled receiver on the
// sending thread, last linked first, before it returns. Handlers may link,
// unlink and dispose receivers and send further messages during a broadcast.
#pragma once

#include "support/Array.h"

// Message data words are pointer-sized: they carry object pointers.
typedef void (*MessageHandlerProc)(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3,
                                   void* handlerData);

struct MessageReceiver;

struct MessageReceiverEntry {
    MessageReceiver* receiver;
    uint8_t removed;  // cut during a broadcast, purged when it ends
};

struct MessageSender {
    uint32_t magic;  // 'MSnd'
    uint32_t disableCount;
    uint32_t sendCount;
    uint32_t modificationCount;
    Array receivers;  // of MessageReceiverEntry, in order of linking
};

struct MessageReceiver {
    uint32_t magic;  // 'MRcv'
    uint32_t disableCount;
    uint32_t modificationCount;
    Array senders;  // of MessageSender*
    MessageHandlerProc handlerProc;
    void* handlerData;
};

// The system's message codes.
constexpr uint32_t kMsgPhotosChanged = FourCC("pich");
constexpr uint32_t kMsgPhotosAdded = FourCC("piad");
constexpr uint32_t kMsgPhotosRemoved = FourCC("pirm");
constexpr uint32_t kMsgEventRemoved = FourCC("rlrm");
constexpr uint32_t kMsgEventChanged = FourCC("rlch");
constexpr uint32_t kMsgStackChanged = FourCC("stch");
constexpr uint32_t kMsgLastImportChanged = FourCC("lich");
constexpr uint32_t kMsgLastEmptyEventChanged = FourCC("eech");
constexpr uint32_t kMsgKeywordsChanged = FourCC("kmch");
constexpr uint32_t kMsgAlbumChanged = FourCC("alch");
constexpr uint32_t kMsgAlbumListChanged = FourCC("amch");
constexpr uint32_t kMsgThumbnailCompleted = FourCC("thmc");
constexpr uint32_t kMsgThumbnailFailed = FourCC("thmf");
constexpr uint32_t kMsgDone = FourCC("done");
constexpr uint32_t kMsgReservedDbrp = FourCC("dbrp");
constexpr uint32_t kMsgDied = FourCC("died");  // data1: the sender's address

OSStatus MessageSenderInit(MessageSender* sender);
OSStatus MessageReceiverInit(MessageReceiver* receiver, MessageHandlerProc handlerProc, void* handlerData);
void MessageSenderSend(MessageSender* sender, uint32_t message, SupportWord data1, SupportWord data2,
                       SupportWord data3);
OSStatus MessageSenderAddReceiver(MessageSender* sender, MessageReceiver* receiver);
OSStatus MessageSenderRemoveReceiver(MessageSender* sender, MessageReceiver* receiver);
bool MessageSenderHasReceiver(MessageSender* sender, MessageReceiver* receiver);
bool MessageReceiverIsEnabled(MessageReceiver* receiver);
void MessageReceiverDisable(MessageReceiver* receiver);
bool MessageReceiverEnable(MessageReceiver* receiver);
void MessageReceiverDispose(MessageReceiver* receiver);
void MessageSenderDispose(MessageSender* sender);
