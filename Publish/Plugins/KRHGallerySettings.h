// KRHGallerySettings: the gallery plug-in's settings sheet of an album to
// publish: the album's name and the gallery account it goes to (the
// program's publishing preferences name the account; its password is never
// shown). One controller per begun sheet. Begun on a window it shows the
// sheet with OK and Cancel; begun embedded it only makes its panel, whose
// content view (the account line alone, the host showing the name) the host
// borrows. Without an account the panel says so and nothing is published:
// OK is disabled, and an embedded end with 1 ends with 0.
//
// The settings are a copy of the ones given, the name going in as
// "KRHPublishSetNameKey". The album keeps no account of its own: its syncs
// use the one the preferences name then.
#pragma once

#include "Publish/KRHPublishSettingsController.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSDictionary.h"

class KRHGallerySettings : public NSObject,
                           public KRHPublishSettingsController,
                           public NSTextFieldDelegate,
                           public KRModalDelegate {
    KR_DECLARE_CLASS(KRHGallerySettings, NSObject)
public:
    KRHGallerySettings() = default;
    ~KRHGallerySettings() override;

    // The delegate (kept until the end) hears didEnd with the panel, the
    // code and the context. Without a window (nil, and no main window) the
    // panel shows on its own.
    void begin(const id &window, const Ref<NSDictionary> &settings, const id &delegate, SEL didEnd, void *context,
               bool embedded, const Ref<NSString> &account);
    Ref<NSDictionary> settings() const;
    Ref<NSString> account() const { return mAccount; }
    bool embedded() const { return mEmbedded; }

    NSWindow *settingsPanel() override { return mPanel.get(); }
    void setSetting(const id &value, const Ref<NSString> &key) override;
    void endSettings(NSInteger returnCode) override;
    bool settingsEnded() const override { return mEnded; }

    void ok(const id &sender);
    void cancel(const id &sender);
    void controlTextDidChange(NSNotification *notification) override;
    void modalDidEnd(SEL didEnd, NSObject *sheet, NSInteger returnCode, void *contextInfo) override;

    // ---- Outlets (the layout connects them; no name field when embedded)
    Ref<NSWindow> mPanel;
    NSTextField *mNameText = nullptr, *mAccountText = nullptr;
    NSButton *mOKButton = nullptr, *mCancelButton = nullptr;

private:
    Ref<NSString> typedName() const;
    void updateOKButton();
    void send(NSInteger returnCode);

    Ref<NSMutableDictionary> mSettings;
    Ref<NSString> mAccount;
    id mDelegate;
    SEL mDidEnd;
    void *mContext = nullptr;
    bool mEmbedded = false, mSheetUp = false, mEnded = false;
    Ref<KRHGallerySettings> mSelfWhileUp;
};

// The panel's layout ("GallerySettings"): the name row and the buttons on a
// window, the account line alone when embedded; connects the owner's outlets.
void KRHGallerySettingsLayout(KRHGallerySettings *owner, bool embedded);
