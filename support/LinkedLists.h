// Intrusive lists and queues: a singly linked list, a doubly linked list, an
// operating-system style queue header and an aligned variant of it.
#pragma once

#include <pthread.h>

#include "support/SupportBase.h"

struct SLinkElement {
    SLinkElement* next;
};

struct SLinkList {
    SLinkElement* head;
};

// A list shared between threads; users take the mutex around each operation.
struct SThreadedLinkList {
    SLinkList list;
    pthread_mutex_t lock;
};

void SLinkListInit(SLinkList* list);
void SLinkListPush(SLinkList* list, SLinkElement* element);
void SLinkListAppend(SLinkList* list, SLinkElement* element);
void SLinkListRemove(SLinkList* list, SLinkElement* element);
SLinkElement* SLinkListPop(SLinkList* list);

struct DLinkElement {
    DLinkElement* next;
    DLinkElement* prev;
};

struct DLinkList {
    DLinkElement* head;
    DLinkElement* tail;
};

void DLinkListInit(DLinkList* list);
void DLinkListPushFront(DLinkList* list, DLinkElement* element);
void DLinkListRemove(DLinkList* list, DLinkElement* element);

// Queue header; elements start with their link pointer.
struct QElem {
    QElem* qLink;
};

struct QHdr {
    uint16_t qFlags;
    QElem* qHead;
    QElem* qTail;
};

// Appends without any lock: the caller holds its own.
void QueueAppend(QElem* element, QHdr* queue);
QElem* QueueRemoveFirst(QHdr* queue);

// A queue whose operations are safe between threads (an internal spin lock
// guards the header). The embedded header is naturally aligned here.
struct MPQHdr {
    QHdr* qHeadPtr;  // points at header
    QHdr header;
    uint32_t spin;
};

void MPQHdrInit(MPQHdr* record);
QElem* MPQHdrFirst(MPQHdr* record);
void MPQueueEnqueue(QElem* element, MPQHdr* record);
// 0 when the element was queued and is now removed; -1 otherwise.
OSErr MPQueueDequeue(QElem* element, MPQHdr* record);

// A request completed through QueueCompleteRequest.
struct QueuedRequest {
    QElem link;
    OSStatus result;
    void (*completionProc)(QueuedRequest* request);
};

// Completes a request at most once: only when it was still queued.
void QueueCompleteRequest(MPQHdr* requestQueue, QueuedRequest* request, OSStatus result);
