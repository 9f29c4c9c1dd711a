// Persons: face keys, assigning faces, names, counts and summaries.
#include "FaceDetection/NewFaceDetector.h"

#include "platform/Foundation/NSIndexPath.h"

#include <cstdlib>
#include <string>

namespace {

// A prepared statement, finalized at the end of its scope.
struct Binder {
    sqlite3_stmt *stmt = nullptr;
    ~Binder() { sqlite3_finalize(stmt); }
};

// The integers of a comma-separated key list, written anew; empty when the
// list holds none. Nothing else of the text reaches SQL.
std::string keyListFromText(const Ref<NSString> &text)
{
    std::string out;
    std::string in = kr::toStdString(text);
    const char *p = in.c_str();
    while (*p) {
        char *end = nullptr;
        long long value = std::strtoll(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        if (value >= 0 && value <= UINT32_MAX)
            out += (out.empty() ? "" : ", ") + std::to_string(value);
        p = end;
    }
    return out;
}

} // namespace

int32_t NewFaceDetector::dissociateImageKey(uint32_t photoKey, int32_t faceIndex, bool updateInitialFaceKey)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    int32_t key = createNewFaceKey();
    if (updateInitialFaceKey)
        updateFaceCorrelationFaceKey(key, key, photoKey, faceIndex);
    else
        updateFaceCorrelationFaceKey(key, photoKey, faceIndex);
    return key;
}

void NewFaceDetector::updateFaceCorrelationFaceKey(int32_t faceKey, int32_t initialFaceKey, const Ref<NSArray> &facePaths)
{
    if (!facePaths)
        return;
    beginChangeNotificationTransaction();
    invalidateSimilarFacesCaches();
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        if (mDB) {
            FaceAtomicWrite write(*this);
            bool initial = initialFaceKey != -1;
            Binder b;
            check(sqlite3_prepare_v2(mDB,
                                     initial ? "update detected_face set face_key = ?001, initial_face_key = ?004 where "
                                               "image_key = ?002 and face_index = ?003;"
                                             : "update detected_face set face_key = ?001 where image_key = ?002 and "
                                               "face_index = ?003;",
                                     -1, &b.stmt, nullptr),
                  __LINE__);
            for (const auto &item : *facePaths) {
                auto path = kr_cast<NSIndexPath>(item);
                if (!path || !b.stmt)
                    continue;
                sqlite3_bind_int(b.stmt, 1, faceKey);
                sqlite3_bind_int64(b.stmt, 2, int64_t(path->photoKey()));
                sqlite3_bind_int64(b.stmt, 3, int64_t(path->faceIndex()));
                if (initial)
                    sqlite3_bind_int(b.stmt, 4, initialFaceKey);
                check(sqlite3_step(b.stmt), __LINE__);
                sqlite3_reset(b.stmt);
                afterAtomicWrite([cache = mDetectedFaceCache, path, faceKey, initial, initialFaceKey] {
                    cache->modifyFace(int32_t(path->photoKey()), int32_t(path->faceIndex()), [&](DetectedFaceValues &f) {
                        f.face_key = faceKey;
                        if (initial)
                            f.initial_face_key = initialFaceKey;
                    });
                });
            }
            deleteOrphanFaceNameAndExternal();
        }
    }
    endChangeNotificationTransaction();
}

void NewFaceDetector::updateFaceCorrelationFaceKey(int32_t faceKey, const Ref<NSArray> &facePaths)
{
    updateFaceCorrelationFaceKey(faceKey, -1, facePaths);
}

void NewFaceDetector::updateFaceCorrelationFaceKey(int32_t faceKey, uint32_t photoKey, int32_t faceIndex)
{
    updateFaceCorrelationFaceKey(faceKey, -1, photoKey, faceIndex);
}

void NewFaceDetector::updateFaceCorrelationFaceKey(int32_t faceKey, int32_t initialFaceKey, uint32_t photoKey,
                                                   int32_t faceIndex)
{
    updateFaceCorrelationFaceKey(faceKey, initialFaceKey,
                                 NSArray::arrayWithObject(NSIndexPath::indexPathForPhoto(photoKey, NSUInteger(faceIndex))));
}

bool NewFaceDetector::isFaceKeyNamed(int32_t faceKey)
{
    bool named = false;
    mPersonCache->withPerson(faceKey, [&](KRPerson &p) { named = p.isNamed(); });
    return named;
}

void NewFaceDetector::faceNameInfo(FaceNameInfo *info, int32_t faceKey)
{
    if (!info)
        return;
    *info = {};
    mPersonCache->withPerson(faceKey, [&](KRPerson &p) { *info = {p.name, p.email, p.full_name}; });
}

int32_t NewFaceDetector::addNewFaceNameInfo(const FaceNameInfo &info)
{
    return insertFaceNameInfo(info, 0);
}

void NewFaceDetector::addNewFaceNameInfo(const FaceNameInfo &info, int32_t faceKey)
{
    insertFaceNameInfo(info, faceKey);
}

// The new person's key is the row id taken right after its insert, under the
// lock: the announcements that follow, and other threads, insert rows of
// their own on the same connection.
int32_t NewFaceDetector::insertFaceNameInfo(const FaceNameInfo &info, int32_t faceKey)
{
    int32_t key = 0;
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        if (!mDB)
            return 0;
        beginTransaction();
        Binder b;
        check(sqlite3_prepare_v2(mDB,
                                 faceKey ? "insert into face_name (name, email, full_name, face_key) values(?001, ?002, "
                                           "?003, ?004);"
                                         : "insert into face_name (name, email, full_name) values(?001, ?002, ?003);",
                                 -1, &b.stmt, nullptr),
              __LINE__);
        bool inserted = false;
        if (b.stmt) {
            bindString(info.name, b.stmt, 1);
            bindString(info.email, b.stmt, 2);
            bindString(info.fullName, b.stmt, 3);
            if (faceKey)
                sqlite3_bind_int(b.stmt, 4, faceKey);
            inserted = check(sqlite3_step(b.stmt), __LINE__) == SQLITE_DONE;
        }
        key = int32_t(sqlite3_last_insert_rowid(mDB));
        commitTransaction();
        if (!inserted)
            return key;
    }
    auto person = makeRef<KRPerson>();
    person->face_key = key;
    person->name = info.name;
    person->email = info.email;
    person->full_name = info.fullName;
    afterAtomicWrite([people = mPersonCache, person] { people->addPerson(person); });
    notifyChangedImages(nullptr, NSIndexSet::indexSetWithIndex(NSUInteger(uint32_t(key))));
    return key;
}

void NewFaceDetector::deleteFaceNameWithKey(int32_t faceKey)
{
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        if (!mDB)
            return;
        beginTransaction();
        Binder b;
        if (check(sqlite3_prepare_v2(mDB, "delete from face_name where face_key = ?001;", -1, &b.stmt, nullptr),
                  __LINE__) == SQLITE_OK) {
            sqlite3_bind_int(b.stmt, 1, faceKey);
            check(sqlite3_step(b.stmt), __LINE__);
        }
        mPersonCache->removePersonForKey(faceKey);
        accumulateBackupForFace(uint32_t(faceKey));
        commitTransaction();
    }
    notifyChangedImages(nullptr, NSIndexSet::indexSetWithIndex(NSUInteger(uint32_t(faceKey))));
}

Ref<NSMutableIndexSet> NewFaceDetector::faceKeysWithFilter(int filter)
{
    static const char *const queries[] = {"select face_key from face_name;",
                                          "select face_key from face_name where name isnull;",
                                          "select face_key from face_name where name notnull;"};
    auto keys = NSMutableIndexSet::indexSet();
    if (filter < 0 || filter > 2)
        return keys;
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    queryRows(queries[filter], {}, [&](sqlite3_stmt *s) { keys->addIndex(NSUInteger(uint32_t(sqlite3_column_int(s, 0)))); });
    commitTransaction();
    return keys;
}

NSUInteger NewFaceDetector::uniqueFaceCountWithUnnamed(bool unnamed)
{
    if (unnamed)
        return mPersonCache->count();
    return mPersonCache->filterFaceKeys(nullptr, 1, true)->count();
}

int32_t NewFaceDetector::faceCountForFaceKey(int32_t faceKey)
{
    return int32_t(selectInteger("select count(df.face_index) from detected_face as df where df.face_key = ?001 and "
                                 "df.ignore = 0;",
                                 {faceKey}, 0));
}

Ref<NSMutableArray> NewFaceDetector::mostRecentDetectedFacesForFaceKey(int32_t faceKey, int32_t maxCount)
{
    auto faces = mDetectedFaceCache->mostRecentDetectedFacesForFaceKey(faceKey, maxCount);
    if (faces->count() == 0)
        return nullptr;
    FaceNameInfo names;
    faceNameInfo(&names, faceKey);
    bool named = names.name && names.name->length() > 0;
    auto out = NSMutableArray::array();
    for (const auto &item : *faces) {
        auto info = kr_cast<DetectedFace>(item)->makeFaceRecognitionInfo();
        if (named)
            info->m_isNamed = true;
        out->addObject(info);
    }
    return out;
}

Ref<NSMutableArray> NewFaceDetector::faceInfoInFaceKeys(const Ref<NSIndexSet> &faceKeys)
{
    std::vector<Ref<FaceInfo>> infos;
    const Ref<NSIndexSet> hidden = photoKeyIndexSetForHiddenAndDeletedPhotos();
    if (faceKeys)
        for (NSUInteger key : *faceKeys) {
            auto info = makeRef<FaceInfo>();
            info->faceKey = uint32_t(key);
            info->memberFaceCount = uint32_t(faceCountForFaceKey(int32_t(key)));
            if (info->memberFaceCount > 1)
                if (auto path = keyImageKeyForFaceKey(int32_t(key), nullptr, hidden)) {
                    info->keyImageKey = uint32_t(path->photoKey());
                    info->keyFaceIndex = uint32_t(path->faceIndex());
                }
            infos.push_back(info);
        }
    return sortedByMemberCount(std::move(infos));
}

Ref<FaceInfo> NewFaceDetector::namedFaceInfoForFaceKey(int32_t faceKey)
{
    auto person = mPersonCache->getPersonForKey(faceKey);
    if (!person)
        return nullptr;
    auto info = makeRef<FaceInfo>();
    info->faceKey = uint32_t(faceKey);
    info->name = person->name;
    if (auto path = keyImageKeyForFaceKey(faceKey, nullptr)) {
        info->keyImageKey = uint32_t(path->photoKey());
        info->keyFaceIndex = uint32_t(path->faceIndex());
    }
    info->memberFaceCount = uint32_t(faceCountForFaceKey(faceKey));
    return info;
}

void NewFaceDetector::fillInMemberFacesForFaceInfo(const Ref<FaceInfo> &info)
{
    fillInMemberFacesForFaceInfo(info, Ref<NSString>());
}

void NewFaceDetector::fillInMemberFacesForFaceInfo(const Ref<FaceInfo> &info, const Ref<NSIndexSet> &photoKeys)
{
    fillInMemberFacesForFaceInfo(info, Ref<NSString>(commaSeparatedKeyStringFromIndexSet(photoKeys)));
}

void NewFaceDetector::fillInMemberFacesForFaceInfo(const Ref<FaceInfo> &info, const Ref<NSString> &photoKeys)
{
    if (!info)
        return;
    std::string photos = photoKeys ? keyListFromText(photoKeys) : std::string();
    bool limited = photoKeys != nullptr;
    bool bySet = info->faceKey == 0 && info->faceKeySet && info->faceKeySet->count() > 0;
    std::string sql = "select df.image_key, df.face_index from detected_face as df where ";
    if (bySet)
        sql += "df.ignore = 0 and df.rejected = 0 and df.face_key in (" +
               keyListFromText(commaSeparatedKeyStringFromIndexSet(info->faceKeySet)) + ")";
    else
        sql += "df.face_key = ?001 and df.ignore = 0 and df.rejected = 0";
    if (limited)
        sql += " and df.image_key in (" + photos + ")";
    sql += " order by df.confidence desc;";
    auto members = NSMutableArray::array();
    auto addMember = [&](sqlite3_stmt *s) {
        members->addObject(NSIndexPath::indexPathForPhoto(NSUInteger(uint32_t(sqlite3_column_int(s, 0))),
                                                         NSUInteger(sqlite3_column_int(s, 1))));
    };
    if (bySet)
        queryRows(sql.c_str(), {}, addMember);
    else
        queryRows(sql.c_str(), {info->faceKey}, addMember);
    info->memberFaceCount = uint32_t(members->count());
    info->memberFaces = members;
}

Ref<NSMutableArray> NewFaceDetector::personToolTipsForImageKey(uint32_t photoKey, CGRect rect, bool includeIgnored)
{
    auto indices = NSMutableIndexSet::indexSet();
    queryRows("select face_index from detected_face where image_key = ?001 and rejected = 0;", {photoKey},
              [&](sqlite3_stmt *s) {
                  if (sqlite3_column_int(s, 0) >= 0)
                      indices->addIndex(NSUInteger(sqlite3_column_int(s, 0)));
              });
    return personToolTipsForImageKey(photoKey, indices, rect, includeIgnored);
}

Ref<NSMutableArray> NewFaceDetector::personToolTipsForImageKey(uint32_t photoKey, const Ref<NSIndexSet> &faceIndices,
                                                               CGRect rect, bool includeIgnored)
{
    auto tips = NSMutableArray::array();
    if (!faceIndices)
        return tips;
    for (NSUInteger index : *faceIndices) {
        CGRect faceRect = rectForFace(int32_t(index), photoKey, rect, nullptr);
        int32_t faceKey = 0, ignored = 0, owner = 0;
        Ref<NSString> name;
        bool seen = false;
        queryRows(includeIgnored ? "select fn.face_key, fn.name, df.ignore, df.owner_service_key from face_name fn, "
                                   "detected_face as df where df.image_key = ?001 and df.face_index = ?002 and "
                                   "df.face_key = fn.face_key;"
                                 : "select fn.face_key, fn.name, df.ignore, df.owner_service_key from face_name fn, "
                                   "detected_face as df where df.image_key = ?001 and df.face_index = ?002 and "
                                   "df.face_key = fn.face_key and df.ignore = 0;",
                  {photoKey, index}, [&](sqlite3_stmt *s) {
                      if (seen)
                          return;
                      seen = true;
                      faceKey = sqlite3_column_int(s, 0);
                      name = stringFromStatement(s, 1);
                      ignored = sqlite3_column_int(s, 2);
                      owner = sqlite3_column_int(s, 3);
                  });
        if (faceKey == 0)
            continue;
        auto tip = makeRef<KRPersonToolTipContent>();
        tip->setFaceRect(faceRect);
        tip->setImageKey(photoKey);
        tip->setFaceIndex(int32_t(index));
        tip->setFaceKey(faceKey);
        tip->setOwnerServiceKey(owner);
        tip->setIgnored(ignored != 0);
        tip->setFaceName(name);
        tips->addObject(tip);
    }
    return tips;
}

Ref<NSIndexSet> NewFaceDetector::photoKeyIndexSetForHiddenAndDeletedPhotos()
{
    auto keys = mLibrary ? mLibrary->hiddenOrDeletedPhotoKeys() : nullptr;
    return keys ? keys : NSIndexSet::indexSet();
}

Ref<NSString> NewFaceDetector::photoKeyStringForHiddenAndDeletedPhotos()
{
    return commaSeparatedKeyStringFromIndexSet(photoKeyIndexSetForHiddenAndDeletedPhotos());
}
