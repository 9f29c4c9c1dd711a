#include "Export/ExportHost.h"

#include "Export/ExportController.h"

#include "Export/ExportPrivate.h"
#include "Export/FileExportPlugin.h"
#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/OldArchiveRecords.h"
#include "model/KRAlbumList.h"
#include "model/KRRoll.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "Utils/FilePath.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "images/QTUtils.h"
#include "images/Thumbnailer.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

KR_DEFINE_CLASS(ExportPluginBox, NSBox)

namespace {

ExportDocumentHost *gDocumentHost = nullptr;
ExportMgr *gShared = nullptr;

std::map<std::string, ExportPluginFactory> &pluginClasses() {
    static std::map<std::string, ExportPluginFactory> classes{
        {"FileExporter",
         [](ExportImageProtocol *host, const Ref<NSString> &bundlePath) -> std::unique_ptr<ExportPluginProtocol> {
             return std::make_unique<FileExportPlugin>(host, bundlePath);
         }},
    };
    return classes;
}

Ref<NSString> stringForKey(const Ref<NSDictionary> &info, const char *key) {
    return kr_cast<NSString>(info->objectForKey(NSString::stringWithUTF8String(key)));
}

const Ref<NSString> kExporterExtension = "KestroExporter"_ns;

}  // namespace

float ExportQualityForCode(int32_t code) {
    static constexpr float kQualities[] = {0.25f, 0.5f, 0.75f, 1.0f};
    return code >= 0 && code < 4 ? kQualities[code] : 0.5f;
}

void ExportMgrSetDocumentHost(ExportDocumentHost *host) { gDocumentHost = host; }
ExportDocumentHost *ExportMgrInstalledDocumentHost() { return gDocumentHost; }

void ExportPluginRegisterClass(const std::string &name, ExportPluginFactory factory) {
    pluginClasses()[name] = std::move(factory);
}

ExportPluginInfo ExportPluginInfoFromData(const Ref<NSData> &data) {
    ExportPluginInfo result;
    if (!data) return result;
    Ref<NSDictionary> info = kr_cast<NSDictionary>(
        NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable));
    if (!info) return result;
    result.identifier = stringForKey(info, "CFBundleIdentifier");
    result.mainNib = stringForKey(info, "NSMainNibFile");
    result.principalClass = stringForKey(info, "NSPrincipalClass");
    return result;
}

std::vector<std::string> ExportPluginFolders() {
    const char *data = std::getenv("XDG_DATA_HOME");
    std::string user = data && data[0] == '/' ? std::string(data)
                                              : std::string(NSHomeDirectory()->UTF8String()) + "/.local/share";
    std::vector<std::string> folders{user + "/Kestro/Plugins", "/usr/local/lib/Kestro/Plugins"};
    if (Ref<NSString> builtIn = NSBundle::mainBundle()->builtInPlugInsPath()) folders.push_back(builtIn->UTF8String());
    return folders;
}

// -- Plug-in records

ExportMgrRec::ExportMgrRec(const Ref<NSString> &path) : mPath(path) {
    mInfo = ExportPluginInfoFromData(
        NSData::dataWithContentsOfFile(path->stringByAppendingPathComponent("Contents/Info.plist"_ns)));
}

ExportMgrRec::~ExportMgrRec() = default;

bool ExportMgrRec::operator==(const ExportMgrRec &other) const { return mPath->isEqualToString(other.mPath); }

Ref<NSString> ExportMgrRec::description() const {
    return NSString::stringWithFormat(StringUtil::localizedString("%@: %@"_ns), mPath->lastPathComponent(), mPath);
}

// A bundle with code of its own (a shared object in its Contents/Linux)
// registers its classes as that code loads; a bundle whose code is missing or
// refused has no class.
std::unique_ptr<ExportPluginProtocol> ExportMgrRec::initWithExportImageObj(ExportImageProtocol *host) const {
    if (!mInfo.principalClass) return nullptr;
    Ref<NSBundle> bundle = NSBundle::bundleWithPath(mPath);
    if (!bundle || !bundle->load()) return nullptr;
    auto found = pluginClasses().find(mInfo.principalClass->UTF8String());
    return found == pluginClasses().end() ? nullptr : found->second(host, mPath);
}

// A trial instance is made and released at once. One that has the two
// methods of the older plug-in interface is refused.
bool ExportMgrRec::isValidExportPlugin() {
    std::unique_ptr<ExportPluginProtocol> trial = initWithExportImageObj(ExportMgr::exportMgr());
    return trial && !dynamic_cast<ExportAspectRatioMethods *>(trial.get());
}

bool ExportMgrRec::loadPlugin() {
    std::unique_ptr<ExportPluginProtocol> plugin = initWithExportImageObj(ExportMgr::exportMgr());
    if (!plugin) return false;
    if (!mInfo.mainNib || mInfo.mainNib->length() == 0) {
        NSLog("ExportMgrRec:loadPlugin:No Main Nib file for %@ (Export/ExportMgrRec line 102)"_ns, description());
        return false;
    }
    mPlugin = std::move(plugin);
    return true;
}

ExportPluginProtocol *ExportMgrRec::exportPlugin() {
    if (!mPlugin) loadPlugin();
    return mPlugin.get();
}

NSView *ExportMgrRec::view() {
    ExportPluginProtocol *plugin = exportPlugin();
    if (!plugin) return nullptr;
    rememberViewSize();
    return plugin->settingsView();
}

void ExportMgrRec::rememberViewSize() {
    NSView *view = mPlugin ? mPlugin->settingsView() : nullptr;
    if (view) mViewSize = view->frame().size;
}

// -- The host

ExportMgr *ExportMgr::exportMgr() {
    if (!gShared) gShared = new ExportMgr();  // kept for the life of the process
    return gShared;
}

ExportMgr *ExportMgr::exportMgrNoAlloc() { return gShared; }

ExportMgr::ExportMgr() : mThumbnailer(makeRef<Thumbnailer>()) {}
ExportMgr::~ExportMgr() { releasePlugins(); }

void ExportMgr::setDocument(NSDocument *document) {
    mDocument = document;
    mDB = document && gDocumentHost ? gDocumentHost->db(document) : nullptr;
}

void ExportMgr::updateDocumentSelection() {
    ++mSessionID;
    std::unique_ptr<KRSelectionList> selection =
        mDocument && gDocumentHost ? gDocumentHost->selection(mDocument) : nullptr;
    mSelection.reset(selection ? selection->newFilteredPhotoList(1, true, false, false, false) : nullptr);
    mMovieSelection.reset(selection ? selection->newFilteredPhotoList(1, true, true, false, false) : nullptr);
    mSelectedAlbums = mDocument && gDocumentHost ? gDocumentHost->selectedAlbums(mDocument) : nullptr;
    mSelectedAlbumsArray = mSelectedAlbums ? Ref<NSArray>(mSelectedAlbums->albumArray()) : nullptr;
    followDateFormat();
}

// The date-and-time format follows the system's short date format: that
// format, a blank and the time format, a two-digit year read as four.
void ExportMgr::followDateFormat() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    Ref<NSString> date = defaults->stringForKey("NSShortDateFormatString"_ns);
    if (!date || (mOriginalDateFormatString && date->isEqualToString(mOriginalDateFormatString))) return;
    mOriginalDateFormatString = NSString::stringWithString(date);
    Ref<NSString> time = defaults->stringForKey("NSTimeFormatString"_ns);
    Ref<NSString> format = NSString::stringWithFormat("%@ %@"_ns, date, time ? time : ""_ns);
    mDateTimeFormat = format->stringByReplacingOccurrencesOfString("%y"_ns, "%Y"_ns);
}

void ExportMgr::scanForExporters() {
    releasePlugins();
    std::set<std::string> identifiers;
    Ref<NSFileManager> files = NSFileManager::defaultManager();
    for (const std::string &folder : ExportPluginFolders()) {
        Ref<NSString> folderPath = NSString::stringWithUTF8String(folder.c_str());
        Ref<NSArray> entries = files->contentsOfDirectoryAtPath(folderPath);
        for (NSUInteger i = 0; entries && i < entries->count(); ++i) {
            Ref<NSString> entry = kr_cast<NSString>(entries->objectAtIndex(i));
            if (!entry || !entry->pathExtension()->isEqualToString(kExporterExtension)) continue;
            auto rec = std::make_unique<ExportMgrRec>(folderPath->stringByAppendingPathComponent(entry));
            const Ref<NSString> &identifier = rec->bundleInfo().identifier;
            if (!identifier || identifiers.count(identifier->UTF8String())) continue;
            if (!rec->isValidExportPlugin()) {
                NSLog("Not a valid plugin: %@"_ns, rec->path());
                continue;
            }
            identifiers.insert(identifier->UTF8String());
            mExporters.push_back(std::move(rec));
        }
    }
}

ExportMgrRec *ExportMgr::recAtIndex(size_t index) const {
    return index < mExporters.size() ? mExporters[index].get() : nullptr;
}

// A running export is cancelled and waited for first: its plug-in goes with
// its record.
void ExportMgr::releasePlugins() {
    if (mExportController) mExportController->forgetPlugins();
    for (const auto &rec : mExporters) rec->unloadPlugin();
    mExporters.clear();
}

const KRPhotoList *ExportMgr::currentList() const {
    return mCurrentPluginHandlesMovies ? mMovieSelection.get() : mSelection.get();
}

uint32_t ExportMgr::imageCount() const {
    const KRPhotoList *list = currentList();
    return list ? uint32_t(list->count()) : 0;
}

KRPhotoInfo *ExportMgr::photoAtIndex(uint32_t index) const {
    const KRPhotoList *list = currentList();
    return list && index < uint32_t(list->count()) ? list->photoAtIndex(int32_t(index)) : nullptr;
}

namespace {

// One answer about the export photo at the index, read inside a read
// transaction of the library; `bad` past the end of the export list.
template <class T, class Read>
T readPhoto(const ExportMgr &host, uint32_t index, T bad, Read read) {
    ExportReadTransaction transaction(host.db());
    KRPhotoInfo *photo = host.photoAtIndex(index);
    return photo ? T(read(photo)) : bad;
}

}  // namespace

Ref<NSString> ExportMgr::imageTitleAtIndex(uint32_t index) const {
    return readPhoto<Ref<NSString>>(*this, index, nullptr, [](KRPhotoInfo *p) { return p->caption(true); });
}

Ref<NSString> ExportMgr::imageFileNameAtIndex(uint32_t index) const {
    return readPhoto<Ref<NSString>>(*this, index, nullptr, [](KRPhotoInfo *p) {
        Ref<NSString> path = p->imagePath(kKRPathResolveWithUI);
        return path ? path->lastPathComponent() : p->originalFilename();
    });
}

uint64_t ExportMgr::imageFileSizeAtIndex(uint32_t index) const {
    return readPhoto<uint64_t>(*this, index, 0, [](KRPhotoInfo *p) { return p->imageFileSize(kKRImageCurrent, false); });
}

CGSize ExportMgr::imageSizeAtIndex(uint32_t index) const {
    return readPhoto<CGSize>(*this, index, CGSizeZero, [](KRPhotoInfo *p) { return p->imageSize(kKRImageCurrent, false); });
}

uint32_t ExportMgr::imageFormatAtIndex(uint32_t index) const {
    return readPhoto<uint32_t>(*this, index, kKRFormatUnknown, [](KRPhotoInfo *p) {
        return p->isMovie() ? p->imageFormat(true) : p->currentImageFormat();
    });
}

uint32_t ExportMgr::originalImageFormatAtIndex(uint32_t index) const {
    return readPhoto<uint32_t>(*this, index, kKRFormatUnknown, [](KRPhotoInfo *p) { return p->imageFormat(true); });
}

bool ExportMgr::originalIsRawAtIndex(uint32_t index) const {
    return readPhoto<bool>(*this, index, false, [](KRPhotoInfo *p) {
        return QTUtils::isRawImageFormat(p->imageFormat(true), p->originalPath(true, kKRPathResolveWithUI));
    });
}

Ref<NSString> ExportMgr::sourcePathAtIndex(uint32_t index) const {
    return readPhoto<Ref<NSString>>(*this, index, nullptr, [](KRPhotoInfo *p) {
        return p->hasOriginalImage() ? p->originalImagePath(kKRPathResolveWithUI, false)
                                     : p->originalPath(true, kKRPathResolveWithUI);
    });
}

Ref<NSString> ExportMgr::thumbnailPathAtIndex(uint32_t index) const {
    return readPhoto<Ref<NSString>>(*this, index, nullptr,
                                    [](KRPhotoInfo *p) { return p->thumbnailPath(kKRPathResolveWithUI, true); });
}

Ref<NSCalendarDate> ExportMgr::imageDateAtIndex(uint32_t index) const {
    return readPhoto<Ref<NSCalendarDate>>(*this, index, nullptr, [](KRPhotoInfo *p) {
        return PhotoDateToCalendarDate(p->photoDate(), PhotoDateTimeZone());
    });
}

Ref<NSString> ExportMgr::getExtensionForImageFormat(uint32_t format) const {
    return QTUtils::getExtensionForImageFormat(format);
}

uint32_t ExportMgr::getImageFormatForExtension(const Ref<NSString> &extension) const {
    return QTUtils::getImageFormatForExtension(extension);
}

bool ExportMgr::originalIsMovieAtIndex(uint32_t index) const {
    return readPhoto<bool>(*this, index, false, [](KRPhotoInfo *p) { return p->isMovie(); });
}

Ref<NSString> ExportMgr::imageCommentsAtIndex(uint32_t index) const {
    return readPhoto<Ref<NSString>>(*this, index, ""_ns, [](KRPhotoInfo *p) { return p->comments(true); });
}

float ExportMgr::imageRotationAtIndex(uint32_t index) const {
    return readPhoto<float>(*this, index, 0, [](KRPhotoInfo *p) { return p->imageRotation(kKRImageCurrent); });
}

Ref<NSString> ExportMgr::imagePathAtIndex(uint32_t index) const {
    return readPhoto<Ref<NSString>>(*this, index, nullptr, [](KRPhotoInfo *p) { return p->imagePath(kKRPathResolveWithUI); });
}

bool ExportMgr::imageIsEditedAtIndex(uint32_t index) const {
    return readPhoto<bool>(*this, index, false, [](KRPhotoInfo *p) { return p->isEdited(); });
}

bool ExportMgr::imageIsPortraitAtIndex(uint32_t index) const {
    return readPhoto<bool>(*this, index, false, [](KRPhotoInfo *p) {
        CGSize size = p->imageSize(kKRImageCurrent, false);
        return size.height > size.width;
    });
}

float ExportMgr::imageAspectRatioAtIndex(uint32_t index) const {
    return readPhoto<float>(*this, index, 1.0f, [](KRPhotoInfo *p) { return p->aspectRatio(kKRImageCurrent, false); });
}

int32_t ExportMgr::imageRatingAtIndex(uint32_t index) const {
    return readPhoto<int32_t>(*this, index, 0, [](KRPhotoInfo *p) { return int32_t(p->rating()); });
}

Ref<NSArray> ExportMgr::imageKeywordsAtIndex(uint32_t index) const {
    return readPhoto<Ref<NSArray>>(*this, index, nullptr, [](KRPhotoInfo *p) { return p->keywordStrings(); });
}

// -- The selected albums

Album *ExportMgr::albumAtIndex(uint32_t index) const {
    if (!mSelectedAlbumsArray || index >= mSelectedAlbumsArray->count()) return nullptr;
    return kr_cast<Album>(mSelectedAlbumsArray->objectAtIndex(index)).get();
}

uint32_t ExportMgr::imageCountAtAlbumIndex(uint32_t index) const {
    ExportReadTransaction transaction(mDB);
    Album *album = albumAtIndex(index);
    if (!album) return 0;
    return uint32_t(mCurrentPluginHandlesMovies ? album->visibleCount() : album->visibleStillPhotoCount());
}

// The one event an event album shows: the detail album's single event, or
// the event of every export photo for the Events album; null otherwise.
KRRoll *ExportMgr::eventOfAlbum(Album *album) const {
    KRLibraryStore *db = album->db() ? album->db() : mDB;
    if (!db) return nullptr;
    uint32_t eventKey = 0;
    if (album->key() == kEventDetailAlbumKey) {
        auto *filter = dynamic_cast<FilterAlbum *>(album);
        AlbumMgr *manager = filter ? filter->albumMgr() : nullptr;
        Ref<DBKeyMgr> keys = manager ? manager->eventKeysInDetailAlbum(album) : nullptr;
        if (!keys || keys->count() != 1) return nullptr;
        eventKey = keys->keyAtIndex(0);
    } else if (album->key() == kEventsAlbumKey) {
        for (uint32_t i = imageCount(); i-- > 0;) {
            const uint32_t key = photoAtIndex(i)->eventKey();
            if (eventKey == 0) eventKey = key;
            else if (key != eventKey) return nullptr;
        }
    }
    return eventKey ? db->rollForKey(eventKey) : nullptr;
}

Ref<NSString> ExportMgr::albumNameAtIndex(uint32_t index) const {
    ExportReadTransaction transaction(mDB);
    Album *album = albumAtIndex(index);
    if (!album) return nullptr;
    KRRoll *event = eventOfAlbum(album);
    if (!event) return album->name();
    if (event->hasDefaultName())
        return NSBundle::mainBundle()->localizedStringForKey("UntitledEvent"_ns, nullptr, nullptr);
    return event->displayName(true, true);
}

Ref<NSString> ExportMgr::albumMusicPathAtIndex(uint32_t index) const {
    ExportReadTransaction transaction(mDB);
    Album *album = albumAtIndex(index);
    return album ? album->slideshowSongPath() : nullptr;
}

Ref<NSString> ExportMgr::albumCommentsAtIndex(uint32_t index) const {
    ExportReadTransaction transaction(mDB);
    Album *album = albumAtIndex(index);
    if (!album) return nullptr;
    Ref<NSString> comments = album->comments();
    return comments ? comments : ""_ns;
}

uint32_t ExportMgr::positionOfImageAtIndex(uint32_t image, uint32_t albumIndex) const {
    ExportReadTransaction transaction(mDB);
    KRPhotoInfo *photo = photoAtIndex(image);
    Album *album = albumAtIndex(albumIndex);
    if (!photo || !album) return kExportNoPosition;
    const std::vector<Key> keys = mCurrentPluginHandlesMovies ? album->visiblePhotoKeys() : album->visibleStillPhotos();
    auto found = std::find(keys.begin(), keys.end(), photo->key());
    return found == keys.end() ? kExportNoPosition : uint32_t(found - keys.begin());
}

Ref<NSArray> ExportMgr::albumsOfImageAtIndex(uint32_t image) const {
    ExportReadTransaction transaction(mDB);
    KRPhotoInfo *photo = photoAtIndex(image);
    if (!photo) return nullptr;
    auto indexes = NSMutableArray::array();
    for (uint32_t i = 0, count = albumCount(); i < count; ++i)
        if (Album *album = albumAtIndex(i); album && album->containsPhoto(photo))
            indexes->addObject(NSNumber::numberWithUnsignedInt(i));
    return indexes;
}

void ExportMgr::commitImageRotation() {
    for (uint32_t i = 0, count = imageCount(); i < count; ++i)
        if (KRPhotoInfo *photo = photoAtIndex(i)) photo->commitRotation(false);
}

// The prepare-image hook stores nothing, so the transaction writes nothing.
void ExportMgr::markFilesExported() {
    if (!mDB) return;
    mDB->beginWriteTransaction();
    for (uint32_t i = 0, count = imageCount(); i < count; ++i)
        if (KRPhotoInfo *photo = photoAtIndex(i)) photo->prepareImage(14, 0);
    mDB->endTransaction();
}

uint32_t ExportMgr::albumCount() const {
    return mSelectedAlbumsArray ? uint32_t(mSelectedAlbumsArray->count()) : 0;
}

bool ExportMgr::exportImageAtIndex(uint32_t index, const Ref<NSString> &dest, const ExportImageSettings &options) {
    KRPhotoInfo *photo = nullptr;
    {
        ExportReadTransaction transaction(mDB);
        photo = photoAtIndex(index);
    }
    if (!photo) return false;
    mLastExportSize = exportImage(photo, dest, options.format, ExportQualityForCode(options.quality),
                                  options.rotation, options.width, options.height, options.metadata);
    return mLastExportSize.width != 0 || mLastExportSize.height != 0;
}

// -- File helpers

Ref<NSString> ExportMgr::temporaryDirectory() { return FilePath::temporaryDirectory(); }
bool ExportMgr::doesFileExist(const Ref<NSString> &path) { return FilePath::doesFileExist(path); }
bool ExportMgr::doesDirectoryExist(const Ref<NSString> &path) { return FilePath::doesDirectoryExist(path); }
bool ExportMgr::createDir(const Ref<NSString> &path) { return FilePath::createDir(path); }
Ref<NSString> ExportMgr::uniqueSubPath(const Ref<NSString> &root, const Ref<NSString> &child) {
    return FilePath::uniqueSubPath(root, child);
}
Ref<NSString> ExportMgr::makeUniquePath(const Ref<NSString> &path) { return FilePath::makeUniquePath(path); }
Ref<NSString> ExportMgr::makeUniqueFilePath(const Ref<NSString> &folder, const Ref<NSString> &extension) {
    return FilePath::makeUniqueFilePath(folder, extension);
}
Ref<NSString> ExportMgr::makeUniqueFileNameWithTime(const Ref<NSString> &name) {
    return FilePath::makeUniqueFileNameWithTime(name);
}
uint32_t ExportMgr::countFiles(const Ref<NSString> &path, bool descend) { return FilePath::countFiles(path, descend); }
uint32_t ExportMgr::countFilesFromArray(const Ref<NSArray> &paths, bool descend) {
    return FilePath::countFilesFromArray(paths, descend);
}
uint64_t ExportMgr::sizeAtPath(const Ref<NSString> &path, uint32_t *count, bool physical) {
    return FilePath::sizeAtPathCount(path, count, physical);
}
bool ExportMgr::isAliasFileAtPath(const Ref<NSString> &path) { return FilePath::isAliasFileAtPath(path); }
Ref<NSString> ExportMgr::pathContentOfAliasAtPath(const Ref<NSString> &path) {
    return FilePath::pathContentOfAliasAtPath(path);
}
Ref<NSString> ExportMgr::stringByResolvingAliasesInPath(const Ref<NSString> &path) {
    return FilePath::stringByResolvingAliasesInPath(path);
}
bool ExportMgr::ensurePermissions(unsigned long mode, const Ref<NSString> &forPath) {
    return FilePath::ensurePermissions(mode, forPath);
}
Ref<NSString> ExportMgr::validFilename(const Ref<NSString> &name) { return FilePath::validFilename(name); }
bool ExportMgr::makeFSSpec(const Ref<NSString> &path, FSSpec *spec) { return FilePath::makeFSSpec(path, spec); }
Ref<NSString> ExportMgr::pathForFSSpec(const FSSpec &spec) { return FilePath::pathForFSSpec(spec); }
bool ExportMgr::getFSRef(FSRef *ref, const Ref<NSString> &forPath, bool isDirectory) {
    return FilePath::getFSRef(ref, forPath, isDirectory);
}
Ref<NSString> ExportMgr::pathForFSRef(const FSRef &ref) { return FilePath::pathForFSRef(ref); }
CGContextRef ExportMgr::uncompressImage(const Ref<NSString> &path, CGSize size, uint32_t pixelFormat, float rotation,
                                        Ref<NSData> *colorProfile) {
    return QTUtils::uncompressImage(path, size, pixelFormat, rotation, colorProfile);
}

// -- Thumbnailers lent to plug-ins

namespace {

Thumbnailer *thumbnailerOf(void *thumbnailer) { return static_cast<Thumbnailer *>(thumbnailer); }

}  // namespace

void *ExportMgr::createThumbnailer() { return makeRef<Thumbnailer>().detach(); }
void *ExportMgr::retainThumbnailer(void *thumbnailer) {
    if (thumbnailer) thumbnailerOf(thumbnailer)->retain();
    return thumbnailer;
}
void *ExportMgr::autoreleaseThumbnailer(void *thumbnailer) { return thumbnailer; }
void ExportMgr::releaseThumbnailer(void *thumbnailer) {
    if (thumbnailer) thumbnailerOf(thumbnailer)->release();
}
void ExportMgr::setThumbnailer(void *thumbnailer, uint32_t maxBytes, uint32_t maxWidth, uint32_t maxHeight) {
    thumbnailerOf(thumbnailer)->setMax(maxBytes, maxWidth, maxHeight);
}
CGSize ExportMgr::thumbnailerMaxBounds(void *thumbnailer) { return thumbnailerOf(thumbnailer)->maxBounds(); }
void ExportMgr::setThumbnailerQuality(void *thumbnailer, int32_t quality) {
    thumbnailerOf(thumbnailer)->setQuality(quality);
}
int32_t ExportMgr::thumbnailerQuality(void *thumbnailer) { return thumbnailerOf(thumbnailer)->quality(); }
void ExportMgr::setThumbnailerRotation(void *thumbnailer, float rotation) {
    thumbnailerOf(thumbnailer)->setRotation(rotation);
}
float ExportMgr::thumbnailerRotation(void *thumbnailer) { return thumbnailerOf(thumbnailer)->rotation(); }
void ExportMgr::setThumbnailerOutputFormat(void *thumbnailer, uint32_t format) {
    thumbnailerOf(thumbnailer)->setOutputFormat(format);
}
uint32_t ExportMgr::thumbnailerOutputFormat(void *thumbnailer) { return thumbnailerOf(thumbnailer)->outputFormat(); }
void ExportMgr::setThumbnailerOutputExtension(void *thumbnailer, const Ref<NSString> &extension) {
    thumbnailerOf(thumbnailer)->setOutputExtension(extension);
}
Ref<NSString> ExportMgr::thumbnailerOutputExtension(void *thumbnailer) {
    return thumbnailerOf(thumbnailer)->outputExtension();
}
bool ExportMgr::thumbnailer(void *thumbnailer, const Ref<NSString> &createThumbnail, const Ref<NSString> &dest) {
    return thumbnailerOf(thumbnailer)->createThumbnail(createThumbnail, dest);
}
CGSize ExportMgr::lastImageSize(void *thumbnailer) { return thumbnailerOf(thumbnailer)->lastImageSize(); }
CGSize ExportMgr::lastThumbnailSize(void *thumbnailer) { return thumbnailerOf(thumbnailer)->lastThumbSize(); }
