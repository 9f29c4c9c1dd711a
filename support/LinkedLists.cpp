#include "support/LinkedLists.h"

#include <sched.h>

#include <cstring>

void SLinkListInit(SLinkList* list) {
    if (list) list->head = nullptr;
}

void SLinkListPush(SLinkList* list, SLinkElement* element) {
    if (!list || !element) return;
    element->next = list->head;
    list->head = element;
}

void SLinkListAppend(SLinkList* list, SLinkElement* element) {
    if (!list || !element) return;
    element->next = nullptr;
    SLinkElement** link = &list->head;
    while (*link) link = &(*link)->next;
    *link = element;
}

void SLinkListRemove(SLinkList* list, SLinkElement* element) {
    if (!list || !element) return;
    for (SLinkElement** link = &list->head; *link; link = &(*link)->next) {
        if (*link == element) {
            *link = element->next;
            element->next = nullptr;
            return;
        }
    }
}

SLinkElement* SLinkListPop(SLinkList* list) {
    if (!list || !list->head) return nullptr;
    SLinkElement* element = list->head;
    list->head = element->next;
    element->next = nullptr;
    return element;
}

void DLinkListInit(DLinkList* list) {
    if (list) list->head = list->tail = nullptr;
}

void DLinkListPushFront(DLinkList* list, DLinkElement* element) {
    if (!list || !element) return;
    element->prev = nullptr;
    element->next = list->head;
    if (list->head)
        list->head->prev = element;
    else
        list->tail = element;
    list->head = element;
}

void DLinkListRemove(DLinkList* list, DLinkElement* element) {
    if (!list || !element) return;
    bool linked = element->prev || element->next || list->head == element;
    if (!linked) return;
    if (element->prev)
        element->prev->next = element->next;
    else
        list->head = element->next;
    if (element->next)
        element->next->prev = element->prev;
    else
        list->tail = element->prev;
    element->next = element->prev = nullptr;
}

void QueueAppend(QElem* element, QHdr* queue) {
    if (!element || !queue) return;
    element->qLink = nullptr;
    if (queue->qTail)
        queue->qTail->qLink = element;
    else
        queue->qHead = element;
    queue->qTail = element;
}

QElem* QueueRemoveFirst(QHdr* queue) {
    if (!queue || !queue->qHead) return nullptr;
    QElem* element = queue->qHead;
    queue->qHead = element->qLink;
    if (!queue->qHead) queue->qTail = nullptr;
    element->qLink = nullptr;
    return element;
}

namespace {
void SpinLock(uint32_t* spin) {
    uint32_t expected = 0;
    while (!__atomic_compare_exchange_n(spin, &expected, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        expected = 0;
        sched_yield();
    }
}
void SpinUnlock(uint32_t* spin) { __atomic_store_n(spin, 0u, __ATOMIC_RELEASE); }
}  // namespace

void MPQHdrInit(MPQHdr* record) {
    if (!record) return;
    std::memset(record, 0, sizeof *record);
    record->qHeadPtr = &record->header;
}

QElem* MPQHdrFirst(MPQHdr* record) {
    if (!record || !record->qHeadPtr) return nullptr;
    SpinLock(&record->spin);
    QElem* first = record->qHeadPtr->qHead;
    SpinUnlock(&record->spin);
    return first;
}

void MPQueueEnqueue(QElem* element, MPQHdr* record) {
    if (!element || !record || !record->qHeadPtr) return;
    SpinLock(&record->spin);
    QueueAppend(element, record->qHeadPtr);
    SpinUnlock(&record->spin);
}

OSErr MPQueueDequeue(QElem* element, MPQHdr* record) {
    if (!element || !record || !record->qHeadPtr) return -1;
    SpinLock(&record->spin);
    QHdr* queue = record->qHeadPtr;
    QElem* previous = nullptr;
    OSErr result = -1;
    for (QElem* e = queue->qHead; e; previous = e, e = e->qLink) {
        if (e != element) continue;
        if (previous)
            previous->qLink = e->qLink;
        else
            queue->qHead = e->qLink;
        if (queue->qTail == e) queue->qTail = previous;
        e->qLink = nullptr;
        result = 0;
        break;
    }
    SpinUnlock(&record->spin);
    return result;
}

void QueueCompleteRequest(MPQHdr* requestQueue, QueuedRequest* request, OSStatus result) {
    if (!requestQueue || !request) return;
    if (MPQueueDequeue(&request->link, requestQueue) != 0) return;
    request->result = result;
    if (request->completionProc) request->completionProc(request);
}
