#include "Publish/Albums/KRHAnnounceEmail.h"

#include "Album/AlbumKinds.h"
#include "DB/ImageDB.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <string>

KR_DEFINE_CLASS(KRHAnnounceEmail, NSObject)

namespace {

constexpr NSStringConstant kCumulo{"KRHPublishServiceCumulo"};

std::mutex gComposerMutex;
KRHAnnounceEmail::Composer &composer() {
    static auto *c = new KRHAnnounceEmail::Composer;
    return *c;
}

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }
bool present(const Ref<NSString> &s) { return s && s->length() > 0; }

bool isTrue(const Ref<NSDictionary> &settings, const char *key) {
    auto value = settings ? kr_cast<NSNumber>(settings->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return value && value->boolValue();
}

// What the album's web album and its gallery settings say.
struct AlbumFacts {
    Ref<NSString> name, address, user, password;
    Ref<NSDictionary> gallery;
};

AlbumFacts factsOf(PublishedAlbum &album) {
    AlbumFacts facts;
    ImageDB *db = album.imageDB();
    if (db) db->beginTransaction();
    if (const std::shared_ptr<AlbumWebAlbum> &web = album.publishedAlbum()) {
        facts.address = kr_cast<NSString>(web->property("TBPhotoAlbumSubscribeURL"_ns));
        facts.name = kr_cast<NSString>(web->property("TBPhotoAlbumName"_ns));
    }
    if (!facts.name) facts.name = album.name();
    Ref<NSDictionary> settings = album.publishedSettings();
    facts.gallery = settings ? kr_cast<NSDictionary>(settings->objectForKey(kCumulo)) : nullptr;
    facts.user = facts.gallery ? kr_cast<NSString>(facts.gallery->objectForKey("CumuloSettingProtectionUsernameKey"_ns))
                               : nullptr;
    if (db) db->endTransaction();
    facts.password = album.protectionPassword();
    return facts;
}

}  // namespace

void KRHAnnounceEmail::setComposer(Composer c) {
    std::lock_guard<std::mutex> lock(gComposerMutex);
    composer() = std::move(c);
}

void KRHAnnounceEmail::announceEmailForAlbum(PublishedAlbum &album) {
    // Whatever the mail program, the plain-text mail: no HTML page can be rendered here.
    Ref<KRHAnnounceEmail> announcement = makeRef<KRHAnnounceEmail>(&album);
    announcement->createPlainTextEmail();
}

Ref<NSString> KRHAnnounceEmail::subject() const { return localized("AlbumPublishAnnounceEmailSubject"); }

Ref<NSString> KRHAnnounceEmail::body() const {
    if (!mAlbum) return nullptr;
    AlbumFacts facts = factsOf(*mAlbum);
    Ref<NSString> login = present(facts.user) && present(facts.password)
                              ? NSString::stringWithFormat(localized("AlbumPublishAnnounceEmailLoginInfo"), facts.user,
                                                           facts.password)
                              : ""_ns;
    Ref<NSString> sharing = isTrue(facts.gallery, "CumuloSettingShowDownloadLinkKey") &&
                                    isTrue(facts.gallery, "CumuloSettingAllowContributionsKey")
                                ? localized("AlbumPublishAnnounceEmailSharingInfo")
                                : ""_ns;
    return NSString::stringWithFormat(localized("AlbumPublishAnnounceEmailBody"), facts.name ? facts.name : ""_ns,
                                      facts.address ? facts.address : ""_ns, login, sharing);
}

void KRHAnnounceEmail::createPlainTextEmail() {
    Ref<NSString> text = body();
    if (!text) return;
    Composer compose;
    {
        std::lock_guard<std::mutex> lock(gComposerMutex);
        compose = composer();
    }
    if (compose) compose(subject(), text);
}

void KRHAnnounceEmail::_removeTemporaryFiles() {
    if (!mTempHTMLFileName) return;
    std::string path = mTempHTMLFileName->UTF8String();
    Ref<NSString> temporary = FilePath::temporaryDirectory();
    if (!temporary) return;
    std::string folder = temporary->UTF8String();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const size_t slash = path.rfind('/');
    // Only a plain file directly in the temporary folder, removed through the folder's descriptor.
    if (slash == std::string::npos || path.compare(0, slash + 1, folder) != 0) return;
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return;
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    unlinkat(dir, name.c_str(), 0);
    close(dir);
    mTempHTMLFileName = nullptr;
}
