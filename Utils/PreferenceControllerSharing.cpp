// The Sharing pane: the sharing client and server settings, the shared
// albums and the sharing password (kept in the keychain only).
#include "Utils/PreferenceController.h"

#include "Utils/PreferenceHost.h"
#include "Utils/SharingPassword.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

namespace {

Ref<NSUserDefaults> Defaults() { return NSUserDefaults::standardUserDefaults(); }
Ref<NSString> K(const char *key) { return NSString::stringWithUTF8String(key); }

std::string StoredPassword() {
    auto *keychain = PreferenceHost::current().keychain();
    return keychain ? SharingPasswordRead(*keychain).value_or("") : std::string();
}

std::string StatusText(bool on) {
    auto key = on ? "DPAPServiceStatusOn"_ns : "DPAPServiceStatusOff"_ns;
    return NSBundle::mainBundle()->localizedStringForKey(key, key, nullptr)->UTF8String();
}

void StoreSharedIds(const std::set<uint32_t> &set) {
    auto ids = NSMutableArray::array();
    for (uint32_t id : set) ids->addObject(NSNumber::numberWithUnsignedInt(id));
    Defaults()->setObject(ids, "DPAPService.sharedContainerDMAPIds"_ns);
}

}  // namespace

namespace {

void AlbumManagerMessage(uint32_t message, SupportWord, SupportWord, SupportWord, void *data) {
    if (message != kMsgDone) return;
    auto *controller = static_cast<PreferenceController *>(data);
    KRPerformOnMainThread([controller] { controller->_albumListDidChange(); }, true);
}

}  // namespace

PreferenceController::PreferenceController() {
    MessageReceiverInit(&mAlbumMgrMessageReceiver, AlbumManagerMessage, this);
}

void PreferenceController::_albumListDidChange() {
    _loadSharableAlbumMatrix();
    updateControlsFromModels();
}

void PreferenceController::_removeDPAPRelatedObservers() {
    auto center = NSNotificationCenter::defaultCenter();
    center->removeObserver(this, "DPAPServiceControllerServiceDidStartNotification"_ns, nullptr);
    center->removeObserver(this, "DPAPServiceControllerServiceDidShutdownNotification"_ns, nullptr);
    if (MessageReceiverIsEnabled(&mAlbumMgrMessageReceiver)) MessageReceiverDisable(&mAlbumMgrMessageReceiver);
}

bool PreferenceController::_setBoolIfChanged(bool value, const char *key) {
    if (Defaults()->boolForKey(K(key)) == value) return false;
    Defaults()->setBool(value, K(key));
    return true;
}

bool PreferenceController::_setStringIfChanged(const std::string &value, const char *key) {
    auto stored = Defaults()->stringForKey(K(key));
    std::string old = stored ? stored->UTF8String() : "";
    if (old == value) return false;
    Defaults()->setObject(NSString::stringWithUTF8String(value.c_str()), K(key));
    return true;
}

void PreferenceController::_syncUIWithDPAPDefaults() {
    auto d = Defaults();
    mDPAPClientCheckbox.state = d->boolForKey("DPAPClient.isEnabled"_ns) ? 1 : 0;
    bool on = d->boolForKey("DPAPService.isEnabled"_ns);
    bool specific = d->boolForKey("DPAPService.isContainerSpecific"_ns);
    mDPAPServiceModeMatrix.enabled = mDPAPServiceNameText.enabled = on;
    mDPAPServicePasswordCheckbox.enabled = mDPAPServicePasswordText.enabled = on;
    mSharableAlbumMatrix.enabled = on && specific;
    mDPAPServiceCheckbox.state = on ? 1 : 0;
    auto name = d->stringForKey("DPAPService.databaseName"_ns);
    mDPAPServiceNameText.text = name ? name->UTF8String() : "";
    mDPAPServicePasswordText.text = StoredPassword();
    mDPAPServicePasswordCheckbox.state =
        !mDPAPServicePasswordText.text.empty() && d->boolForKey("DPAPService.isAuthenticationRequired"_ns) ? 1 : 0;
    mDPAPServiceModeMatrix.selectTag(specific ? 1 : 0);
    mSharedAlbumAdjustedIdSet.clear();
    if (auto ids = d->arrayForKey("DPAPService.sharedContainerDMAPIds"_ns))
        for (NSUInteger i = 0; i < ids->count(); ++i)
            if (auto n = kr_cast<NSNumber>(ids->objectAtIndex(i))) mSharedAlbumAdjustedIdSet.insert(n->unsignedIntValue());
    _loadSharableAlbumMatrix();
    mDPAPServiceStatusText.text = StatusText(on);
}

void PreferenceController::_loadSharableAlbumMatrix() {
    auto stale = mSharedAlbumAdjustedIdSet;
    mSharableAlbumMatrix.items.clear();
    mSharableAlbumKeys.clear();
    for (const auto &album : PreferenceHost::current().sharableAlbums()) {
        uint32_t adjusted = _adjustedDMAPIDForAlbum(album.key);
        bool shared = mSharedAlbumAdjustedIdSet.count(adjusted) != 0;
        mSharableAlbumMatrix.items.push_back({album.name, shared ? 1 : 0, mSharableAlbumMatrix.enabled});
        mSharableAlbumKeys.push_back(album.key);
        stale.erase(adjusted);
    }
    if (stale.empty()) return;
    for (uint32_t gone : stale) mSharedAlbumAdjustedIdSet.erase(gone);
    mDidChangeSharedAlbumDMAPIdSet = true;
}

void PreferenceController::toggleAlbumIsShared(NSInteger row) {
    if (row < 0 || size_t(row) >= mSharableAlbumKeys.size()) return;
    auto &cell = mSharableAlbumMatrix.items[size_t(row)];
    uint32_t adjusted = _adjustedDMAPIDForAlbum(mSharableAlbumKeys[size_t(row)]);
    if (cell.tag) mSharedAlbumAdjustedIdSet.insert(adjusted);
    else mSharedAlbumAdjustedIdSet.erase(adjusted);
    StoreSharedIds(mSharedAlbumAdjustedIdSet);
    Defaults()->synchronize();
    mDidChangeSharedAlbumDMAPIdSet = true;
}

void PreferenceController::toggleDPAPClientIsEnabled() {
    bool on = mDPAPClientCheckbox.state == 1;
    _setBoolIfChanged(on, "DPAPClient.isEnabled");
    Defaults()->synchronize();
    if (on) PreferenceHost::current().enableDPAPClient();
    else PreferenceHost::current().disableDPAPClient();
}

void PreferenceController::_syncDPAPDefaultsWithUI() {
    auto &host = PreferenceHost::current();
    bool changed = _setBoolIfChanged(mDPAPClientCheckbox.state == 1, "DPAPClient.isEnabled");
    changed |= _setBoolIfChanged(mDPAPServiceCheckbox.state == 1, "DPAPService.isEnabled");
    if (!mDPAPServiceNameText.text.empty())
        changed |= _setStringIfChanged(mDPAPServiceNameText.text, "DPAPService.databaseName");
    auto *keychain = host.keychain();
    std::string stored = StoredPassword();
    if (!mDPAPServicePasswordText.text.empty()) {
        if (keychain && mDPAPServicePasswordText.text != stored)
            changed |= SharingPasswordWrite(*keychain, mDPAPServicePasswordText.text);
        changed |= _setBoolIfChanged(mDPAPServicePasswordCheckbox.state == 1, "DPAPService.isAuthenticationRequired");
    } else {
        changed |= _setBoolIfChanged(false, "DPAPService.isAuthenticationRequired");
        changed |= !stored.empty();
        if (keychain && !stored.empty()) SharingPasswordWrite(*keychain, "");
    }
    changed |= _setBoolIfChanged(mDPAPServiceModeMatrix.selectedTag() == 1, "DPAPService.isContainerSpecific");
    changed |= mDidChangeSharedAlbumDMAPIdSet;
    StoreSharedIds(mSharedAlbumAdjustedIdSet);
    if (!changed) return;
    Defaults()->synchronize();
    host.restartSharingServerIfRunning();
    mDidChangeSharedAlbumDMAPIdSet = false;  // the restart took the new album set
}

namespace {

constexpr size_t kMaxSharedNameLength = 63;

void EnableServiceControls(PreferenceController &c, bool on) {
    c.mDPAPServiceModeMatrix.enabled = c.mDPAPServiceNameText.enabled = on;
    c.mDPAPServicePasswordCheckbox.enabled = c.mDPAPServicePasswordText.enabled = on;
    c.mSharableAlbumMatrix.enabled = on && Defaults()->boolForKey("DPAPService.isContainerSpecific"_ns);
}

void SyncAndRestart() {
    Defaults()->synchronize();
    PreferenceHost::current().restartSharingServerIfRunning();
}

// Characters, not bytes, of a UTF-8 text.
size_t CharacterCount(const std::string &text) {
    return NSString::stringWithUTF8String(text.c_str())->length();
}

}  // namespace

void PreferenceController::toggleDPAPServiceIsEnabled() {
    auto &host = PreferenceHost::current();
    bool on = mDPAPServiceCheckbox.state == 1;
    if (on && host.isDPAPBlockedBySharingFirewall()) {
        host.runFirewallAlert();
        mDPAPServiceCheckbox.state = 0;
        return;
    }
    EnableServiceControls(*this, on);
    if (!on) {
        if (!host.sharingHasConnectedClients()) return _serviceShutdownAlertDidEnd(0);
        Ref<PreferenceController> self(this);
        return host.runServiceShutdownAlert([self](int code) { self->_serviceShutdownAlertDidEnd(code); });
    }
    Defaults()->setBool(true, "DPAPService.isEnabled"_ns);
    Defaults()->synchronize();
    host.toggleSharingServer();
    mDPAPServiceStatusText.text = StatusText(Defaults()->boolForKey("DPAPService.isEnabled"_ns));
}

void PreferenceController::_serviceShutdownAlertDidEnd(int returnCode) {
    if (returnCode != 0) {
        mDPAPServiceCheckbox.state = 1;
        return;
    }
    Defaults()->setBool(false, "DPAPService.isEnabled"_ns);
    Defaults()->synchronize();
    PreferenceHost::current().toggleSharingServer();
    mDPAPServiceStatusText.text = StatusText(Defaults()->boolForKey("DPAPService.isEnabled"_ns));
}

void PreferenceController::toggleDPAPServiceIsAlbumSpecific() {
    bool specific = mDPAPServiceModeMatrix.selectedTag() != 0;
    _setBoolIfChanged(specific, "DPAPService.isContainerSpecific");
    SyncAndRestart();
    mSharableAlbumMatrix.enabled = specific;
}

void PreferenceController::setDPAPServiceName() {
    if (_setStringIfChanged(mDPAPServiceNameText.text, "DPAPService.databaseName")) SyncAndRestart();
}

void PreferenceController::setDPAPServicePassword() {
    const std::string &typed = mDPAPServicePasswordText.text;
    if (typed.empty()) mDPAPServicePasswordCheckbox.state = 0;
    if (!_setBoolIfChanged(mDPAPServicePasswordCheckbox.state == 1, "DPAPService.isAuthenticationRequired")) {
        auto *keychain = PreferenceHost::current().keychain();
        if (!keychain || typed == StoredPassword()) return;
        if (!SharingPasswordWrite(*keychain, typed)) return;
    }
    SyncAndRestart();
}

void PreferenceController::toggleDPAPServiceIsPasswordRequired() {
    if (mDPAPServicePasswordText.text.empty()) return;
    Defaults()->setBool(mDPAPServicePasswordCheckbox.state == 1, "DPAPService.isAuthenticationRequired"_ns);
    SyncAndRestart();
}

void PreferenceController::_dpapServicePasswordTextDidChange() {
    mDPAPServicePasswordCheckbox.state = mDPAPServicePasswordText.text.empty() ? 0 : 1;
}

bool PreferenceController::textShouldEndEditing(PreferenceControl &field) {
    if (&field == &mNMonthsTextfield || &field == &mRollsTextfield) return counterShouldEndEditing(field);
    if (&field != &mDPAPServiceNameText) return true;
    size_t n = CharacterCount(field.text);
    if (n >= 1 && n <= kMaxSharedNameLength) return true;
    PreferenceHost::current().beep();
    return false;
}
