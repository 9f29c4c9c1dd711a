// KRHAnnounceEmail: the mail that announces a published album: its name,
// its address and, for a protected album, the user name and password
// visitors give, handed to the user's mail program through the program's
// composer. This system has no off-screen web view to render the gallery's
// HTML announcement in, so every announcement is the plain-text mail.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <functional>

class PublishedAlbum;

class KRHAnnounceEmail : public NSObject {
    KR_DECLARE_CLASS(KRHAnnounceEmail, NSObject)
public:
    KRHAnnounceEmail() = default;
    // initWithAlbum: the album is not retained.
    explicit KRHAnnounceEmail(PublishedAlbum *album) : mAlbum(album) {}
    ~KRHAnnounceEmail() override { _removeTemporaryFiles(); }

    static void announceEmailForAlbum(PublishedAlbum &album);
    // Subject and body from the album, handed to the composer.
    void createPlainTextEmail();
    // The texts createPlainTextEmail hands on (nil body: nothing to send).
    Ref<NSString> subject() const;
    Ref<NSString> body() const;
    // The temporary page goes when it lies in the temporary folder.
    void _removeTemporaryFiles();
    void setTempHTMLFileName(const Ref<NSString> &path) { mTempHTMLFileName = path; }

    // The program's mail composer (composeEmailWithSubject:body: of the
    // application); unset, nothing is sent.
    using Composer = std::function<void(const Ref<NSString> &subject, const Ref<NSString> &body)>;
    static void setComposer(Composer composer);

private:
    Ref<NSString> mTempHTMLFileName;
    PublishedAlbum *mAlbum = nullptr;
};
