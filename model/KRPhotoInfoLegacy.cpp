// Conversion between photos and the flat photo records of older libraries.
//
// Everything read from an old record or archive is outside input: paths that
// would leave the library root count as missing, names become single path
// components, values of the wrong type count as absent, and no user file is
// deleted while converting (a redundant file is handed to the store, which
// removes it once the converted library is committed).
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"

#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>

namespace {

// ---- Outside values

template <class T>
Ref<T> typed(const Ref<NSDictionary> &d, const char *key) {
    return d ? kr_cast<T>(d->objectForKey(NSSTR(key))) : nullptr;
}

double numberOr(const Ref<NSDictionary> &d, const char *key, double fallback) {
    auto n = typed<NSNumber>(d, key);
    double v = n ? n->doubleValue() : fallback;
    return std::isfinite(v) ? v : fallback;
}

Ref<NSString> lastComponent(const Ref<NSString> &s) { return s ? KRSafeFileName(s->lastPathComponent()) : nullptr; }

// The stored file name of an entry path: relative paths must stay inside the root.
bool acceptableEntryPath(const Ref<NSString> &path) {
    if (!path || path->length() == 0) return false;
    return path->isAbsolutePath() || KRSafeRelativePath(path) != nullptr;
}

uint16_t ratingOf(uint16_t ranking) { return ranking <= 5 ? ranking : 0; }

bool fileIsNonEmpty(const Ref<NSString> &path) {
    return KRIsRegularFile(path) && FilePath::sizeAtPath(path, false) > 0;
}

void installImage(KRImage **slot, KRImage *image) {
    if (image) image->retain();
    if (*slot) (*slot)->release();
    *slot = image;
    KRImageGeometryChanged();
}

}  // namespace

// ---- Record to photo

KRPhotoInfo *KRPhotoInfo::KRPhotoInfo_fromImageRec(KRLibraryStore *database, IFFPhotoRecord *r) {
    if (!r) return nullptr;
    auto *p = new KRPhotoInfo(database, nullptr);
    p->mKey = r->key;
    p->mStackKey = r->stackKey;
    SqPhotoInfo *s = p->mRecord;
    SqPhotoInfoSetPrimaryKey(s, r->key);
    SqPhotoInfoSetUid(s, r->uid);
    SqPhotoInfoSetEvent(s, r->eventKey);
    SqPhotoInfoSetOriginalEvent(s, r->originalEventKey);
    SqPhotoInfoSetPhotoDate(s, r->photoDate);
    SqPhotoInfoSetIsVisible(s, r->isVisible);
    SqPhotoInfoSetShowInLibrary(s, r->showInLibrary);
    SqPhotoInfoSetIsUserHidden(s, r->isUserHidden);
    SqPhotoInfoSetIsOpen(s, r->isOpen);
    SqPhotoInfoSetCaption(s, r->caption);
    SqPhotoInfoSetComments(s, r->comments);
    SqPhotoInfoSetRanking(s, uint8_t(ratingOf(r->ranking)));
    SqPhotoInfoSetReadOnly(s, r->readOnly);
    SqPhotoInfoSetEditState(s, r->editState);
    SqPhotoInfoSetThumbnailVersion(s, r->thumbnailVersion);
    SqPhotoInfoSetPreImportFileSize(s, int32_t(r->preImportFileSize));
    SqPhotoInfoSetThumbCacheIndex(s, r->thumbCacheIndex);
    SqPhotoInfoSetMetaModDate(s, r->metaModDate);
    SqPhotoInfoSetModificationDate(s, r->modificationDate);
    SqPhotoInfoSetArchiveDate(s, r->archiveDate);
    SqPhotoInfoSetArchiveFilename(s, r->archiveFilename);
    SqPhotoInfoSetOriginalFilename(s, r->originalFilename);
    SqPhotoInfoSetOriginalPhotoDate(s, r->originalPhotoDate);
    SqPhotoInfoSetOriginalImageHash(s, r->originalImageHash);
    SqPhotoInfoSetDurationSeconds(s, r->durationSeconds);
    SqPhotoInfoSetContentVersion(s, r->contentVersion);
    SqPhotoInfoSetPropertiesVersion(s, r->propertiesVersion);
    SqPhotoInfoSetCameraModel(s, r->cameraModel);
    SqPhotoInfoSetIsoSpeedRating(s, r->isoSpeedRating);
    SqPhotoInfoSetFlash(s, int8_t(std::clamp<int16_t>(r->flash, -1, 127)));
    SqPhotoInfoSetShutterSpeed(s, r->shutterSpeed);
    SqPhotoInfoSetAperture(s, r->aperture);
    SqPhotoInfoSetFocalLength(s, r->focalLength);
    SqPhotoInfoSetUserData(s, r->userData);
    SqPhotoInfoSetRawMethodVersion(s, r->rawMethodVersion);
    SqPhotoInfoSetAbsoluteDate(s, r->absoluteDate);
    SqPhotoInfoSetAbsoluteOriginalDate(s, r->absoluteOriginalDate);
    SqPhotoInfoSetLocationCountry(s, r->locationCountry);
    SqPhotoInfoSetLocationState(s, r->locationState);
    SqPhotoInfoSetLocationCounty(s, r->locationCounty);
    SqPhotoInfoSetLocationCity(s, r->locationCity);
    SqPhotoInfoSetLocationPostalCode(s, r->locationPostalCode);
    SqPhotoInfoSetLocationStreet(s, r->locationStreet);
    SqPhotoInfoSetGpsLatitude(s, r->gpsLatitude);
    SqPhotoInfoSetGpsLongitude(s, r->gpsLongitude);
    if (!r->keywordKeys.empty()) {
        p->mKeywords = KeyMgr::keyMgr();
        p->mKeywords->initWithKeys(r->keywordKeys.data(), r->keywordKeys.size());
    }
    if (r->userData && r->recordVersion <= 11) {
        p->mUserData = KRImageServices::shared().newImageMetadata(r->userData);
        if (p->mUserData) {
            p->mUserData->stripExcessUserData();
            SqPhotoInfoSetUserData(s, p->mUserData->data());
        }
    }
    // Camera columns come from the metadata where it has them; a record
    // without metadata keeps its own values.
    p->updateCameraColumnsFromPresentMetadata();

    if (r->damagedArchiveCount)
        KR_MODEL_LOG("Photo %u: %u damaged archived values read as absent", unsigned(r->key), unsigned(r->damagedArchiveCount));
    bool ok = true;
    bool archived = r->recordVersion <= 1;
    if (archived) ok = p->initFromArchivedRecord(r, false);
    if (!archived || !ok) p->convertEntries(r);
    p->repairOldLayouts(r, ok);
    p->buildConvertedEditList(r);
    return p;
}

void KRPhotoInfo::updateCameraColumnsFromPresentMetadata() {
    auto ud = userData();
    if (!ud) return;
    if (auto model = ud->model()) SqPhotoInfoSetCameraModel(mRecord, model);
    int32_t iso = ud->isoSpeedRatings();
    if (iso >= 1 && iso <= 32766) SqPhotoInfoSetIsoSpeedRating(mRecord, uint16_t(iso));
    int32_t flash = ud->flash();
    if (flash >= 0 && flash != 32767) SqPhotoInfoSetFlash(mRecord, int8_t(flash <= 1 ? flash : (flash & 1)));
    double shutter = ud->shutterSpeed(), aperture = ud->aperture(), focal = ud->focalLength();
    if (shutter > 0 && shutter <= 1000000) SqPhotoInfoSetShutterSpeed(mRecord, shutter);
    if (aperture > 0 && aperture < 1000000) SqPhotoInfoSetAperture(mRecord, aperture);
    if (focal > 0 && focal < 1000000) SqPhotoInfoSetFocalLength(mRecord, focal);
    double lat = ud->gpsLatitude(), lon = ud->gpsLongitude();
    if (std::fabs(lat) <= 90 && std::fabs(lon) <= 180) {
        SqPhotoInfoSetGpsLatitude(mRecord, lat);
        SqPhotoInfoSetGpsLongitude(mRecord, lon);
    }
}

void KRPhotoInfo::convertEntries(IFFPhotoRecord *r) {
    auto root = mDatabase ? mDatabase->root() : nullptr;
    for (const IFFFileImageEntry &e : r->fileImages) {
        if (r->recordVersion <= 4 && e.imageType == kIFFImageOther) continue;
        int32_t slot = publicKindToSlot(int32_t(e.imageType));
        if (slot == kKRImageNoSlot || !acceptableEntryPath(e.relativePath)) continue;
        KRFileInfo info(root, e.relativePath, e.format);
        info.setStore(mDatabase);
        if (e.aliasPath && KRSafeRelativePath(e.aliasPath)) info.setAliasPath(e.aliasPath);
        auto *image = new KRFileImage(info, e.fileSize);
        image->setSize(CGSize{e.width, e.height});
        image->setRotation(e.rotation);
        image->setRasterToDisplayRotation(e.rasterToDisplayRotation);
        image->setCurrentToOriginalRotation(e.currentToOriginalRotation);
        installImage(&mImages[slot], image);
    }
    // Records of some generations carry their one file in single fields.
    if (r->fileImages.empty() && !mImages[3] && r->legacyFileName && acceptableEntryPath(r->legacyFileName)) {
        Ref<NSString> rel = r->legacyFileName;
        if (r->legacyDirectoryKey && mDatabase)
            if (auto dir = mDatabase->directoryForKey(r->legacyDirectoryKey))
                if (auto name = lastComponent(r->legacyFileName)) rel = dir->stringByAppendingPathComponent(name);
        KRFileInfo info(root, rel, r->legacyFileType);
        auto *image = new KRFileImage(info, r->legacyFileSize);
        image->setSize(CGSize{r->legacyImageSize[0], r->legacyImageSize[1]});
        image->setRotation(r->legacyRotation);
        installImage(&mImages[3], image);
    }
}

// ---- Repairs (in order; all but the redundant-original step need ok)

void KRPhotoInfo::repairCurrentImage(IFFPhotoRecord *r, bool &ok) {
    if (!ok || eventKey() == 0 || mImages[3]) return;
    KRFileImage *ref = fileImage(kKRImageOriginal);
    Ref<NSString> name;
    if (ref) name = lastComponent(ref->fileInfo().path(kKRPathRaw));
    else if ((ref = fileImage(kKRImageThumbnail))) name = lastComponent(archiveFilename());
    auto refPath = ref ? ref->fileInfo().path(kKRPathRaw) : nullptr;
    if (!ref || !name || !refPath) {
        ok = false;
        return;
    }
    auto folder = refPath->stringByDeletingLastPathComponent()->stringByDeletingLastPathComponent();
    auto path = folder->stringByAppendingPathComponent(name);
    auto root = ref->fileInfo().root();
    if (!fileIsNonEmpty(path) || !root) {
        ok = false;
        return;
    }
    auto &services = KRImageServices::shared();
    KRFileInfo info(root, FilePath::uniqueSubPath(root, path), services.loadableImageFormatAtPath(path));
    auto *image = new KRFileImage(info, FilePath::sizeAtPath(path, false));
    image->setSize(services.bounds(path));
    installImage(&mImages[3], image);
}

void KRPhotoInfo::repairOldLayouts(IFFPhotoRecord *r, bool &ok) {
    repairCurrentImage(r, ok);
    auto &services = KRImageServices::shared();
    KRFileImage *source = fileImage(kKRImageSource);
    KRFileImage *original = fileImage(kKRImageOriginal);
    if (r->recordVersion <= 15 && source && original) {
        // The photo keeps the source as its only unedited file; the file of
        // the redundant original goes only after the new library is committed.
        auto path = original->fileInfo().path(kKRPathRaw);
        if (path && mDatabase) mDatabase->addOldPathToDelete(path);
        installImage(&mImages[0], nullptr);
        original = nullptr;
    }
    if (!ok) return;
    if (r->recordVersion <= 5 && source) {
        if (editState() == 0 && mImages[3]) source->setSize(mImages[3]->size(false));
        auto p = source->fileInfo().path(kKRPathRaw);
        if (KRIsRegularFile(p)) source->setFileSize(FilePath::sizeAtPath(p, false));
    }
    if (r->recordVersion == 8) repairVersion8(original);
    if (r->recordVersion <= 3) fixEditState();
    if (r->recordVersion <= 7 && source && services.isMovieImageFormat(source->fileInfo().format())) {
        auto p = source->fileInfo().path(kKRPathRaw);
        if (KRIsRegularFile(p)) {
            double d = services.movieDurationSeconds(p);
            SqPhotoInfoSetDurationSeconds(mRecord, float(std::floor(d * 60) / 60.0));
        }
    }
    recomputeUpgradedEditState();
    if (ok) readMissingSizes();
}

void KRPhotoInfo::repairVersion8(KRFileImage *original) {
    KRFileImage *current = fileImage(kKRImageCurrent);
    auto rel = current ? current->fileInfo().relativePath() : nullptr;
    auto name = lastComponent(rel);
    SqPhotoInfoSetArchiveFilename(mRecord, name);
    if (!original || !name) return;
    auto originalPath = original->fileInfo().path(kKRPathRaw);
    auto root = original->fileInfo().root();
    if (!originalPath || !root) return;
    auto newPath = originalPath->stringByDeletingLastPathComponent()->stringByAppendingPathComponent(name);
    auto relative = FilePath::uniqueSubPath(root, newPath);
    if (relative && relative->isAbsolutePath()) {
        auto parts = relative->pathComponents();
        if (parts->count() <= 4) return;
        auto last5 = parts->subarrayWithRange(NSMakeRange(parts->count() - 5, 5));
        relative = NSString::pathWithComponents(last5);
    }
    original->fileInfo().setRelativePath(relative, true);
}

void KRPhotoInfo::recomputeUpgradedEditState() {
    if (!mDatabase || !mDatabase->dbWasUpgraded()) return;
    if (!mImages[0] && !mImages[4]) {
        SqPhotoInfoSetEditState(mRecord, 0);
        return;
    }
    if (editState() == 2) return;
    SqPhotoInfoSetEditState(mRecord, modificationDate() > archiveDate() ? 2 : 0);
}

void KRPhotoInfo::readMissingSizes() {
    auto &services = KRImageServices::shared();
    if (KRFileImage *original = fileImage(kKRImageOriginal)) {
        CGSize s = original->size(false);
        auto p = original->fileInfo().path(kKRPathRaw);
        if ((s.width == 0 || s.height == 0) && KRIsRegularFile(p)) {
            CGSize b = services.bounds(p);
            if (b.width != 0 && b.height != 0) original->setSize(b);
        }
    }
    KRFileImage *source = fileImage(kKRImageSource);
    if (!source || !mDatabase || !mDatabase->dbWasUpgraded() || (editState() != 0 && editState() != 1)) return;
    CGSize s = source->size(false);
    if (s.width != 0 && s.height != 0) return;
    // The upgrade's resolver never asks the user: silent resolution.
    auto p = source->fileInfo().path(kKRPathResolve);
    CGSize b = KRIsRegularFile(p) ? services.imageSourcePixelSize(p) : CGSize{0, 0};
    if (b.width != 0 && b.height != 0) source->setSize(b);
}

void KRPhotoInfo::buildConvertedEditList(IFFPhotoRecord *r) {
    float angle = 0;
    if (editState() == 0) {
        KRImage *basis = mImages[0] ? mImages[0] : mImages[4];
        angle = basis ? basis->currentToOriginalRotation() : 0;
    }
    Ref<MutableEditList> list;
    // A stored dictionary of the wrong kind counts as absent.
    if (auto dict = kr_cast<NSDictionary>(r->editListObject)) list = MutableEditList::editListWithDictionary(dict);
    else
        list = MutableEditList::editListWithEditListData(&r->editData, mImages[4] != nullptr, r->blemishCount,
                                                          r->blemishes.empty() ? nullptr : r->blemishes.data());
    if (angle != 0 && std::isfinite(angle)) {
        list->setEdit(angle, "rotation"_ns);
        SqPhotoInfoSetEditState(mRecord, 4);
    }
    SqPhotoInfoSetEditListDictionary(mRecord, list->data());
    if (list->isRotateOnly() && editState() == 1) SqPhotoInfoSetEditState(mRecord, 4);
    mEditList = nullptr;
}

// ---- The oldest generation: per-photo archive files

namespace {

id unarchiveOldFile(const Ref<NSString> &path, std::initializer_list<const char *> names) {
    auto data = path ? NSData::dataWithContentsOfFile(path) : nullptr;
    if (!data || data->length() == 0) return nullptr;
    bool haveHolder = NSClassFromString("DictionaryCodedObject"_ns) != nullptr;
    try {
        Ref<NSUnarchiver> u(new NSUnarchiver(data));
        if (haveHolder)
            for (const char *n : names) u->decodeClassNameAsClassName(n, "DictionaryCodedObject");
        // The keyword objects of "KeyWords" in their dictionary form, as the store reads them.
        if (NSClassFromString("DBArchivedKeyword"_ns)) u->decodeClassNameAsClassName("Keyword", "DBArchivedKeyword");
        u->decodeClassNameAsClassName("Key", "KeyClass");
        return u->decodeObject();
    } catch (const NSExceptionError &) {
        return nullptr;  // a damaged archive counts as unreadable
    }
}

Ref<NSDate> dateOf(const Ref<NSDictionary> &d, const char *key) { return typed<NSDate>(d, key); }

bool folderHolds(const Ref<NSString> &root, const Ref<NSString> &folder, const Ref<NSString> &name) {
    return KRIsRegularFile(root->stringByAppendingPathComponent(folder)->stringByAppendingPathComponent(name));
}

// The folder (relative to the root) of a photo's image. The source's folder
// may be stale (the camera's folder, a folder of another machine): when it
// does not hold the file but the photo's own folder does, the own folder is
// taken; a source folder outside the library is never used.
Ref<NSString> legacyImageFolder(const Ref<NSString> &root, Ref<NSString> sourceFolder, const Ref<NSString> &ownFolder,
                                const Ref<NSString> &fileName, int32_t libraryVersion) {
    if (sourceFolder && sourceFolder->isAbsolutePath()) sourceFolder = FilePath::uniqueSubPath(root, sourceFolder);
    if (sourceFolder && !KRSafeRelativePath(sourceFolder)) sourceFolder = nullptr;
    if (sourceFolder && libraryVersion <= 9) sourceFolder = sourceFolder->stringByDeletingLastPathComponent();
    if (sourceFolder && folderHolds(root, sourceFolder, fileName)) return sourceFolder;
    if (ownFolder && folderHolds(root, ownFolder, fileName)) return ownFolder;
    return sourceFolder ? sourceFolder : ownFolder;
}

}  // namespace

void KRPhotoInfo::applyLegacyAttributes(const Ref<NSDictionary> &attrs, const Ref<NSString> &dataFileName) {
    if (auto a = typed<NSString>(attrs, "Annotation")) setComments(a, true, false);
    if (auto d = dateOf(attrs, "ModDate")) SqPhotoInfoSetModificationDate(mRecord, d->timeIntervalSinceReferenceDate());
    if (auto d = dateOf(attrs, "ArchiveDate")) SqPhotoInfoSetArchiveDate(mRecord, d->timeIntervalSinceReferenceDate());
    if (auto n = lastComponent(typed<NSString>(attrs, "OrigArchiveFileName"))) SqPhotoInfoSetArchiveFilename(mRecord, n);
    if (auto d = dateOf(attrs, "OrigDate")) {
        SqPhotoInfoSetOriginalPhotoDate(mRecord, PhotoDateFromDate(d));
        SqPhotoInfoSetAbsoluteOriginalDate(mRecord, d->timeIntervalSinceReferenceDate());
    }
    if (auto n = lastComponent(typed<NSString>(attrs, "OrigFileName"))) SqPhotoInfoSetOriginalFilename(mRecord, n);
    // The event as a number or as a key object.
    if (Key roll = attrs ? KeyValueOfObject(attrs->objectForKey("Roll"_ns)) : 0) {
        SqPhotoInfoSetEvent(mRecord, roll);
        if (mRecord->originalEvent == 0) SqPhotoInfoSetOriginalEvent(mRecord, roll);
    }
    if (auto d = dateOf(attrs, "Date")) {
        SqPhotoInfoSetPhotoDate(mRecord, PhotoDateFromDate(d));
        SqPhotoInfoSetAbsoluteDate(mRecord, d->timeIntervalSinceReferenceDate());
    }
    if (auto v = typed<NSNumber>(attrs, "Visible")) SqPhotoInfoSetIsVisible(mRecord, v->boolValue());
    if (auto v = typed<NSNumber>(attrs, "Open")) SqPhotoInfoSetIsOpen(mRecord, v->boolValue());
    if (auto v = typed<NSNumber>(attrs, "Ranking")) SqPhotoInfoSetRanking(mRecord, uint8_t(ratingOf(uint16_t(std::clamp(v->intValue(), 0, 65535)))));
    auto caption = typed<NSString>(attrs, "Caption");
    SqPhotoInfoSetCaption(mRecord, caption ? caption : dataFileName);
    if (auto words = typed<NSArray>(attrs, "KeyWords")) applyLegacyKeywords(words);
}

void KRPhotoInfo::applyLegacyKeywords(const Ref<NSArray> &words) {
    auto keys = KeyMgr::keyMgr();
    auto table = mDatabase ? mDatabase->oldKeywordTable() : nullptr;
    for (const auto &w : *words) {
        if (uint32_t k = mDatabase ? mDatabase->keyOfKeywordObject(w) : 0) keys->add(k);
        if (table && !table->containsObject(w)) table->addObject(w);
    }
    mKeywords = keys;
}

bool KRPhotoInfo::initFromArchivedRecord(IFFPhotoRecord *r, bool fromPath) {
    if (!isValid(this) || !r) return false;
    // A record whose archived data cannot be read whole is a photo the
    // reading loses (its event with the rest); the record is marked.
    auto unreadable = [r] {
        r->readIncompletely = true;
        return false;
    };
    auto root = mDatabase ? mDatabase->root() : nullptr;
    Ref<NSDictionary> data, attrs;
    Ref<NSString> dataPath, attrPath;  // attrPath: only for a photo read from its own files
    // The directory record's folder (archives 9 and lower name the data
    // folder: the photo's files lie in its parent).
    Ref<NSString> ownFolder = mDatabase && r->legacyDirectoryKey ? mDatabase->directoryForKey(r->legacyDirectoryKey) : nullptr;
    if (ownFolder && !KRSafeRelativePath(ownFolder)) ownFolder = nullptr;
    if (ownFolder && r->libraryVersion <= 9) ownFolder = ownFolder->stringByDeletingLastPathComponent();
    bool carried = r->legacyAttributes || r->legacyAttributeValues;
    if (carried) {
        // Archives of some versions carry both dictionaries in the record.
        data = mDatabase ? mDatabase->dictionaryOfOldObject(r->legacyAttributes) : kr_cast<NSDictionary>(r->legacyAttributes);
        attrs = mDatabase ? mDatabase->dictionaryOfOldObject(r->legacyAttributeValues)
                          : kr_cast<NSDictionary>(r->legacyAttributeValues);
        dataPath = NSString::stringWithFormat("%u"_ns, unsigned(r->key));
    } else {
        if (fromPath) {
            dataPath = r->legacyTP;
            r->legacyTP = nullptr;
        } else {
            auto dir = mDatabase ? mDatabase->directoryForKey(r->legacyDirectoryKey) : nullptr;
            if (!dir || !root || !KRSafeRelativePath(dir)) return unreadable();
            auto folder = root->stringByAppendingPathComponent(dir);
            auto key = NSString::stringWithFormat("%u"_ns, unsigned(r->key));
            dataPath = r->libraryVersion <= 9 ? folder->stringByAppendingPathComponent(key)
                                              : folder->stringByAppendingPathComponent(folderName(1))->stringByAppendingPathComponent(key);
        }
        if (!dataPath) return unreadable();
        attrPath = dataPath->stringByAppendingPathExtension("attr"_ns);
        if (!FilePath::doesFileExist(dataPath)) return unreadable();
        auto toDictionary = [this](const id &o) {
            return mDatabase ? mDatabase->dictionaryOfOldObject(o) : kr_cast<NSDictionary>(o);
        };
        data = toDictionary(unarchiveOldFile(dataPath, {"ImageRec", "ImageSource", "DBSource", "DBCopySource",
                                                        "DPAPImageSource", "FileSource", "ICSource", "PhotoCDSource"}));
        attrs = toDictionary(unarchiveOldFile(attrPath, {"AttributeMgr", "ImageUserData"}));
    }
    // The attributes must read where the archive holds them (a file of their
    // own, or values carried in the record), and the event be named by a key.
    const bool attributesHeld = !carried || r->legacyAttributeValues;
    id roll = attrs ? attrs->objectForKey("Roll"_ns) : nullptr;
    const bool rollIsKey = !roll || kr_cast<NSNumber>(roll) || kr_cast<KeyClass>(roll);
    if (!data || (attributesHeld && !attrs) || !rollIsKey) unreadable();
    if (!data) return false;
    // Only files that were read are removed once the library is converted:
    // a damaged one stays with what it still holds.
    if (attrPath) {
        SqPhotoInfoSetOldDataFilePath(mRecord, dataPath);
        if (attrs || !FilePath::doesFileExist(attrPath)) SqPhotoInfoSetOldAttributeFilePath(mRecord, attrPath);
    }
    applyLegacyAttributes(attrs, lastComponent(dataPath));
    return buildLegacyImages(data, attrs, r->libraryVersion, ownFolder);
}

bool KRPhotoInfo::buildLegacyImages(const Ref<NSDictionary> &data, const Ref<NSDictionary> &attrs,
                                    int32_t libraryVersion, const Ref<NSString> &ownFolder) {
    auto root = mDatabase ? mDatabase->root() : nullptr;
    auto source = typed<NSDictionary>(data, "ImageSource");
    if (mDatabase && !source) source = mDatabase->dictionaryOfOldObject(data ? data->objectForKey("ImageSource"_ns) : nullptr);
    auto fileName = lastComponent(typed<NSString>(data, "FileName"));
    if (!root || !fileName) return false;
    auto directory = legacyImageFolder(root, typed<NSString>(source, "Directory"), ownFolder, fileName, libraryVersion);
    if (!directory) return false;
    auto &services = KRImageServices::shared();
    uint32_t format = kKRFormatUnknown;
    if (auto f = typed<NSNumber>(source, "ImageFormat")) format = f->unsignedIntValue();
    else if (auto ext = typed<NSString>(source, "Ext")) format = services.getImageFormatForExtension(ext);
    auto *current = new KRFileImage(KRFileInfo(root, directory->stringByAppendingPathComponent(fileName), format),
                                    uint64_t(std::max(0.0, numberOr(attrs, "FileSize", 0))));
    current->setSize(CGSize{float(numberOr(attrs, "Image_Width", 0)), float(numberOr(attrs, "Image_Height", 0))});
    current->setRotation(float(numberOr(attrs, "Rotation", 0)));
    installImage(&mImages[3], current);
    auto thumbName = NSString::stringWithFormat("%u.jpg"_ns, unsigned(mKey));
    auto thumbFolder = StringUtil::stringFromTable("ImageDB"_ns, "IDBThumbFolderName"_ns);
    auto *thumb = new KRFileImage(
        KRFileInfo(root, directory->stringByAppendingPathComponent(thumbFolder)->stringByAppendingPathComponent(thumbName),
                   kKRFormatJPEG));
    thumb->setSize(CGSize{float(numberOr(attrs, "Thumbnail_Width", 0)), float(numberOr(attrs, "Thumbnail_Height", 0))});
    thumb->setRotation(float(numberOr(attrs, "ThumbRotation", 0)));
    installImage(&mImages[1], thumb);
    auto originalPath = root->stringByAppendingPathComponent(directory)
                            ->stringByAppendingPathComponent(folderName(0))
                            ->stringByAppendingPathComponent(fileName);
    if (FilePath::doesFileExist(originalPath)) {
        KRFileInfo info(root, FilePath::uniqueSubPath(root, originalPath),
                        services.getImageFormatForExtension(fileName->pathExtension()));
        installImage(&mImages[0], new KRFileImage(info, FilePath::sizeAtPath(originalPath, false)));
    }
    return true;
}

KRPhotoInfo *KRPhotoInfo::KRPhotoInfo_fromLegacy(KRLibraryStore *database, const Ref<NSString> &dataPath) {
    IFFPhotoRecordPtr r(IFFPhotoRecordCreate());
    r->legacyTP = dataPath;
    auto *p = new KRPhotoInfo(database, nullptr);
    if (p->initFromArchivedRecord(r.get(), true)) p->fixEditState();
    p->generateUid();
    return p;
}

// ---- Photo to record

void KRPhotoInfo::fillImageRec(IFFPhotoRecord *r) {
    if (!isValid(this) || !r) return;
    requireTransaction();
    IFFPhotoRecordReleaseFields(r);
    *r = IFFPhotoRecord();
    EditListDataInit(&r->editData);
    r->recordVersion = kIFFCurrentRecordVersion;
    r->libraryVersion = kIFFCurrentLibraryVersion;
    if (!hasValidRecord()) return;
    SqPhotoInfo *s = mRecord;
    r->key = mKey;
    r->stackKey = mStackKey;
    r->photoDate = s->photoDate;
    r->eventKey = s->event;
    r->originalEventKey = s->originalEvent ? s->originalEvent : s->event;
    r->isVisible = s->isVisible;
    r->showInLibrary = s->showInLibrary;
    r->isUserHidden = s->isUserHidden;
    r->isOpen = s->isOpen;
    if (s->caption && s->caption->length()) r->caption = s->caption;
    if (s->comments && s->comments->length()) r->comments = s->comments;
    if (mKeywords) r->keywordKeys = mKeywords->keys();
    r->keywordCount = uint32_t(r->keywordKeys.size());
    r->ranking = s->ranking;
    r->readOnly = s->readOnly;
    r->editState = s->editState;
    r->thumbnailVersion = s->thumbnailVersion;
    r->preImportFileSize = uint32_t(SqPhotoInfoPreImportFileSize(s));
    r->thumbCacheIndex = s->thumbCacheIndex;
    r->metaModDate = s->metaModDate;
    r->modificationDate = s->modificationDate;
    r->archiveDate = SqPhotoInfoArchiveDate(s);
    r->archiveFilename = s->archiveFilename;
    r->originalFilename = SqPhotoInfoOriginalFilename(s);
    r->originalPhotoDate = SqPhotoInfoOriginalPhotoDate(s);
    r->originalImageHash = SqPhotoInfoOriginalImageHash(s);
    r->uid = s->uid;
    r->durationSeconds = SqPhotoInfoDurationSeconds(s);
    r->contentVersion = SqPhotoInfoContentVersion(s);
    r->propertiesVersion = SqPhotoInfoPropertiesVersion(s);
    r->cameraModel = s->cameraModel;
    r->isoSpeedRating = s->isoSpeedRating;
    r->flash = s->flash;
    r->shutterSpeed = s->shutterSpeed;
    r->aperture = s->aperture;
    r->focalLength = s->focalLength;
    r->userData = SqPhotoInfoUserData(s);
    r->rawMethodVersion = SqPhotoInfoRawMethodVersion(s);
    r->absoluteDate = SqPhotoInfoAbsoluteDate(s);
    r->absoluteOriginalDate = SqPhotoInfoAbsoluteOriginalDate(s);
    auto text = [](const Ref<NSString> &t) { return t && t->length() ? t : nullptr; };
    r->locationCountry = text(s->locationCountry);
    r->locationState = text(s->locationState);
    r->locationCounty = text(s->locationCounty);
    r->locationCity = text(s->locationCity);
    r->locationPostalCode = text(s->locationPostalCode);
    r->locationStreet = text(s->locationStreet);
    r->gpsLatitude = s->gpsLatitude;
    r->gpsLongitude = s->gpsLongitude;
    int32_t state = s->editState;
    if (state == 1 || state == 3 || state == 4 || state == 5)
        if (auto e = editList()) r->editListObject = e->data();
    for (int32_t slot = 0; slot < kKRImageSlotCount; ++slot) {
        if (!mImages[slot]) continue;
        KRImageDescription d;
        mImages[slot]->copy(d);
        IFFFileImageEntry e;
        e.imageType = uint32_t(slotToPublicKind(slot));
        e.format = d.format;
        e.relativePath = d.relativePath;
        e.aliasPath = d.aliasPath;
        e.width = d.width;
        e.height = d.height;
        e.rotation = d.rotation;
        e.rasterToDisplayRotation = d.rasterToDisplayRotation;
        e.currentToOriginalRotation = d.currentToOriginalRotation;
        e.fileSize = d.fileSize;
        IFFPhotoRecordAddFileImage(r, e);
    }
}
