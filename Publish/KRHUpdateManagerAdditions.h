// The factories of the queued operations: a sync operation set up to
// publish, sync or subscribe a photo database through a plug-in, or an
// unpublish operation, each with the key the queue de-duplicates by; and the
// parsing of subscription addresses. Only unpublishBackgroundSet queues what
// it makes; callers queue the others. Main thread.
#pragma once

#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHDiffUpdateOperation.h"
#include "Publish/KRHUnpublishOperation.h"

#include "platform/Foundation/NSURL.h"

namespace KRHUpdateManagerAdditions {

Ref<KRHDiffUpdateOperation> publishOperationForBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &service);
Ref<KRHDiffUpdateOperation> publishBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &service);
Ref<KRHDiffUpdateOperation> syncBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &service);
Ref<KRHDiffUpdateOperation> subscribeOperationToService(const id &service);
Ref<KRHDiffUpdateOperation> subscribeBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &service);
Ref<KRHUnpublishOperation> unpublishOperationForBackgroundSet(const Ref<KRHArchivedPhotoDB> &db,
                                                              const id &service);
Ref<KRHUnpublishOperation> unpublishBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &service);

// Splits a subscription address; false (nothing handed out) without scheme or
// host. Every out-pointer may be null. An address of one of the gallery's
// own albums (below its account folder, docs/publishing.md) splits into the
// account folder's path and the album folder's name, and sets gallery; any
// other address is a feed's.
bool parseSubscribeURL(const Ref<NSURL> &url, Ref<NSURL> *baseURL, Ref<NSString> *path,
                       Ref<NSString> *directoryName, Ref<NSString> *dataFileName, Ref<NSString> *username,
                       Ref<NSString> *password, bool *gallery = nullptr);

}  // namespace KRHUpdateManagerAdditions
