// KRHGalleryWebDAV: the web gallery's WebDAV requests (docs/publishing.md):
// MKCOL, PUT, GET, DELETE and a one-level PROPFIND, each on the calling
// thread within the service bounds (10 s to connect, 30 s of stall, an abort
// ends it within a second), with the account as Basic authentication sent
// only to the gallery's own scheme, host and port. Every request answers an
// NSURLErrorDomain error, or nil when it succeeded.
#pragma once

#include "Publish/KRHServiceRequests.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSURL.h"

#include <mutex>

class KRHGalleryWebDAV {
public:
    explicit KRHGalleryWebDAV(KRHServiceRequestBounds bounds = {}) : mRequests(bounds) {}

    // The gallery the account belongs to (its scheme, host and port), the account and its password.
    void setGallery(const Ref<NSURL> &gallery);
    void setAccount(const Ref<NSString> &user, const Ref<NSString> &password);
    void setUserAgent(const Ref<NSString> &agent);

    // MKCOL: made (201) or already there (405).
    Ref<NSError> makeCollection(const Ref<NSURL> &url);
    Ref<NSError> put(const Ref<NSURL> &url, const Ref<NSData> &body, const Ref<NSString> &contentType);
    // GET: the whole body, at most limit bytes; nil with *error.
    Ref<NSData> get(const Ref<NSURL> &url, NSUInteger limit, Ref<NSError> *error);
    // DELETE of a file or a collection: removed, or not there (404).
    Ref<NSError> remove(const Ref<NSURL> &url);
    // PROPFIND "Depth: 1": the names of the collection's members, each a
    // plain name; nil with *error, also when the listing names anything else.
    Ref<NSArray> list(const Ref<NSURL> &collection, Ref<NSError> *error);

    // The member names of a PROPFIND answer for the collection at that path
    // (unescaped); nil when one is not a plain name.
    static Ref<NSArray> memberNames(const Ref<NSData> &multistatus, const Ref<NSString> &collectionPath);
    // The error of an HTTP status and of a failed exchange (nil: none).
    static Ref<NSError> errorForStatus(long status);
    static Ref<NSError> errorForFailure(OSStatus failure);

    void abortOperation() { mRequests.abortOperation(); }  // any thread
    void reset() { mRequests.reset(); }

private:
    Ref<NSError> perform(const char *method, const Ref<NSURL> &url, const Ref<NSData> &body,
                         const Ref<NSString> &contentType, long *status, Ref<NSData> *answer);
    bool credentialsGoTo(const Ref<NSURL> &url);
    KRHServiceRequests mRequests;
    std::mutex mMutex;  // the fields below
    Ref<NSURL> mGallery;
    Ref<NSString> mUser, mPassword, mUserAgent;
};
