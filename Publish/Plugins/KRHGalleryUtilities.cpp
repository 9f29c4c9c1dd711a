// The user's web gallery: its address, account and password, and what the
// host asks of it.
#include "Publish/Plugins/KRHGalleryUtilities.h"

#include "Publish/KRHNetworkErrorFormater.h"
#include "Publish/KRHKeychain.h"
#include "Publish/Plugins/KRHGalleryFiles.h"

#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <atomic>
#include <cstring>
#include <strings.h>

KR_DEFINE_CLASS(KRHGalleryUtilities, NSObject)

namespace {

constexpr NSStringConstant kAddressKey{"PublishGalleryAddress"}, kAccountKey{"PublishGalleryAccount"};
std::atomic<KRHKeychain *> gKeychain{nullptr};

KRHKeychain &keychain() {
    if (KRHKeychain *k = gKeychain.load()) return *k;
    static Ref<KRHKeychain> shared = KRHKeychain::sharedKeychain();
    return *shared;
}

// The JPEG qualities of uploads by kind of image.
struct Quality {
    const char *kind;
    float value;
};
constexpr Quality kQualities[] = {
    {"thumbnail", 0.7f}, {"image", 0.85f}, {"best", 0.95f}, {"sprite", 0.6f}, {"poster", 0.8f},
};

id quality(const char *kind) {
    for (const Quality &q : kQualities)
        if (strcmp(q.kind, kind) == 0) return NSNumber::numberWithFloat(q.value);
    return nullptr;
}

Ref<NSString> localized(const char *key) {
    Ref<NSString> k = NSString::stringWithUTF8String(key);
    Ref<NSString> found = NSBundle::mainBundle()->localizedStringForKey(k, ""_ns, nullptr);
    return found && found->length() ? found : k;
}

Ref<NSError> notConfigured(const char *reason) {
    return NSError::errorWithDomain(KRHURLErrorDomain.str(), -1013,
                                    NSDictionary::dictionaryWithObjectsAndKeys(localized(reason),
                                                                               NSLocalizedDescriptionKey.str()));
}

}  // namespace

Ref<KRHGalleryUtilities> KRHGalleryUtilities::sharedUtilities() {
    static Ref<KRHGalleryUtilities> shared = makeRef<KRHGalleryUtilities>();
    return shared;
}

void KRHGalleryUtilities::setKeychain(KRHKeychain *k) { gKeychain = k; }

Ref<NSURL> KRHGalleryUtilities::galleryURL() {
    Ref<NSString> text = NSUserDefaults::standardUserDefaults()->stringForKey(kAddressKey.str());
    if (!text || !text->length()) return nullptr;
    if (!text->hasSuffix("/"_ns)) text = text->stringByAppendingString("/"_ns);
    Ref<NSURL> url = NSURL::URLWithString(text);
    if (!url || !url->host() || !url->host()->length() || url->user()) return nullptr;
    const std::string scheme = url->scheme() ? url->scheme()->UTF8String() : "";
    return strcasecmp(scheme.c_str(), "http") == 0 || strcasecmp(scheme.c_str(), "https") == 0 ? url : nullptr;
}

Ref<NSString> KRHGalleryUtilities::account() {
    Ref<NSString> name = NSUserDefaults::standardUserDefaults()->stringForKey(kAccountKey.str());
    return KRHGalleryIsPlainName(name) ? name : nullptr;
}

Ref<NSURL> KRHGalleryUtilities::accountFolderURL(const Ref<NSString> &name) {
    Ref<NSURL> gallery = galleryURL();
    if (!gallery || !KRHGalleryIsPlainName(name)) return nullptr;
    return NSURL::URLWithString(
        NSString::stringWithFormat("%@%@/"_ns, gallery->absoluteString(), KRHGalleryEscapedName(name)));
}

Ref<NSURL> KRHGalleryUtilities::albumFolderURL(const Ref<NSString> &directoryName, const Ref<NSString> &name) {
    Ref<NSURL> folder = accountFolderURL(name);
    if (!folder || !KRHGalleryIsPlainName(directoryName)) return nullptr;
    return NSURL::URLWithString(
        NSString::stringWithFormat("%@%@/"_ns, folder->absoluteString(), KRHGalleryEscapedName(directoryName)));
}

Ref<NSString> KRHGalleryUtilities::galleryHostName() {
    Ref<NSURL> gallery = galleryURL();
    return gallery ? gallery->host() : nullptr;
}

Ref<NSURL> KRHGalleryUtilities::lumiflowURLForAlbumNamed(const Ref<NSString> &directoryName,
                                                         const Ref<NSString> &name) {
    Ref<NSURL> folder = albumFolderURL(directoryName, name && name->length() ? name : account());
    return folder ? NSURL::URLWithString(folder->absoluteString()->stringByAppendingString("feed.xml"_ns)) : nullptr;
}

Ref<NSString> KRHGalleryUtilities::lumiflowPath() {
    Ref<NSURL> folder = accountFolderURL(account());
    return folder ? folder->path() : nullptr;
}

Ref<NSURL> KRHGalleryUtilities::downloadURLForAlbumNamed(const Ref<NSString> &directoryName) {
    return albumFolderURL(directoryName, account());
}

// The keychain item of the account: the gallery's address with the account as its user part.
Ref<NSURL> KRHGalleryUtilities::keychainURL(const Ref<NSString> &name) {
    Ref<NSURL> gallery = galleryURL();
    if (!gallery || !KRHGalleryIsPlainName(name)) return nullptr;
    Ref<NSString> scheme = gallery->scheme();
    Ref<NSString> rest = gallery->absoluteString()->substringFromIndex(scheme->length() + 3);
    return NSURL::URLWithString(NSString::stringWithFormat("%@://%@@%@"_ns, scheme, KRHGalleryEscapedName(name), rest));
}

void KRHGalleryUtilities::getNimboLogin(Ref<NSString> *login, Ref<NSString> *password) {
    Ref<NSString> name = account();
    Ref<NSURL> item = keychainURL(name);
    if (login) *login = name;
    if (password) *password = item ? keychain().loadKeychainInformationsForURL(item) : nullptr;
}

bool KRHGalleryUtilities::canTalkToNimbo(Ref<NSError> *error) {
    Ref<NSError> why;
    Ref<NSString> login, password;
    getNimboLogin(&login, &password);
    if (!galleryURL()) why = notConfigured("No web gallery address is set.");
    else if (!login) why = notConfigured("No web gallery account is set.");
    else if (!password) why = notConfigured("The web gallery account has no password in the keychain.");
    if (error) *error = why;
    return !why;
}

id KRHGalleryUtilities::nimboAnnounceDictionary(id *out) {
    Ref<NSString> path = NSBundle::mainBundle()->pathForResource("GalleryAnnounce"_ns, "xhtml"_ns);
    Ref<NSData> data = path ? NSData::dataWithContentsOfFile(path) : nullptr;
    Ref<NSString> text = data ? NSString::stringWithData(data, NSUTF8StringEncoding) : nullptr;
    if (!text && out) *out = NSError::errorWithDomain(KRHURLErrorDomain.str(), -1100, nullptr);
    return text;
}

id KRHGalleryUtilities::thumbnailQuality() { return quality("thumbnail"); }
id KRHGalleryUtilities::imageQuality() { return quality("image"); }
id KRHGalleryUtilities::bestQuality() { return quality("best"); }
id KRHGalleryUtilities::scrubSpriteQuality() { return quality("sprite"); }
id KRHGalleryUtilities::posterFrameQuality() { return quality("poster"); }

// The gallery's settings are the program's publishing preferences; this
// tells where they are.
void KRHGalleryUtilities::openNimboPrefPane() { displayNimboNotConfiguredAlert(); }

void KRHGalleryUtilities::displayNimboNotConfiguredAlert() {
    KRPerformOnMainThread(
        [] {
            NSAlert::alertWithMessageText(localized("The web gallery is not set up."), nullptr, nullptr, nullptr,
                                          localized("Enter the gallery\u2019s address and your account in the "
                                                    "publishing preferences, then try again."))
                ->runModal();
        },
        false);
}
