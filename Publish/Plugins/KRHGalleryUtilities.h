// KRHGalleryUtilities: what the program knows of the user's web gallery
// (the gallery plug-in's nimboUtils): its address (defaults
// "PublishGalleryAddress"), the account (defaults "PublishGalleryAccount"),
// the account's password in the keychain, the addresses of albums and feeds,
// the announcement template and the JPEG qualities of uploads.
#pragma once

#include "Publish/KRHPublishServiceProtocol.h"

class KRHKeychain;

class KRHGalleryUtilities : public NSObject, public KRHNimboUtilsProtocol {
    KR_DECLARE_CLASS(KRHGalleryUtilities, NSObject)
public:
    static Ref<KRHGalleryUtilities> sharedUtilities();
    // The keychain the password is read from (the desktop's when none is set).
    static void setKeychain(KRHKeychain *keychain);

    // The gallery's address: http or https with a host, ending in "/"; nil when none is set.
    Ref<NSURL> galleryURL();
    // The account: a plain name, or nil.
    Ref<NSString> account();
    // The folder of an account's albums and of one album (nil for names that are not plain).
    Ref<NSURL> accountFolderURL(const Ref<NSString> &account);
    Ref<NSURL> albumFolderURL(const Ref<NSString> &directoryName, const Ref<NSString> &account);
    // The address of the account's keychain item.
    Ref<NSURL> keychainURL(const Ref<NSString> &account);

    Ref<NSString> galleryHostName() override;
    void setApplicationFolder(const Ref<NSString> &folder) override { mApplicationFolder = folder; }
    Ref<NSString> applicationFolder() const { return mApplicationFolder; }
    Ref<NSURL> lumiflowURLForAlbumNamed(const Ref<NSString> &directoryName, const Ref<NSString> &account) override;
    Ref<NSString> lumiflowPath() override;
    Ref<NSURL> downloadURLForAlbumNamed(const Ref<NSString> &directoryName) override;
    Ref<NSURL> galleryUploadHostWithUsername() override { return accountFolderURL(account()); }
    Ref<NSURL> galleryUploadURL() override { return galleryURL(); }
    int scrubSpriteFrameCount() override { return 10; }
    void getNimboLogin(Ref<NSString> *login, Ref<NSString> *password) override;
    bool canTalkToNimbo(Ref<NSError> *error) override;
    // The announcement template (XHTML text); nil with *out an error when it cannot be read.
    id nimboAnnounceDictionary(id *out) override;
    id thumbnailQuality() override;
    id imageQuality() override;
    id bestQuality() override;
    id scrubSpriteQuality() override;
    id posterFrameQuality() override;
    void clearUpsellSuppress() override {}
    void openNimboPrefPane() override;
    void displayNimboNotConfiguredAlert() override;

private:
    Ref<NSString> mApplicationFolder;
};
