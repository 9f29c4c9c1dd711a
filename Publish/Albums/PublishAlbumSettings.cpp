#include "Publish/Albums/PublishAlbumSettings.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSSecureTextField.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSFont.h"
#include "ui/controls/FirstMouseButton.h"

#include <mutex>

KR_DEFINE_CLASS(PublishAlbumSettings, NSObject)
KR_METHODS(PublishAlbumSettings) {
    cls.addMethod("hitSubscribeOK:", &PublishAlbumSettings::hitSubscribeOK);
    cls.addMethod("hitSubscribeCancel:", &PublishAlbumSettings::hitSubscribeCancel);
    cls.addMethod("hitPasswordOK:", &PublishAlbumSettings::hitPasswordOK);
    cls.addMethod("hitPasswordCancel:", &PublishAlbumSettings::hitPasswordCancel);
    cls.addMethod("hitRetryOK:", &PublishAlbumSettings::hitRetryOK);
    cls.addMethod("hitRetryCancel:", &PublishAlbumSettings::hitRetryCancel);
    cls.addMethod("hitSubConfirmOK:", &PublishAlbumSettings::hitSubConfirmOK);
    cls.addMethod("hitSubConfirmCancel:", &PublishAlbumSettings::hitSubConfirmCancel);
    cls.addMethod("hitSubConfirmDontAsk:", &PublishAlbumSettings::hitSubConfirmDontAsk);
    cls.addMethod("hitConflictApplyAll:", &PublishAlbumSettings::hitConflictApplyAll);
    cls.addMethod("hitConflictUsePhotoLibrary:", &PublishAlbumSettings::hitConflictUsePhotoLibrary);
    cls.addMethod("hitConflictUseWebGallery:", &PublishAlbumSettings::hitConflictUseWebGallery);
    cls.addMethod("hitConflictCancel:", &PublishAlbumSettings::hitConflictCancel);
}

namespace {

constexpr NSStringConstant kAskBeforeSubscribingKey{"AskBeforeSubscribing"};

std::mutex gLastURLMutex;
Ref<NSString> &lastURL() {
    static auto *url = new Ref<NSString>;
    return *url;
}

// ---- The sheets' layout

struct Layout {
    PublishAlbumSettings *owner;
    NSMutableArray *topLevel;

    NSWindow *panel(CGFloat width, CGFloat height) {
        auto window = makeRef<NSWindow>(NSMakeRect(0, 0, width, height), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        topLevel->addObject(window);
        return window.get();
    }
    template <class V> V *add(NSWindow *panel, const Ref<V> &view) {
        panel->contentView()->addSubview(view);
        return view.get();
    }
    NSTextField *label(NSWindow *panel, NSRect frame, const char *text, bool bold) {
        auto field = makeRef<NSTextField>(frame);
        field->setEditable(false);
        field->setSelectable(false);
        field->setBordered(false);
        field->setBezeled(false);
        field->setDrawsBackground(false);
        field->setFont(bold ? NSFont::boldSystemFontOfSize(13) : NSFont::systemFontOfSize(11));
        field->setStringValue(NSString::stringWithUTF8String(text));
        return add(panel, field);
    }
    template <class F = NSTextField> NSTextField *field(NSWindow *panel, NSRect frame) {
        Ref<NSTextField> field = makeRef<F>(frame);
        field->setEditable(true);
        field->setDelegate(owner);
        return add(panel, field);
    }
    NSButton *button(NSWindow *panel, NSRect frame, const char *title, const char *action, const char *key) {
        auto button = makeRef<NSButton>(frame);
        button->setTitle(NSString::stringWithUTF8String(title));
        if (action) {
            button->setTarget(owner);
            button->setAction(SEL(action));
        }
        if (key) button->setKeyEquivalent(NSString::stringWithUTF8String(key));
        return add(panel, button);
    }
    NSButton *checkbox(NSWindow *panel, NSRect frame, const char *title, const char *action) {
        NSButton *box = button(panel, frame, title, action, nullptr);
        box->setButtonType(NSSwitchButton);
        return box;
    }
};

// The password and retry sheets share their layout.
void buildCredentialsSheet(Layout &l, const char *title, const char *ok, const char *cancel, NSWindow *&panel,
                           NSTextField *&titleField, NSTextField *&user, NSTextField *&password, NSButton *&okButton,
                           NSButton *&cancelButton, NSButton *&remember) {
    panel = l.panel(420, 190);
    titleField = l.label(panel, NSMakeRect(20, 150, 380, 17), title, true);
    l.label(panel, NSMakeRect(20, 118, 90, 17), "Name:", false);
    user = l.field(panel, NSMakeRect(115, 116, 285, 22));
    l.label(panel, NSMakeRect(20, 88, 90, 17), "Password:", false);
    password = l.field<NSSecureTextField>(panel, NSMakeRect(115, 86, 285, 22));
    remember = l.checkbox(panel, NSMakeRect(115, 56, 285, 18), "Remember this password in my keychain", nullptr);
    okButton = l.button(panel, NSMakeRect(318, 12, 82, 32), "OK", ok, "\r");
    cancelButton = l.button(panel, NSMakeRect(236, 12, 82, 32), "Cancel", cancel, "\x1b");
}

void buildSheets(PublishAlbumSettings &s, NSMutableArray *topLevel) {
    Layout l{&s, topLevel};
    s.mSubscribePanel = l.panel(460, 130);
    s.mSubscribeTitle = l.label(s.mSubscribePanel, NSMakeRect(20, 92, 420, 17), "Enter the address of the photo feed:", true);
    s.mSubscribeURL = l.field(s.mSubscribePanel, NSMakeRect(20, 60, 420, 22));
    s.mSubscribeOKButton = l.button(s.mSubscribePanel, NSMakeRect(358, 12, 82, 32), "Subscribe", "hitSubscribeOK:", "\r");
    s.mSubscribeCancelButton = l.button(s.mSubscribePanel, NSMakeRect(276, 12, 82, 32), "Cancel", "hitSubscribeCancel:", "\x1b");

    buildCredentialsSheet(l, "This photo feed is protected. Enter your name and password.", "hitPasswordOK:",
                          "hitPasswordCancel:", s.mPasswordPanel, s.mPasswordTitle, s.mPasswordUsernameText,
                          s.mPasswordPasswordText, s.mPasswordOKButton, s.mPasswordCancelButton,
                          s.mPasswordRememberButton);
    buildCredentialsSheet(l, "The name or password was not accepted. Try again.", "hitRetryOK:", "hitRetryCancel:",
                          s.mRetryPanel, s.mRetryTitle, s.mRetryUsernameText, s.mRetryPasswordText, s.mRetryOKButton,
                          s.mRetryCancelButton, s.mRetryRememberButton);

    s.mSubConfirmPanel = l.panel(460, 170);
    s.mSubConfirmPicture = l.add(s.mSubConfirmPanel, makeRef<NSImageView>(NSMakeRect(20, 90, 64, 64)));
    s.mSubConfirmTitle = l.label(s.mSubConfirmPanel, NSMakeRect(100, 136, 340, 17), "Subscribe to this photo feed?", true);
    s.mSubConfirmMessage = l.label(s.mSubConfirmPanel, NSMakeRect(100, 96, 340, 34),
                                   "Its photos will be kept up to date in your library.", false);
    s.mSubConfirmDontAskCheckbox = l.checkbox(s.mSubConfirmPanel, NSMakeRect(100, 60, 340, 18), "Do not ask again",
                                              "hitSubConfirmDontAsk:");
    s.mSubConfirmSubscribeButton =
        l.button(s.mSubConfirmPanel, NSMakeRect(358, 12, 82, 32), "Subscribe", "hitSubConfirmOK:", "\r");
    s.mSubConfirmCancelButton =
        l.button(s.mSubConfirmPanel, NSMakeRect(276, 12, 82, 32), "Cancel", "hitSubConfirmCancel:", "\x1b");

    s.mConflictPanel = l.panel(520, 260);
    s.mConflictTitle = l.label(s.mConflictPanel, NSMakeRect(20, 222, 480, 17), "This photo was changed in two places.", true);
    s.mConflictPhotoLibraryTitle = l.label(s.mConflictPanel, NSMakeRect(20, 196, 230, 17), "Photo Library", true);
    s.mConflictPhotoLibraryImage = l.add(s.mConflictPanel, makeRef<NSImageView>(NSMakeRect(20, 86, 230, 106)));
    s.mConflictPhotoLibraryText = l.label(s.mConflictPanel, NSMakeRect(20, 60, 230, 20), "", false);
    s.mConflictWebGalleryTitle = l.label(s.mConflictPanel, NSMakeRect(270, 196, 230, 17), "Web Gallery", true);
    s.mConflictWebGalleryImage = l.add(s.mConflictPanel, makeRef<NSImageView>(NSMakeRect(270, 86, 230, 106)));
    s.mConflictWebGalleryText = l.label(s.mConflictPanel, NSMakeRect(270, 60, 230, 20), "", false);
    s.mConflictApplyAllButton = l.checkbox(s.mConflictPanel, NSMakeRect(20, 40, 200, 18), "Apply to all", "hitConflictApplyAll:");
    s.mConflictCancelButton = l.button(s.mConflictPanel, NSMakeRect(20, 8, 82, 32), "Cancel", "hitConflictCancel:", "\x1b");
    s.mConflictUsePhotoLibraryButton =
        l.button(s.mConflictPanel, NSMakeRect(270, 8, 115, 32), "Use Library", "hitConflictUsePhotoLibrary:", nullptr);
    s.mConflictUseWebGalleryButton =
        l.button(s.mConflictPanel, NSMakeRect(385, 8, 115, 32), "Use Web", "hitConflictUseWebGallery:", "\r");
}

bool isOn(const NSButton *box) { return !box || box->state() == NSOnState; }

Ref<NSString> textOf(const NSTextField *field) { return field ? field->stringValue() : nullptr; }

}  // namespace

PublishAlbumSettings::~PublishAlbumSettings() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (mPasswordPasswordText) mPasswordPasswordText->setDelegate(nullptr);
    if (mRetryPasswordText) mRetryPasswordText->setDelegate(nullptr);
}

Ref<NSString> PublishAlbumSettings::lastSubscribeURL() {
    std::lock_guard<std::mutex> lock(gLastURLMutex);
    return lastURL();
}

void PublishAlbumSettings::setLastSubscribeURL(const Ref<NSString> &url) {
    std::lock_guard<std::mutex> lock(gLastURLMutex);
    lastURL() = url ? Ref<NSString>(url->copy()) : nullptr;
}

void PublishAlbumSettings::_ensureNib() {
    if (mPublishAlbumNibObjects) return;
    mPublishAlbumNibObjects = NSMutableArray::array();
    buildSheets(*this, mPublishAlbumNibObjects.get());
    mPasswordSavedTitle = mPasswordTitle->stringValue();
    mRetrySavedTitle = mRetryTitle->stringValue();
}

// ---- Beginning and ending

void PublishAlbumSettings::begin(NSWindow *panel, NSWindow *window, NSObject *modalDelegate, SEL didEndSelector,
                                 const id &contextInfo) {
    // A library without a window of its own asks on the program's main window.
    if (!window) window = NSApplication::sharedApplication()->mainWindow();
    mWindow = window;
    mModalDelegate = modalDelegate;
    mDidEndSelector = didEndSelector;
    mContextInfo = contextInfo;
    mSelfWhileUp = Ref<PublishAlbumSettings>(this);
    NSApplication::sharedApplication()->beginSheet(panel, window, this, SEL("_sheetDidEnd:returnCode:contextInfo:"),
                                                   nullptr);
}

void PublishAlbumSettings::end(NSWindow *panel, NSInteger code) {
    if (panel) NSApplication::sharedApplication()->endSheet(panel, code);
}

void PublishAlbumSettings::modalDidEnd(SEL, NSObject *sheet, NSInteger returnCode, void *) {
    Ref<PublishAlbumSettings> keep = std::move(mSelfWhileUp);
    if (mDidEnd) {
        auto didEnd = std::move(mDidEnd);
        mDidEnd = nullptr;
        didEnd(returnCode);
    } else if (NSObject *delegate = mModalDelegate.get()) {
        KRSendDidEnd(delegate, mDidEndSelector, sheet, returnCode, mContextInfo.get());
    }
}

void PublishAlbumSettings::orderOut() {
    for (NSWindow *panel : {mSubscribePanel, mPasswordPanel, mRetryPanel, mSubConfirmPanel})
        if (panel && panel->isVisible()) panel->orderOut(nullptr);
}

void PublishAlbumSettings::beginSubscribeSettingsInWindow(NSWindow *window, NSObject *modalDelegate,
                                                          SEL didEndSelector, const id &contextInfo) {
    _ensureNib();
    Ref<NSString> last = lastSubscribeURL();
    mSubscribeURL->setStringValue(last ? last : ""_ns);
    if (last && last->length() > 0) mSubscribeURL->selectText(nullptr);
    mSubscribeOKButton->setEnabled(mSubscribeURL->stringValue()->length() > 0);
    KRPrimeWindowFieldEditor(mSubscribePanel);
    begin(mSubscribePanel, window, modalDelegate, didEndSelector, contextInfo);
}

void PublishAlbumSettings::prompt(SubscribedAlbum &album, NSWindow *panel, NSTextField *title,
                                  const Ref<NSString> &savedTitle, const char *titleKey, NSWindow *window) {
    title->setStringValue(savedTitle ? savedTitle : ""_ns);
    Ref<NSString> format = StringUtil::localizedString(NSString::stringWithUTF8String(titleKey));
    if (album.urlIsValid() && format && format->length() > 1)
        title->setStringValue(NSString::stringWithFormat(format, album.name() ? album.name() : ""_ns));
    mPublishServiceKey = album.publishServiceKey();
    KRPrimeWindowFieldEditor(panel);
    (void)window;
}

void PublishAlbumSettings::beginPasswordPromptForAlbum(SubscribedAlbum &album, NSWindow *window,
                                                       NSObject *modalDelegate, SEL didEndSelector,
                                                       const id &contextInfo) {
    _ensureNib();
    prompt(album, mPasswordPanel, mPasswordTitle, mPasswordSavedTitle, "SubscribeToAlbumPasswordTitle", window);
    begin(mPasswordPanel, window, modalDelegate, didEndSelector, contextInfo);
}

void PublishAlbumSettings::beginRetryPromptForAlbum(SubscribedAlbum &album, NSWindow *window, NSObject *modalDelegate,
                                                    SEL didEndSelector, const id &contextInfo) {
    _ensureNib();
    prompt(album, mRetryPanel, mRetryTitle, mRetrySavedTitle, "SubscribeToAlbumRetryTitle", window);
    mShowedRetry = true;
    begin(mRetryPanel, window, modalDelegate, didEndSelector, contextInfo);
}

void PublishAlbumSettings::beginPasswordPromptForAlbum(Album &album, NSWindow *window,
                                                       std::function<void(NSInteger)> didEnd) {
    auto *subscribed = dynamic_cast<SubscribedAlbum *>(&album);
    if (!subscribed) {
        if (didEnd) didEnd(0);
        return;
    }
    mDidEnd = std::move(didEnd);
    beginPasswordPromptForAlbum(*subscribed, window, nullptr, SEL(), nullptr);
}

void PublishAlbumSettings::beginRetryPromptForAlbum(Album &album, NSWindow *window,
                                                    std::function<void(NSInteger)> didEnd) {
    auto *subscribed = dynamic_cast<SubscribedAlbum *>(&album);
    if (!subscribed) {
        if (didEnd) didEnd(0);
        return;
    }
    mDidEnd = std::move(didEnd);
    beginRetryPromptForAlbum(*subscribed, window, nullptr, SEL(), nullptr);
}

void PublishAlbumSettings::beginSubscribeConfirmForURL(const Ref<NSString> &url, NSWindow *window,
                                                       NSObject *modalDelegate, SEL didEndSelector,
                                                       const id &contextInfo) {
    mSubConfirmURL = url ? Ref<NSString>(url->copy()) : nullptr;
    _ensureNib();
    if (mSubConfirmPanel) {
        begin(mSubConfirmPanel, window, modalDelegate, didEndSelector, contextInfo);
        return;
    }
    if (modalDelegate) KRSendDidEnd(modalDelegate, didEndSelector, nullptr, 1, contextInfo.get());
}

// ---- Values

Ref<NSString> PublishAlbumSettings::subscribeURL() const { return textOf(mSubscribeURL); }
Ref<NSString> PublishAlbumSettings::passwordUsername() const { return textOf(mPasswordUsernameText); }
Ref<NSString> PublishAlbumSettings::passwordPassword() const { return textOf(mPasswordPasswordText); }
bool PublishAlbumSettings::passwordRememberInKeychain() const { return isOn(mPasswordRememberButton); }
Ref<NSString> PublishAlbumSettings::retryUsername() const { return textOf(mRetryUsernameText); }
Ref<NSString> PublishAlbumSettings::retryPassword() const { return textOf(mRetryPasswordText); }
bool PublishAlbumSettings::retryRememberInKeychain() const { return isOn(mRetryRememberButton); }
bool PublishAlbumSettings::subscribeConfirmDontAsk() const {
    return mSubConfirmDontAskCheckbox && mSubConfirmDontAskCheckbox->state() == NSOnState;
}

// ---- Actions

void PublishAlbumSettings::hitSubscribeOK(const id &) {
    setLastSubscribeURL(mSubscribeURL->stringValue());
    end(mSubscribePanel, 1);
}
void PublishAlbumSettings::hitSubscribeCancel(const id &) { end(mSubscribePanel, 0); }
void PublishAlbumSettings::hitPasswordOK(const id &) { end(mPasswordPanel, 1); }
void PublishAlbumSettings::hitPasswordCancel(const id &) { end(mPasswordPanel, 0); }
void PublishAlbumSettings::hitRetryOK(const id &) { end(mRetryPanel, 1); }
void PublishAlbumSettings::hitRetryCancel(const id &) { end(mRetryPanel, 0); }

void PublishAlbumSettings::hitSubConfirmOK(const id &) {
    if (subscribeConfirmDontAsk()) NSUserDefaults::standardUserDefaults()->setBool(false, kAskBeforeSubscribingKey);
    end(mSubConfirmPanel, 1);
}
void PublishAlbumSettings::hitSubConfirmCancel(const id &) { end(mSubConfirmPanel, 0); }

// While the address is typed its text is the field editor's (the field's own value follows when editing ends).
void PublishAlbumSettings::controlTextDidChange(NSNotification *notification) {
    if (!notification || notification->object().get() != mSubscribeURL) return;
    NSTextView *editor = mSubscribeURL->currentEditor();
    Ref<NSString> typed = editor ? editor->string() : mSubscribeURL->stringValue();
    mSubscribeOKButton->setEnabled(typed && typed->length() > 0);
}

std::shared_ptr<AlbumSubscriptionPrompt> PublishAlbumSettingsPrompt() {
    Ref<PublishAlbumSettings> settings = makeRef<PublishAlbumSettings>();
    return std::shared_ptr<AlbumSubscriptionPrompt>(settings.get(), [settings](AlbumSubscriptionPrompt *) {});
}
