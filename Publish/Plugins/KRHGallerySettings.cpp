#include "Publish/Plugins/KRHGallerySettings.h"

#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSFont.h"
#include "Utils/StringUtil.h"

KR_DEFINE_CLASS(KRHGallerySettings, NSObject)
KR_METHODS(KRHGallerySettings) {
    cls.addMethod("ok:", &KRHGallerySettings::ok);
    cls.addMethod("cancel:", &KRHGallerySettings::cancel);
}

namespace {

constexpr NSStringConstant kNameKey{"KRHPublishSetNameKey"};

}  // namespace

KRHGallerySettings::~KRHGallerySettings() {
    if (mNameText) mNameText->setDelegate(nullptr);
}

void KRHGallerySettings::begin(const id &window, const Ref<NSDictionary> &settings, const id &delegate, SEL didEnd,
                               void *context, bool embedded, const Ref<NSString> &account) {
    mSettings = settings ? NSMutableDictionary::dictionaryWithDictionary(settings) : NSMutableDictionary::dictionary();
    mAccount = StringUtil::isEmptyText(account) ? nullptr : account;
    mDelegate = delegate;
    mDidEnd = didEnd;
    mContext = context;
    mEmbedded = embedded;
    KRHGallerySettingsLayout(this, embedded);
    mAccountText->setStringValue(mAccount ? mAccount : "No web gallery account is set up. Set one up in the "
                                                       "publishing preferences, then publish the album again."_ns);
    auto name = kr_cast<NSString>(mSettings->objectForKey(kNameKey));
    if (mNameText) mNameText->setStringValue(name ? name : ""_ns);
    updateOKButton();
    if (embedded) return;
    auto *onWindow = kr_cast<NSWindow>(window).get();
    if (!onWindow) onWindow = NSApplication::sharedApplication()->mainWindow();
    mSelfWhileUp = Ref<KRHGallerySettings>(this);
    if (!onWindow) {  // a library without a window: the panel on its own
        mPanel->makeKeyAndOrderFront(nullptr);
        return;
    }
    mSheetUp = true;
    NSApplication::sharedApplication()->beginSheet(mPanel.get(), onWindow, this, SEL("_settingsDidEnd:returnCode:contextInfo:"),
                                                   nullptr);
}

Ref<NSDictionary> KRHGallerySettings::settings() const {
    return mSettings ? NSDictionary::dictionaryWithDictionary(mSettings) : nullptr;
}

void KRHGallerySettings::setSetting(const id &value, const Ref<NSString> &key) {
    if (!key || !mSettings || mEnded) return;
    if (value) mSettings->setObject(value, key);
    else mSettings->removeObjectForKey(key);
    if (mNameText && key->isEqualToString(kNameKey)) {
        auto name = kr_cast<NSString>(value);
        mNameText->setStringValue(name ? name : ""_ns);
        updateOKButton();
    }
}

Ref<NSString> KRHGallerySettings::typedName() const { return mNameText ? mNameText->displayedString() : nullptr; }

void KRHGallerySettings::updateOKButton() {
    if (mOKButton) mOKButton->setEnabled(mAccount && !StringUtil::isEmptyText(typedName()));
}

void KRHGallerySettings::ok(const id &) { endSettings(1); }
void KRHGallerySettings::cancel(const id &) { endSettings(0); }

void KRHGallerySettings::controlTextDidChange(NSNotification *) { updateOKButton(); }

void KRHGallerySettings::endSettings(NSInteger returnCode) {
    if (mEnded) return;
    if (returnCode == 1 && mNameText) {
        Ref<NSString> name = typedName();
        if (StringUtil::isEmptyText(name)) return;  // the sheet stays up for a name
        mSettings->setObject(name, kNameKey);
    }
    if (returnCode == 1 && !mAccount) returnCode = 0;  // nowhere to publish to
    if (mSheetUp) {
        NSApplication::sharedApplication()->endSheet(mPanel.get(), returnCode);
        return;
    }
    Ref<KRHGallerySettings> keep = std::move(mSelfWhileUp);
    if (mPanel->isVisible()) mPanel->orderOut(nullptr);
    send(returnCode);
}

void KRHGallerySettings::modalDidEnd(SEL, NSObject *, NSInteger returnCode, void *) {
    Ref<KRHGallerySettings> keep = std::move(mSelfWhileUp);
    mSheetUp = false;
    mPanel->orderOut(nullptr);
    send(returnCode);
}

void KRHGallerySettings::send(NSInteger returnCode) {
    if (mEnded) return;
    mEnded = true;
    id delegate = std::move(mDelegate);
    mDelegate = nullptr;
    KRSendDidEnd(delegate.get(), mDidEnd, mPanel.get(), returnCode, mContext);
}

// ---- Layout

namespace {

Ref<NSTextField> label(NSRect frame, const char *text, bool bold) {
    auto field = NSTextField::labelWithString(NSString::stringWithUTF8String(text));
    field->setFrame(frame);
    if (bold) field->setFont(NSFont::boldSystemFontOfSize(13));
    return field;
}

NSButton *button(NSView *pane, NSRect frame, const char *title, KRHGallerySettings *owner, const char *action,
                 const char *key) {
    auto b = makeRef<NSButton>(frame);
    b->setButtonType(NSMomentaryPushInButton);
    b->setTitle(NSString::stringWithUTF8String(title));
    b->setTarget(owner);
    b->setAction(SEL(action));
    b->setKeyEquivalent(NSString::stringWithUTF8String(key));
    pane->addSubview(b);
    return b.get();
}

// The account line: its label and the account (or why there is none).
NSTextField *accountLine(NSView *pane, CGFloat y) {
    pane->addSubview(label(NSMakeRect(16, y + 18, 80, 18), "Account:", false));
    auto account = label(NSMakeRect(100, y, 328, 36), "", false);
    pane->addSubview(account);
    return account.get();
}

}  // namespace

void KRHGallerySettingsLayout(KRHGallerySettings *owner, bool embedded) {
    const NSRect frame = embedded ? NSMakeRect(0, 0, 428, 60) : NSMakeRect(0, 0, 460, 170);
    owner->mPanel = makeRef<NSWindow>(frame, NSTitledWindowMask, NSBackingStoreBuffered, false);
    owner->mPanel->setReleasedWhenClosed(false);
    NSView *pane = owner->mPanel->contentView();
    if (embedded) {
        owner->mAccountText = accountLine(pane, 12);
        return;
    }
    pane->addSubview(label(NSMakeRect(16, 136, 428, 18), "Publish the album to your web gallery", true));
    pane->addSubview(label(NSMakeRect(16, 104, 80, 18), "Album name:", false));
    auto name = makeRef<NSTextField>(NSMakeRect(100, 102, 344, 22));
    name->setEditable(true);
    name->setDelegate(owner);
    pane->addSubview(name);
    owner->mNameText = name.get();
    owner->mAccountText = accountLine(pane, 52);
    owner->mCancelButton = button(pane, NSMakeRect(256, 12, 90, 28), "Cancel", owner, "cancel:", "\x1b");
    owner->mOKButton = button(pane, NSMakeRect(354, 12, 90, 28), "OK", owner, "ok:", "\r");
}
