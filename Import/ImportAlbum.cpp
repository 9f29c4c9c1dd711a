#include "Import/ImportAlbum.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Import/ICController.h"
#include "Utils/FilePath.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "model/AlbumInterface.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <cfloat>
#include <thread>

KR_DEFINE_CLASS(ImportAlbum, Album)
KR_CODING_CLASS(ImportAlbum, 9)
KR_DEFINE_CLASS(CameraAlbum, ImportAlbum)
KR_CODING_CLASS(CameraAlbum, 9)

void ImportRegisterAlbumClasses() {
    (void)ImportAlbum::classObject();
    (void)CameraAlbum::classObject();
}

// ---- ImportAlbum

template <class T>
T ImportAlbum::read(const T &field) {
    if (mDB) mDB->beginTransaction();
    T value = field;
    if (mDB) mDB->endTransaction();
    return value;
}

template <class T>
void ImportAlbum::write(T &field, const T &value) {
    if (mDB) mDB->beginTransaction();
    field = value;
    if (mDB) mDB->endTransaction();
}

bool ImportAlbum::advancedImport() { return read(mAdvancedImport); }
void ImportAlbum::setAdvancedImport(bool flag) {
    write(mAdvancedImport, flag);
    notifyChangedFields(0x4000);
}
bool ImportAlbum::supportsEject() { return read(mSupportsEject); }
void ImportAlbum::setSupportsEject(bool flag) { write(mSupportsEject, flag); }
bool ImportAlbum::supportsDelete() { return read(mSupportsDelete); }
void ImportAlbum::setSupportsDelete(bool flag) { write(mSupportsDelete, flag); }
bool ImportAlbum::showDelete() { return read(mShowDelete); }
void ImportAlbum::setShowDelete(bool flag) { write(mShowDelete, flag); }
Ref<NSString> ImportAlbum::fromDate() { return read(mFromDate); }
void ImportAlbum::setFromDate(const Ref<NSString> &text) { write(mFromDate, text); }
Ref<NSString> ImportAlbum::toDate() { return read(mToDate); }
void ImportAlbum::setToDate(const Ref<NSString> &text) { write(mToDate, text); }
Ref<NSString> ImportAlbum::aggregateDate() { return read(mAggregateDate); }
void ImportAlbum::setAggregateDate(const Ref<NSString> &text) { write(mAggregateDate, text); }
Ref<NSObject> ImportAlbum::photoCD() { return read(mPhotoCD); }
void ImportAlbum::setPhotoCD(const Ref<NSObject> &disc) { write(mPhotoCD, disc); }

void ImportAlbum::setImporting(bool flag) {
    if (mImporting == flag) return;
    if (mDB) mDB->beginWriteTransaction();
    mImporting = flag;
    if (mDB) mDB->endTransaction();
    auto message = DVMessage::messageWithTarget(self(), 1);
    message->setValue(NSNumber::numberWithDouble(-1.0), kAlbumProgressValueKey);
    message->setValue(NSNumber::numberWithBool(flag), kAlbumProgressWantedKey);
    DVThread::sendLocalMessage(message, DVThread::mainThread());
}

// ---- CameraAlbum: the device

int32_t CameraAlbumMediaType(const Ref<NSDictionary> &properties) {
    auto product = properties ? kr_cast<NSString>(properties->objectForKey("Product Name"_ns)) : nullptr;
    if (product && product->isEqualToString("Minibox"_ns)) return 1;
    if (product && product->isEqualToString("Kodak PictureCD"_ns)) return 2;
    auto number = [&](const char *key) {
        auto n = properties ? kr_cast<NSNumber>(properties->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
        return n ? n->intValue() : -1;
    };
    const int32_t productID = number("idProduct");
    if ((productID == 4752 || productID == 4754 || productID == 4756) && number("idVendor") == 1452) return 4;
    return 0;
}

Ref<NSObject> CameraAlbum::cameraAlbumForDevice(const id &device) {
    auto object = kr_cast<ICObject>(device);
    if (!object) return nullptr;
    auto album = makeRef<CameraAlbum>();
    album->initWithICObject(object);
    return album;
}

// A running loader holds the album: none runs any more here.
CameraAlbum::~CameraAlbum() { forget(); }

void CameraAlbum::initWithICObject(const Ref<ICObject> &device) {
    mThreadActivationLock = makeRef<NSConditionLock>(0);
    setHasBeenSanityChecked(true);
    mAddingPhotos = false;
    setShowDelete(true);
    setIgnoresRolls(true);
    setIsRemovable(false);
    setAllowsReorder(false);
    setAllowsModification(false);
    setEjectAction(2);
    setDropOperations(0, 0, 0);
    setIconImageName("sl-icon-small_camera"_ns);
    setLargeIconImageName("sl-icon_camera"_ns);
    sortBy(1, 0, 0, false);
    setICObject(device);
}

namespace {

bool holdsCode(const Ref<NSArray> &codes, uint32_t code) {
    if (!codes) return false;
    for (const id &entry : *codes)
        if (auto n = kr_cast<NSNumber>(entry); n && n->unsignedIntValue() == code) return true;
    return false;
}

}  // namespace

void CameraAlbum::setICObject(const Ref<ICObject> &device) {
    if (device.get() == mICObject.get()) return;
    mICObject = device;
    if (device) setName(device->getName(false));
    Ref<NSArray> capabilities = device ? ICController::deviceCapabilities(device.get()) : nullptr;
    const bool eject = holdsCode(capabilities, ICObject::kEjectCapability);
    setSupportsEject(eject);
    setEjectAction(eject ? 1 : 2);
    setSupportsDelete(holdsCode(capabilities, ICObject::kDeleteOneMessage));
    setMediaType(CameraAlbumMediaType(device ? device->getPropertyDictionary(false) : nullptr));
    forget();
    observe();
    mIsLoading = true;
}

void CameraAlbum::observe() {
    CameraAlbum *album = this;
    mCountedToken = NSNotificationCenter::defaultCenter()->addObserverForName(
        Ref<NSString>(kICCountedImagesNotification), nullptr, [album](NSNotification *n) { album->_icCountedImages(n); });
    DBDocument *document = mDB ? mDB->document() : nullptr;
    if (document)
        mClosingToken = NSNotificationCenter::defaultCenter()->addObserverForName(
            "DBDocumentWillClose"_ns, document, [album](NSNotification *) { album->_docIsClosing(); });
}

void CameraAlbum::forget() {
    for (id *token : {&mCountedToken, &mClosingToken})
        if (*token) {
            NSNotificationCenter::defaultCenter()->removeObserver(token->get());
            *token = nullptr;
        }
}

void CameraAlbum::setDB(ImageDB *db) {
    if (db) db->clearLoadingFlag();
    forget();
    ImportAlbum::setDB(db);
    if (mICObject) observe();
}

void CameraAlbum::setMediaType(int32_t type) {
    ImportAlbum::setMediaType(type);
    static const struct {
        int32_t type;
        const char *small, *large;
    } kIcons[] = {{1, "sl-icon-small_minibox", "sl-icon_minibox"},
                  {4, "sl-icon-Fonixa-sm", "sl-icon-Fonixa"},
                  {2, "sl-icon-small_cd", "sl-icon_cd"}};
    const char *small = "sl-icon-small_camera", *large = "sl-icon_camera";
    for (const auto &icons : kIcons)
        if (icons.type == type) small = icons.small, large = icons.large;
    setIconImageName(NSString::stringWithUTF8String(small));
    setLargeIconImageName(NSString::stringWithUTF8String(large));
}

bool CameraAlbum::isEjectable() const {
    return const_cast<CameraAlbum *>(this)->supportsEject() && !importing();
}

bool CameraAlbum::isUnmountable() const { return ejectAction() == 2 && !importing(); }

void CameraAlbum::eject() {
    if (importing() || !mICObject) return;
    mICObject->eject();
}

void CameraAlbum::setAdvancedImport(bool flag) {
    ImportAlbum::setAdvancedImport(flag);
    if (flag && mImageQueue->count() > 0) setThreadActive(true);
}

void CameraAlbum::_docIsClosing() {
    mDocIsClosing = true;
    mThreadActive = false;
}

// ---- Building the photos

void CameraAlbum::_icCountedImages(NSNotification *notification) {
    mIsLoading = false;
    auto device = kr_cast<ICObject>(notification ? notification->object() : nullptr);
    if (!device || !mICObject || device->icaObject() != mICObject->icaObject()) return;
    Ref<CameraAlbum> keep(this);  // the album may be let go of while it is built
    KRPhotoList found;
    // The album's photos change on the main thread only, never while the
    // queue's lock is held (the main thread takes it for removed photos).
    KRPerformOnMainThread(
        [this] {
            if (mDB) mDB->beginWriteTransaction();
            removeAll();
            if (mDB) mDB->endTransaction();
        },
        true);
    {
        std::lock_guard<std::mutex> guard(mImageQueueLock);
        mImageQueue->removeAllObjects();
        mICObject->treeWalk(
            ICObject::kWalkMedia,
            [&](ICTreeWalk *walk) -> id {
                ICObject *object = walk->object();
                ImageDB *db = object->db();
                if (!db) return nullptr;
                db->beginTransaction();
                KRPhotoInfo *photo = db->photoForKey(object->key());
                if (photo && !found.contains(photo)) {
                    KRPhotoListAddPhoto(&found, photo);
                    mImageQueue->addObject(Ref<ICObject>(object));
                }
                db->endTransaction();
                return nullptr;
            },
            nullptr);
    }
    if (found.count() > 0) KRPerformOnMainThread([this, &found] { addWithPLHolderArray(found); }, true);
    else _notifyChangedFields(0x4000, nullptr);
    KRPerformOnMainThread(
        [this] {
            KRPhotoList all;
            if (mDB) mDB->beginTransaction();
            for (Key key : photoKeys())
                if (KRPhotoInfo *photo = mDB ? mDB->photoForKey(key) : nullptr) KRPhotoListAddPhoto(&all, photo);
            _aggregateDateForSelection(all);
            if (mDB) mDB->endTransaction();
            mChangedFields |= 0x400000;
            doneWithChanges(true);
        },
        true);
    if (advancedImport() && mImageQueue->count() > 0) setThreadActive(true);
}

void CameraAlbum::addWithPLHolderArray(const KRPhotoList &photos) {
    mAddingPhotos = true;
    DBDocument *document = mDB ? mDB->document() : nullptr;
    ImageDB *library = document ? document->db() : nullptr;
    if (mDB) mDB->beginWriteTransaction();
    std::vector<Key> keys;
    for (int32_t i = 0; i < photos.count(); ++i) {
        KRPhotoInfo *photo = photos.photoAtIndex(i);
        if (!photo) continue;
        if (library && library->photoOfNameIsDuplicate(photo->originalFilename(), photo->originalPhotoDate()))
            photo->setAlreadyImported(true, false);
        keys.push_back(photo->key());
    }
    addWithArray(keys);
    if (mDB) mDB->endTransaction();
    mAddingPhotos = false;
    doneWithChanges(true);
}

void CameraAlbum::_aggregateDateForSelection(const KRPhotoList &photos) {
    setFromDate(nullptr);
    setToDate(nullptr);
    setAggregateDate(nullptr);
    if (photos.count() == 0) return;
    PhotoDate earliest = DBL_MAX, latest = -DBL_MAX;
    for (int32_t i = 0; i < photos.count(); ++i)
        if (KRPhotoInfo *photo = photos.photoAtIndex(i)) {
            earliest = std::min(earliest, photo->photoDate());
            latest = std::max(latest, photo->photoDate());
        }
    Ref<NSString> format = NSUserDefaults::standardUserDefaults()->stringForKey("NSShortDateFormatString"_ns);
    if (!format) format = "%m/%d/%y"_ns;
    auto text = [&](PhotoDate d) {
        Ref<NSCalendarDate> date = PhotoDateToCalendarDate(d, PhotoDateTimeZone());
        return date ? date->descriptionWithCalendarFormat(format) : ""_ns;
    };
    Ref<NSString> from = text(earliest), to = text(latest);
    setFromDate(from);
    setToDate(to);
    setAggregateDate(from->isEqualToString(to) ? from : NSString::stringWithFormat("%@-%@"_ns, from.get(), to.get()));
}

// Collected while photos are added or a write transaction is open (the end
// of changes sends them then); else sent at once.
void CameraAlbum::_notifyChangedFields(uint64_t fields, KRPhotoInfo *photo) {
    contentsChanged((fields & 0x7000) != 0);
    markAsModified();
    mChangedFields |= fields;
    if (photo) mChangedPhotos.push_back(photo->key());
    if (!mAddingPhotos && !(mDB && mDB->isInWriteTransaction())) doneWithChanges(true);
}

void CameraAlbum::_handleDBMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3) {
    ImportAlbum::_handleDBMessage(code, data1, data2, data3);
    if (code != kMsgPhotosRemoved || !data1) return;
    const Key key = reinterpret_cast<KRSelectable *>(data1)->key();
    std::lock_guard<std::mutex> guard(mImageQueueLock);
    for (NSUInteger i = mImageQueue->count(); i-- > 0;)
        if (auto object = kr_cast<ICObject>(mImageQueue->objectAtIndex(i)); object && object->key() == key)
            mImageQueue->removeObjectAtIndex(i);
}

Ref<NSString> CameraAlbum::nameWithCountAlways() {
    const int32_t count = visibleCount();
    if (mCachedCountName && count != 0 && count == mCachedCount) return mCachedCountName;
    if (mDB) mDB->beginTransaction();
    Ref<NSString> base = name() ? name() : ""_ns;
    Ref<NSString> text;
    if (mIsLoading)
        text = NSString::stringWithFormat("%@ (%@)"_ns, base.get(), StringUtil::localizedString("InfoNotSetString"_ns).get());
    else if (count < 0)
        text = base;
    else
        text = NSString::stringWithFormat("%@ (%@)"_ns, base.get(), thousandSeparatorFormattedNumber(uint64_t(count)).get());
    if (mDB) mDB->endTransaction();
    mCachedCountName = text;
    mCachedCount = count;
    return text;
}

// ---- The thumbnail loader

namespace {

// The longest a stop waits for the loader's current photo (a device call's
// own deadline).
constexpr double kLoaderStopDeadline = 180;

}  // namespace

void CameraAlbum::setThreadActive(bool flag) {
    if (flag && !mThreadActive && !mDocIsClosing) {
        mThreadActivationLock = makeRef<NSConditionLock>(1);
        mThreadActive = true;
        Ref<CameraAlbum> self(this);
        std::thread([self] { self->_threadedLoadThumbnails(); }).detach();
    } else if (!flag && mThreadActive) {
        // The loader hands each picture to the main thread and waits: there
        // the main loop keeps running while the loader ends.
        mThreadActive = false;
        Ref<NSConditionLock> lock = mThreadActivationLock;
        if (NSThread::isMainThread()) {
            NSRunLoop::runUntil([&] { return lock->condition() == 0; }, kLoaderStopDeadline);
        } else {
            lock->lockWhenCondition(0);
            lock->unlock();
        }
    } else if (!mDocIsClosing) {
        mThreadActive = flag;
    }
}

namespace {

float rotationOfOrientation(const Ref<NSDictionary> &properties) {
    auto code = properties ? kr_cast<NSNumber>(properties->objectForKey("0112"_ns)) : nullptr;
    switch (code ? code->intValue() : 0) {
    case 6: return -90;
    case 8: return 90;
    case 3: return 180;
    default: return 0;
    }
}

}  // namespace

void CameraAlbum::_threadedLoadThumbnails() {
    Ref<NSConditionLock> activation = mThreadActivationLock;
    activation->lock();
    for (;;) {
        Ref<ICObject> object;
        {
            std::lock_guard<std::mutex> guard(mImageQueueLock);
            if (mImageQueue->count() == 0 || !mThreadActive) break;
            object = kr_cast<ICObject>(mImageQueue->objectAtIndex(0));
            mImageQueue->removeObjectAtIndex(0);
        }
        ImageDB *db = object ? object->db() : nullptr;
        bool present = false;
        if (db) {
            db->beginTransaction();
            KRPhotoInfo *photo = db->photoForKey(object->key());
            present = photo && kr_cast<ICObject>(photo->cameraObject());
            db->endTransaction();
        }
        Ref<NSImage> thumbnail = present ? object->getThumbnail(false) : nullptr;
        const NSSize size = thumbnail ? thumbnail->size() : NSSize{};
        Ref<NSData> jpeg;
        if (size.width > 0 && size.height > 0 && !thumbnail->representations().empty())
            jpeg = thumbnail->representations().back()->representationUsingType(
                NSJPEGFileType, NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithDouble(1.0),
                                                                           Ref<NSString>(NSImageCompressionFactor)));
        thumbnail = nullptr;
        Ref<NSString> path = jpeg ? FilePath::makeUniqueFilePath(FilePath::temporaryDirectory(), "jpg"_ns) : nullptr;
        if (path && jpeg->writeToFile(path, true)) {
            FilePath::copyParentPermissionsForPath(path);
            auto *image = new KRFileImage(KRFileInfo(nullptr, path, FourCC("JPEG")));
            image->setSize(CGSize{size.width, size.height});
            image->lockPixels();
            if (float angle = rotationOfOrientation(object->getPropertyDictionary(false)); angle != 0)
                image->setRotation(angle);
            const uint32_t key = object->key();
            KRPerformOnMainThread([this, image, db, key] { _loadThumbTossedSetImage(image, db, key); }, true);
        }
    }
    mThreadActive = false;
    activation->unlockWithCondition(0);
}

// The photo is looked up again: it may have gone while its picture was made.
void CameraAlbum::_loadThumbTossedSetImage(KRImage *thumbnail, ImageDB *db, uint32_t key) {
    db->beginWriteTransaction();
    if (KRPhotoInfo *photo = db->photoForKey(key)) photo->setImage(kKRImageThumbnail, thumbnail, true, false);
    else delete thumbnail;
    db->endTransaction();
}
