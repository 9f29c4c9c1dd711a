// PublishAlbumSettings: the small sheets of subscribing, one controller per
// sheet: the address of a new subscription, the confirmation of an address
// that came from outside, and the user name and password of a protected
// subscription (a first prompt, and a retry after a refused sign-in), each
// with a check box to remember the password in the keychain. A begin
// operation shows its sheet on a window; its end reaches the modal
// delegate's did-end selector (code 1 OK, 0 Cancel) with the context, and
// the caller reads the typed values from the controller afterwards.
#pragma once

#include "Album/AlbumPublishing.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"

#include <functional>

class SubscribedAlbum;

class PublishAlbumSettings : public NSObject,
                             public KRModalDelegate,
                             public NSTextFieldDelegate,
                             public AlbumSubscriptionPrompt {
    KR_DECLARE_CLASS(PublishAlbumSettings, NSObject)
public:
    PublishAlbumSettings() = default;
    ~PublishAlbumSettings() override;

    // ---- Begin operations
    // The address field offers the last accepted address (selected); Subscribe only with an address.
    void beginSubscribeSettingsInWindow(NSWindow *window, NSObject *modalDelegate, SEL didEndSelector,
                                        const id &contextInfo);
    // The titles name the album when its address has worked before.
    void beginPasswordPromptForAlbum(SubscribedAlbum &album, NSWindow *window, NSObject *modalDelegate,
                                     SEL didEndSelector, const id &contextInfo);
    void beginRetryPromptForAlbum(SubscribedAlbum &album, NSWindow *window, NSObject *modalDelegate,
                                  SEL didEndSelector, const id &contextInfo);
    // Without a confirmation sheet the delegate hears OK at once (nil sheet).
    void beginSubscribeConfirmForURL(const Ref<NSString> &url, NSWindow *window, NSObject *modalDelegate,
                                     SEL didEndSelector, const id &contextInfo);
    // The subscribed album's prompts: the end goes to didEnd (0 at once,
    // with no sheet, for an album that is not a subscription).
    void beginPasswordPromptForAlbum(Album &album, NSWindow *window, std::function<void(NSInteger)> didEnd) override;
    void beginRetryPromptForAlbum(Album &album, NSWindow *window, std::function<void(NSInteger)> didEnd) override;

    // ---- What was typed (the remember flags are YES without their check box)
    Ref<NSString> subscribeURL() const;
    Ref<NSString> passwordUsername() const override;
    Ref<NSString> passwordPassword() const override;
    bool passwordRememberInKeychain() const override;
    Ref<NSString> retryUsername() const override;
    Ref<NSString> retryPassword() const override;
    bool retryRememberInKeychain() const override;
    Ref<NSString> subscribeConfirmURL() const { return mSubConfirmURL; }
    bool subscribeConfirmDontAsk() const;
    bool showedRetry() const override { return mShowedRetry; }
    void orderOut() override;

    // ---- Actions
    void hitSubscribeOK(const id &sender);
    void hitSubscribeCancel(const id &sender);
    void hitPasswordOK(const id &sender);
    void hitPasswordCancel(const id &sender);
    void hitRetryOK(const id &sender);
    void hitRetryCancel(const id &sender);
    void hitSubConfirmOK(const id &sender);
    void hitSubConfirmCancel(const id &sender);
    void hitSubConfirmDontAsk(const id &) {}
    // The conflict sheet has its controls but nothing to do.
    void hitConflictApplyAll(const id &) {}
    void hitConflictUsePhotoLibrary(const id &) {}
    void hitConflictUseWebGallery(const id &) {}
    void hitConflictCancel(const id &) {}
    void controlTextDidChange(NSNotification *notification) override;
    void modalDidEnd(SEL didEndSelector, NSObject *sheet, NSInteger returnCode, void *contextInfo) override;

    // The last address accepted in the subscribe sheet (kept for the process).
    static Ref<NSString> lastSubscribeURL();
    static void setLastSubscribeURL(const Ref<NSString> &url);
    // Builds the sheets once.
    void _ensureNib();

    // Outlets (owned through mPublishAlbumNibObjects).
    NSWindow *mSubscribePanel = nullptr;
    NSTextField *mSubscribeTitle = nullptr, *mSubscribeURL = nullptr;
    NSButton *mSubscribeOKButton = nullptr, *mSubscribeCancelButton = nullptr;
    NSWindow *mPasswordPanel = nullptr;
    NSTextField *mPasswordTitle = nullptr, *mPasswordUsernameText = nullptr, *mPasswordPasswordText = nullptr;
    NSButton *mPasswordOKButton = nullptr, *mPasswordCancelButton = nullptr, *mPasswordRememberButton = nullptr;
    NSWindow *mRetryPanel = nullptr;
    NSTextField *mRetryTitle = nullptr, *mRetryUsernameText = nullptr, *mRetryPasswordText = nullptr;
    NSButton *mRetryOKButton = nullptr, *mRetryCancelButton = nullptr, *mRetryRememberButton = nullptr;
    NSWindow *mSubConfirmPanel = nullptr;
    NSImageView *mSubConfirmPicture = nullptr;
    NSTextField *mSubConfirmTitle = nullptr, *mSubConfirmMessage = nullptr;
    NSButton *mSubConfirmDontAskCheckbox = nullptr, *mSubConfirmSubscribeButton = nullptr,
             *mSubConfirmCancelButton = nullptr;
    NSWindow *mConflictPanel = nullptr;
    NSTextField *mConflictTitle = nullptr, *mConflictPhotoLibraryTitle = nullptr, *mConflictPhotoLibraryText = nullptr,
                *mConflictWebGalleryTitle = nullptr, *mConflictWebGalleryText = nullptr;
    NSImageView *mConflictPhotoLibraryImage = nullptr, *mConflictWebGalleryImage = nullptr;
    NSButton *mConflictApplyAllButton = nullptr, *mConflictCancelButton = nullptr,
             *mConflictUsePhotoLibraryButton = nullptr, *mConflictUseWebGalleryButton = nullptr;

private:
    void prompt(SubscribedAlbum &album, NSWindow *panel, NSTextField *title, const Ref<NSString> &savedTitle,
                const char *titleKey, NSWindow *window);
    void begin(NSWindow *panel, NSWindow *window, NSObject *modalDelegate, SEL didEndSelector, const id &contextInfo);
    void end(NSWindow *panel, NSInteger code);

    Ref<NSMutableArray> mPublishAlbumNibObjects;
    Ref<NSString> mPasswordSavedTitle, mRetrySavedTitle;
    NSWindow *mWindow = nullptr;
    Ref<NSString> mPublishServiceKey;
    Ref<NSString> mSubConfirmURL;
    bool mShowedRetry = false;
    KRWeak<NSObject> mModalDelegate;
    SEL mDidEndSelector;
    id mContextInfo;
    std::function<void(NSInteger)> mDidEnd;   // the subscribed album's prompts
    Ref<PublishAlbumSettings> mSelfWhileUp;  // alive until the end is delivered
};

// The subscribed album's prompts through the program's services: a new
// controller each time, kept while the album holds it.
std::shared_ptr<AlbumSubscriptionPrompt> PublishAlbumSettingsPrompt();
