// The web gallery plug-in: albums as WebDAV folders of the user's gallery.
#include "Publish/Plugins/KRHGalleryService.h"

#include "Publish/KRHNetworkErrorFormater.h"
#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHDiffUpdateBackgroundSetLocalProxy.h"
#include "Publish/KRHDiffUpdateOperation.h"
#include "Publish/KRHPhotoObjectImpl.h"
#include "Publish/Plugins/KRHGalleryUtilities.h"
#include "Utils/StringUtil.h"
#include "Utils/URLExtensions.h"

#include "platform/Foundation/NSValue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

KR_DEFINE_CLASS(KRHGalleryService, NSObject)
KRH_PUBLISH_SERVICE_CLASS(KRHGalleryService)

NSClass *KRHGalleryServiceClass() { return KRHGalleryService::classObject(); }

namespace {

constexpr NSInteger kBadURL = -1000, kCannotDecode = -1016, kFileDoesNotExist = -1100;
constexpr NSStringConstant kUploadPathKey{"KRHPublishPhotoUploadPath"};
constexpr NSStringConstant kExistingSizesKey{"KRHPublishPhotoExistingSizesKey"};

Ref<NSError> urlError(NSInteger code) { return NSError::errorWithDomain(KRHURLErrorDomain.str(), code, nullptr); }

Ref<KRHGalleryUtilities> utilities() { return KRHGalleryUtilities::sharedUtilities(); }

Ref<NSURL> inFolder(const Ref<NSURL> &folder, const Ref<NSString> &escapedName) {
    return folder && escapedName ? NSURL::URLWithString(folder->absoluteString()->stringByAppendingString(escapedName))
                                 : nullptr;
}

// A local file read whole through a descriptor that follows no link: at most
// 256 MiB of a regular file; nil otherwise.
Ref<NSData> readLocalFile(const Ref<NSString> &path) {
    if (!path) return nullptr;
    int fd = ::open(path->UTF8String().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    std::vector<std::uint8_t> bytes;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= kHTTPMaxBody;
    if (ok) {
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            ok = n > 0;
            if (ok) done += size_t(n);
        }
    }
    ::close(fd);
    return ok ? NSData::dataWithVector(std::move(bytes)) : nullptr;
}

Ref<NSString> uploadName(const id &photo) {
    auto *record = KRHPhotoObject(photo);
    id name = record ? record->informationForKey(kUploadPathKey.str()) : nullptr;
    return KRHGalleryIsPlainName(name) ? kr_cast<NSString>(name) : nullptr;
}

// The photo's properties as album.xml holds them (the writer keeps its keys).
Ref<NSMutableDictionary> entryOf(const id &photo) {
    auto *record = kr_cast<KRHPhotoObjectImpl>(photo.get());
    if (!record) return nullptr;
    Ref<NSMutableDictionary> entry = record->dictionaryToSave();
    entry->setObject(record->publicationUID(), KRHPublicationUIDKeyString());
    return entry;
}


// The settings keys, as the library stores them.
constexpr NSStringConstant kPhotoSizeKey{"CumuloSettingPhotoSizeKey"};
constexpr NSStringConstant kShowCaptionsKey{"CumuloSettingShowCaptionsKey"};
constexpr NSStringConstant kAllowContributionsKey{"CumuloSettingAllowContributionsKey"};
constexpr NSStringConstant kServiceUsernameKey{"CumuloSettingServiceUsernameKey"};
constexpr NSStringConstant kProtectionUsernameKey{"CumuloSettingProtectionUsernameKey"};
constexpr NSStringConstant kProtectionPasswordKey{"CumuloSettingProtectionPasswordKey"};
// What visitors see of the album.
constexpr NSStringConstant kInfoKeys[] = {
    {"CumuloSettingShowCaptionsKey"}, {"CumuloSettingShowDownloadLinkKey"}, {"CumuloSettingAllowContributionsKey"},
    {"CumuloSettingAllowMobileKey"},  {"CumuloSettingShowEmailKey"},        {"CumuloSettingShowAlbumKey"},
    {"CumuloSettingShowSettingsKey"}};

Ref<NSNumber> numberIn(const Ref<NSDictionary> &settings, const Ref<NSString> &key) {
    return settings ? kr_cast<NSNumber>(settings->objectForKey(key)) : nullptr;
}

Ref<NSString> textIn(const Ref<NSDictionary> &settings, const Ref<NSString> &key) {
    return settings ? kr_cast<NSString>(settings->objectForKey(key)) : nullptr;
}

// Two settings hold the same value under the key (both without it alike).
bool sameValue(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b, const Ref<NSString> &key) {
    id x = a ? a->objectForKey(key) : nullptr, y = b ? b->objectForKey(key) : nullptr;
    if (!x || !y) return !x && !y;
    return x->isEqual(y);
}

}  // namespace

// ---- Class operations

Ref<NSDictionary> KRHGalleryService::propertiesForLocation(const Ref<NSString> &location, const Ref<NSString> &) {
    if (!location) return nullptr;
    std::string text = location->UTF8String();
    while (!text.empty() && text.back() == '/') text.pop_back();
    auto name = KRHGalleryUnescapedText(NSString::stringWithUTF8String(text.substr(text.rfind('/') + 1)));
    if (!KRHGalleryIsPlainName(name)) return nullptr;
    return NSDictionary::dictionaryWithObjectsAndKeys(name, "KRHPublishServerSetUIDKey"_ns);
}

id KRHGalleryService::nimboUtils() { return utilities(); }

// ---- Settings

Ref<NSDictionary> KRHGalleryService::settings() {
    return mSettingsController ? mSettingsController->settings() : nullptr;
}

void KRHGalleryService::beginSettingsInWindow(const id &window, const Ref<NSDictionary> &settings,
                                              const id &modalDelegate, SEL didEndSelector, void *contextInfo,
                                              bool embedded, bool) {
    // One sheet at a time: one still open is cancelled.
    if (mSettingsController) mSettingsController->endSettings(0);
    Ref<NSString> login;
    if (KRHNimboUtilsProtocol *gallery = KRHNimboUtils(nimboUtils())) gallery->getNimboLogin(&login, nullptr);
    mSettingsController = makeRef<KRHGallerySettings>();
    mSettingsController->begin(window, settings, modalDelegate, didEndSelector, contextInfo, embedded, login);
}

// ---- Session

Ref<NSString> KRHGalleryService::account() {
    Ref<NSString> name = username();
    if (!name || !name->length()) name = mServiceUsername;
    if (!name || !name->length()) name = utilities()->account();
    return KRHGalleryIsPlainName(name) ? name : nullptr;
}

bool KRHGalleryService::initSession() {
    mDAV.reset();
    setError(nullptr);
    Ref<NSString> name = account(), secret = password();
    if (!secret || !secret->length()) {
        Ref<NSString> configured;
        utilities()->getNimboLogin(&configured, &secret);
        if (!configured || !name || !configured->isEqualToString(name)) secret = nullptr;
    }
    Ref<NSURL> gallery = utilities()->galleryURL();
    if (!gallery || !name) return fail(urlError(kBadURL));
    mDAV.setGallery(gallery);
    mDAV.setAccount(name, secret);
    mDAV.setUserAgent(mManager ? mManager->defaultUserAgent() : nullptr);
    return true;
}

// An account without albums has no folder yet: its 404 still took the password.
bool KRHGalleryService::validateCredentials() {
    if (!initSession()) return false;
    Ref<NSError> failed;
    if (!mDAV.list(utilities()->accountFolderURL(account()), &failed) && failed->code() != kFileDoesNotExist)
        return fail(failed);
    mDisplayName = account();
    return true;
}

void KRHGalleryService::setUsernameSetPassword(const Ref<NSString> &username, const Ref<NSString> &password) {
    std::lock_guard<std::mutex> g(mMutex);
    mUsername = username;
    mPassword = password;
}

Ref<NSString> KRHGalleryService::username() {
    std::lock_guard<std::mutex> g(mMutex);
    return mUsername;
}

Ref<NSString> KRHGalleryService::password() {
    std::lock_guard<std::mutex> g(mMutex);
    return mPassword;
}

Ref<NSString> KRHGalleryService::defaultUsername() {
    return mDefaultUsername ? mDefaultUsername : utilities()->account();
}

Ref<NSError> KRHGalleryService::error() {
    std::lock_guard<std::mutex> g(mMutex);
    return mError;
}

void KRHGalleryService::setError(const Ref<NSError> &error) {
    std::lock_guard<std::mutex> g(mMutex);
    mError = error;
}

bool KRHGalleryService::fail(const Ref<NSError> &error) {
    setError(error);
    return false;
}

Ref<NSURL> KRHGalleryService::baseURL() { return mBaseURL ? mBaseURL : utilities()->galleryURL(); }

Ref<NSString> KRHGalleryService::directoryName() {
    return KRHGalleryIsPlainName(mDirectoryName) ? mDirectoryName : nullptr;
}

Ref<NSURL> KRHGalleryService::albumFolderURL() { return utilities()->albumFolderURL(directoryName(), account()); }

Ref<KRHArchivedPhotoDB> KRHGalleryService::localAlbum() {
    auto *operation = dynamic_cast<KRHDiffUpdateOperation *>(mParentOperation);
    auto proxy = operation ? kr_cast<KRHDiffUpdateBackgroundSetLocalProxy>(operation->localProxy()) : nullptr;
    return proxy ? proxy->localAlbum() : nullptr;
}

// ---- Paths of a photo's files

Ref<NSURL> KRHGalleryService::photoFolderURL(const id &photo) {
    Ref<NSString> name = uploadName(photo);
    return name ? inFolder(albumFolderURL(), KRHGalleryEscapedName(name)->stringByAppendingString("/"_ns)) : nullptr;
}

Ref<NSURL> KRHGalleryService::photoFileURL(const id &photo, NSUInteger size) {
    Ref<NSString> file = KRHGalleryFileNameForSize(size);
    return file ? inFolder(photoFolderURL(photo), file) : nullptr;
}

Ref<NSString> KRHGalleryService::filePath(const id &photo, NSUInteger size) {
    Ref<NSURL> url = photoFileURL(photo, size);
    return url ? url->path() : nullptr;
}

Ref<NSString> KRHGalleryService::rootPathForPhoto(const id &photo) {
    Ref<NSURL> url = photoFolderURL(photo);
    return url ? url->path() : nullptr;
}

Ref<NSString> KRHGalleryService::rootNameForPhoto(const id &photo) {
    auto *record = KRHPhotoObject(photo);
    if (!record) return nullptr;
    auto original = kr_cast<NSString>(record->informationForKey("KRHPublishPhotoOriginalFilename"_ns));
    if (original && original->length()) {
        Ref<NSString> stem = original->lastPathComponent()->stringByDeletingPathExtension();
        if (stem->length()) return stem;
    }
    auto title = kr_cast<NSString>(record->informationForKey("KRHPublishPhotoTitleKey"_ns));
    return title && title->length() ? title : record->UID();
}

// ---- The album's entries

NSUInteger KRHGalleryService::entryIndex(const Ref<NSString> &publicationUID) {
    for (NSUInteger i = 0; i < mEntries.size(); ++i)
        if (auto uid = kr_cast<NSString>(mEntries[i]->objectForKey(KRHPublicationUIDKeyString()));
            uid && publicationUID && uid->isEqualToString(publicationUID))
            return i;
    return NSNotFound;
}

void KRHGalleryService::storeEntry(const id &photo) {
    Ref<NSMutableDictionary> entry = entryOf(photo);
    if (!entry) return;
    std::lock_guard<std::mutex> g(mMutex);
    NSUInteger at = entryIndex(kr_cast<NSString>(entry->objectForKey(KRHPublicationUIDKeyString())));
    if (at == NSNotFound) mEntries.push_back(entry);
    else mEntries[at] = entry;
    mDirty = true;
}

void KRHGalleryService::markDirty() {
    std::lock_guard<std::mutex> g(mMutex);
    mDirty = true;
}

// The service's photos in the local album's order; those it does not hold follow in their own order.
Ref<NSArray> KRHGalleryService::entriesInAlbumOrder() {
    Ref<KRHArchivedPhotoDB> local = localAlbum();
    std::lock_guard<std::mutex> g(mMutex);
    auto out = NSMutableArray::array();
    std::vector<bool> taken(mEntries.size(), false);
    const Ref<NSArray> photos = local ? local->allPhotos() : NSArray::array();
    for (const id &photo : *photos) {
        auto *record = KRHPhotoObject(photo);
        NSUInteger at = record ? entryIndex(record->publicationUID()) : NSNotFound;
        if (at == NSNotFound || taken[at]) continue;
        taken[at] = true;
        out->addObject(mEntries[at]);
    }
    for (NSUInteger i = 0; i < mEntries.size(); ++i)
        if (!taken[i]) out->addObject(mEntries[i]);
    return out;
}

Ref<NSError> KRHGalleryService::writeAlbumFiles() {
    Ref<NSURL> folder = albumFolderURL();
    if (!folder) return urlError(kBadURL);
    Ref<NSArray> entries = entriesInAlbumOrder();
    Ref<NSDictionary> properties;
    {
        std::lock_guard<std::mutex> g(mMutex);
        properties = mAlbumProperties->copy();
        mDirty = false;
    }
    Ref<NSData> album = KRHGalleryAlbumXML(properties, entries);
    Ref<NSData> feed = KRHGalleryFeedXML(properties, entries, folder->absoluteString(),
                                         mManager ? mManager->defaultUserAgent() : nullptr);
    Ref<NSError> failed = album ? mDAV.put(inFolder(folder, "album.xml"_ns), album, "application/xml"_ns)
                                : urlError(kCannotDecode);
    if (!failed) failed = mDAV.put(inFolder(folder, "feed.xml"_ns), feed, "application/rss+xml"_ns);
    if (failed) markDirty();
    return failed;
}

// ---- The distant album

bool KRHGalleryService::readDistantAlbumIntoDB(const Ref<KRHArchivedPhotoDB> &album, const id &) {
    Ref<NSURL> url = inFolder(albumFolderURL(), "album.xml"_ns);
    if (!url) return fail(urlError(kFileDoesNotExist));
    Ref<NSError> failed;
    Ref<NSData> data = mDAV.get(url, KRHGalleryAlbumFileMaximumLength, &failed);
    KRHGalleryAlbumFile file;
    if (!failed && !KRHReadGalleryAlbumXML(data, file)) failed = urlError(kCannotDecode);
    if (!failed && !album->loadPhotos(file.photoElements, this, url->absoluteString())) failed = urlError(kCannotDecode);
    if (failed) return fail(failed);
    album->informationDictionary()->addEntriesFromDictionary(file.properties);
    std::vector<Ref<NSMutableDictionary>> entries;
    const Ref<NSArray> photos = album->allPhotos();
    for (const id &photo : *photos)
        if (auto entry = entryOf(photo)) entries.push_back(entry);
    std::lock_guard<std::mutex> g(mMutex);
    mAlbumProperties = file.properties->mutableCopy();
    mEntries = std::move(entries);
    mDirty = false;
    return true;
}

void KRHGalleryService::createDistantAlbumWithUUID(const Ref<NSString> &uuid) {
    if (!directoryName() && KRHGalleryIsPlainName(uuid)) mDirectoryName = uuid;
    Ref<NSURL> folder = albumFolderURL();
    Ref<NSError> failed = folder ? mDAV.makeCollection(utilities()->accountFolderURL(account())) : urlError(kBadURL);
    if (!failed) failed = mDAV.makeCollection(folder);
    if (failed) {
        fail(failed);
        return;
    }
    setError(nullptr);
    if (Ref<KRHArchivedPhotoDB> local = localAlbum()) local->setPublishServerSetUID(mDirectoryName);
    std::lock_guard<std::mutex> g(mMutex);
    mEntries.clear();
    mDirty = true;
}

bool KRHGalleryService::deleteDistantAlbum(const Ref<KRHArchivedPhotoDB> &) {
    if (!initSession()) return false;
    Ref<NSURL> folder = albumFolderURL();
    Ref<NSError> failed = folder ? mDAV.remove(folder) : urlError(kBadURL);
    return failed ? fail(failed) : true;
}

void KRHGalleryService::updateDistantAlbumProperties() {
    Ref<KRHArchivedPhotoDB> local = localAlbum();
    if (!local) return;
    Ref<NSDictionary> exported = local->photoDBExportedProperties()->copy();
    std::lock_guard<std::mutex> g(mMutex);
    mAlbumProperties->addEntriesFromDictionary(exported);
    mDirty = true;
}

void KRHGalleryService::updateLocalAlbumProperties() {
    Ref<KRHArchivedPhotoDB> local = localAlbum();
    if (!local) return;
    Ref<NSDictionary> distant;
    {
        std::lock_guard<std::mutex> g(mMutex);
        distant = mAlbumProperties->copy();
    }
    local->photoDBExportedProperties()->addEntriesFromDictionary(distant);
}

bool KRHGalleryService::hasPendingOperations(bool final) {
    std::lock_guard<std::mutex> g(mMutex);
    return final && mDirty;
}

Ref<NSError> KRHGalleryService::processPendingOperations(bool) {
    Ref<NSError> failed = writeAlbumFiles();
    if (failed) setError(failed);
    return failed;
}

void KRHGalleryService::concludeOperation() {
    auto *operation = dynamic_cast<KRHDiffUpdateOperation *>(mParentOperation);
    if (!hasPendingOperations(true) || (operation && (operation->error() || operation->shouldAbortNow()))) return;
    if (Ref<NSError> failed = processPendingOperations(true); failed && operation) operation->setError(failed);
}

void KRHGalleryService::cleanupOperation() {
    std::lock_guard<std::mutex> g(mMutex);
    mDirty = false;
}

// ---- Listings

Ref<NSDictionary> KRHGalleryService::albumListEntry(const Ref<NSString> &name) {
    Ref<NSURL> url = inFolder(utilities()->albumFolderURL(name, account()), "album.xml"_ns);
    Ref<NSError> failed;
    Ref<NSData> data = url ? mDAV.get(url, KRHGalleryAlbumFileMaximumLength, &failed) : nullptr;
    KRHGalleryAlbumFile file;
    if (!data || !KRHReadGalleryAlbumXML(data, file)) return nullptr;  // a folder that holds no album
    auto entry = NSMutableDictionary::dictionary();
    entry->setObject(name, "KRHPublishSetLocationKey"_ns);
    entry->setObject(account(), "KRHPublishSetOwnerKey"_ns);
    for (const char *key : {"KRHPublishSetUIDKey", "KRHPublishSetNameKey"})
        if (id value = file.properties->objectForKey(NSString::stringWithUTF8String(key)))
            entry->setObject(value, NSString::stringWithUTF8String(key));
    return entry;
}

void KRHGalleryService::listPublishedAlbumsToTarget(const id &target, SEL selector, const id &context) {
    Ref<NSError> failed;
    Ref<NSArray> names = initSession() ? mDAV.list(utilities()->accountFolderURL(account()), &failed) : nullptr;
    if (!names && !failed) failed = error();
    auto albums = NSMutableArray::array();
    if (names)
        for (const id &name : *names)
            if (auto entry = albumListEntry(kr_cast<NSString>(name))) albums->addObject(entry);
    KRHListingCompletion::send(target, selector, self(), failed ? nullptr : Ref<NSArray>(albums), failed, context);
}

void KRHGalleryService::listContentsOfPublishedAlbum(const Ref<NSString> &location, const id &target, SEL selector,
                                                     const id &context) {
    Ref<NSDictionary> place = propertiesForLocation(location, nullptr);
    mDirectoryName = place ? kr_cast<NSString>(place->objectForKey("KRHPublishServerSetUIDKey"_ns)) : nullptr;
    Ref<NSError> failed = initSession() ? nullptr : error();
    auto album = makeRef<KRHArchivedPhotoDB>();
    if (!failed && !readDistantAlbumIntoDB(album, nullptr)) failed = error();
    auto items = NSMutableArray::array();
    const Ref<NSArray> photos = failed ? NSArray::array() : album->allPhotos();
    for (const id &photo : *photos)
        items->addObject(NSDictionary::dictionaryWithObjectsAndKeys(location, "KRHPublishSetLocationKey"_ns,
                                                                    KRHPhotoObject(photo)->publicationUID(),
                                                                    KRHPublicationUIDKeyString()));
    KRHListingCompletion::send(target, selector, self(), failed ? nullptr : Ref<NSArray>(items), failed, context);
}

// ---- Photos

// A photo of a new album comes without an upload name: it gets its root
// name, cleaned for the server, counted up while the album holds it.
void KRHGalleryService::nameNewPhoto(const id &photo) {
    auto *record = KRHPhotoObject(photo);
    if (!record || uploadName(photo)) return;
    Ref<NSString> name = krh_stringByCleaningForServer(rootNameForPhoto(photo));
    if (!KRHGalleryIsPlainName(name)) name = record->publicationUID();
    std::lock_guard<std::mutex> g(mMutex);
    auto taken = [&](const Ref<NSString> &n) {
        for (const auto &entry : mEntries)
            if (auto other = kr_cast<NSString>(entry->objectForKey(kUploadPathKey.str()));
                other && other->caseInsensitiveCompare(n) == NSOrderedSame)
                return true;
        return false;
    };
    for (bool first = true; name && taken(name); first = false)
        name = StringUtil::incrementTrailingCount(name, "_"_ns, first);
    record->setInformation(name, kUploadPathKey.str());
}

void KRHGalleryService::createDistantPhotoFromLocalPhoto(const id &photo) {
    nameNewPhoto(photo);
    Ref<NSURL> folder = photoFolderURL(photo);
    Ref<NSError> failed = folder ? mDAV.makeCollection(folder) : urlError(kBadURL);
    if (failed) {
        fail(failed);
        return;
    }
    storeEntry(photo);
}

bool KRHGalleryService::deleteDistantPhoto(const id &photo, NSUInteger size) {
    Ref<NSURL> url = size == 0 ? photoFolderURL(photo) : photoFileURL(photo, size);
    Ref<NSError> failed = url ? mDAV.remove(url) : urlError(kBadURL);
    if (failed) return fail(failed);
    if (size == 0) {
        auto *record = KRHPhotoObject(photo);
        std::lock_guard<std::mutex> g(mMutex);
        NSUInteger at = entryIndex(record->publicationUID());
        if (at != NSNotFound) mEntries.erase(mEntries.begin() + long(at));
        mDirty = true;
    }
    return true;
}

void KRHGalleryService::updateDistantPropertiesFromLocalPhoto(const id &photo) { storeEntry(photo); }

id KRHGalleryService::prepareDistantImageFromLocalPhoto(const id &photo, NSUInteger size) {
    auto *record = kr_cast<KRHPhotoObjectImpl>(photo.get());
    if (!record) return nullptr;
    Ref<NSString> path = size == KRHPhotoSizePreview    ? record->thumbnailFilePath()
                         : size == KRHPhotoSizeOriginal ? record->originalFilePath()
                                                        : nullptr;
    if (!path || !path->length()) path = record->imageFilePath();
    Ref<NSData> data = readLocalFile(path);
    if (!data) setError(urlError(kFileDoesNotExist));
    return data;
}

bool KRHGalleryService::updateDistantImageFromLocalPhoto(const id &photo, NSUInteger size, const id &contextInfo) {
    Ref<NSData> data = kr_cast<NSData>(contextInfo);
    if (!data) data = kr_cast<NSData>(prepareDistantImageFromLocalPhoto(photo, size));
    if (!data) return fail(urlError(kFileDoesNotExist));
    Ref<NSURL> url = photoFileURL(photo, size);
    Ref<NSError> failed = url ? mDAV.put(url, data, size == KRHPhotoSizeOriginal ? "application/octet-stream"_ns
                                                                                 : "image/jpeg"_ns)
                              : urlError(kBadURL);
    return failed ? fail(failed) : true;
}

void KRHGalleryService::updateExistingSizes(NSUInteger sizes, const id &photo) {
    auto *record = KRHPhotoObject(photo);
    if (!record) return;
    std::lock_guard<std::mutex> g(mMutex);
    NSUInteger at = entryIndex(record->publicationUID());
    if (at == NSNotFound) return;
    mEntries[at]->setObject(NSNumber::numberWithUnsignedLongLong(sizes), kExistingSizesKey.str());
    mDirty = true;
}

Ref<NSData> KRHGalleryService::getDistantPhoto(const id &photo, NSUInteger size) {
    Ref<NSURL> url = photoFileURL(photo, size);
    if (!url) {
        setError(urlError(kBadURL));
        return nullptr;
    }
    Ref<NSError> failed;
    Ref<NSData> data = mDAV.get(url, NSUInteger(kHTTPMaxBody), &failed);
    if (!failed && size != KRHPhotoSizeOriginal && !KRHDownloadedImageSize(data, nullptr))
        failed = urlError(kCannotDecode);
    if (failed) {
        setError(failed);
        return nullptr;
    }
    return data;
}

Ref<NSDictionary> KRHGalleryService::photoPropertiesFromXML(const Ref<NSXMLElement> &element,
                                                            const Ref<NSString> &url) {
    return KRHGalleryPhotoPropertiesFromXML(element, url);
}

// ---- The album's gallery settings

int KRHGalleryService::photoSizeSetting(const Ref<NSDictionary> &settings) {
    Ref<NSNumber> size = numberIn(settings, kPhotoSizeKey.str());
    return size ? size->intValue() : 3;
}

int KRHGalleryService::showCaptionsSetting(const Ref<NSDictionary> &settings) {
    Ref<NSNumber> shown = numberIn(settings, kShowCaptionsKey.str());
    return shown ? shown->intValue() : 0;
}

bool KRHGalleryService::allowsContributions(const Ref<NSDictionary> &settings) {
    Ref<NSNumber> allowed = numberIn(settings, kAllowContributionsKey.str());
    return allowed && allowed->boolValue();
}

Ref<NSString> KRHGalleryService::protectionUsername(const Ref<NSDictionary> &settings) {
    return textIn(settings, kProtectionUsernameKey.str());
}

void KRHGalleryService::setProtectionUsername(const Ref<NSString> &name, const Ref<NSMutableDictionary> &settings) {
    if (!settings) return;
    if (name && name->length() > 0) settings->setObject(name, kProtectionUsernameKey.str());
    else settings->removeObjectForKey(kProtectionUsernameKey.str());
}

Ref<NSString> KRHGalleryService::classServiceUsername(const Ref<NSDictionary> &settings) {
    return textIn(settings, kServiceUsernameKey.str());
}

bool KRHGalleryService::photoSizeSettingsDiffer(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b) {
    return photoSizeSetting(a) != photoSizeSetting(b);
}

bool KRHGalleryService::protectionSettingsDiffer(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b) {
    return !sameValue(a, b, kProtectionUsernameKey.str()) || !sameValue(a, b, kProtectionPasswordKey.str());
}

bool KRHGalleryService::infoSettingsDiffer(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b) {
    for (const NSStringConstant &key : kInfoKeys)
        if (!sameValue(a, b, key.str())) return true;
    return false;
}
