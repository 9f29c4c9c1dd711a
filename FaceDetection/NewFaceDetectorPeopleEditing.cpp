// People editing: names, key photos, merging persons, the manual order of
// the people grid, person attributes and the detail flag, and small counts.
#include "FaceDetection/NewFaceDetector.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSNumber.h"

namespace {

bool hasText(const Ref<NSString> &text) { return text && text->length() > 0; }

Ref<NSIndexSet> keySet(int32_t key) { return NSIndexSet::indexSetWithIndex(NSUInteger(uint32_t(key))); }

Ref<NSString> nilWhenEmpty(const Ref<NSString> &text) { return hasText(text) ? text : nullptr; }

} // namespace

void NewFaceDetector::updateFaceNameInfo(const FaceNameInfo *info, int32_t faceKey)
{
    if (!info || (!info->name && !info->email && !info->fullName))
        return;
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        FaceAtomicWrite write(*this);
        FaceNameInfo current;
        if (mPersonCache->withPerson(faceKey, [&](KRPerson &p) { current.name = p.name; })) {
            if (info->name && hasText(current.name) != hasText(info->name))
                invalidateSimilarFacesCaches();
            afterAtomicWrite([people = mPersonCache, faceKey, fields = *info] {
                people->withPerson(faceKey, [&](KRPerson &p) {
                    if (fields.name)
                        p.name = fields.name;
                    if (fields.email)
                        p.email = fields.email;
                    if (fields.fullName)
                        p.full_name = fields.fullName;
                });
            });
        }
        std::string sql = "update face_name set";
        const char *separator = "";
        const std::pair<bool, const char *> pieces[] = {
            {bool(info->name), " name = ?001"}, {bool(info->email), " email = ?002"}, {bool(info->fullName), " full_name = ?003"}};
        for (const auto &[present, piece] : pieces)
            if (present) {
                sql += separator;
                sql += piece;
                separator = ",";
            }
        sql += " where face_key = ?004;";
        runStatement(sql.c_str(), {info->name, info->email, info->fullName, faceKey});
        if (info->email)
            runStatement("delete from face_external where face_key = ?001;", {faceKey});
        std::vector<std::pair<int64_t, int64_t>> faces;
        queryRows("select image_key, face_index from detected_face where face_key = ?001;", {faceKey},
                  [&](sqlite3_stmt *s) { faces.emplace_back(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)); });
        runForEachRow("delete from detected_face_external where image_key = ?001 and face_index = ?002 and "
                      "publication_uid isnull;",
                      faces.size(), [&](sqlite3_stmt *s, size_t i) { bindValues(s, {faces[i].first, faces[i].second}); });
        accumulateBackupForFace(uint32_t(faceKey));
        if (!write.end())
            return;
    }
    notifyChangedImages(nullptr, keySet(faceKey));
}

void NewFaceDetector::setKeyImageKey(uint32_t photoKey, int32_t faceKey)
{
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        FaceAtomicWrite write(*this);
        const int64_t key = selectInteger("select image_key from detected_face where face_key = ?001 and image_key = ?002;",
                                          {faceKey, photoKey}, 0);
        runStatement("update face_name set key_image_key = ?001 where face_key = ?002;", {key, faceKey});
        afterAtomicWrite([people = mPersonCache, faceKey, key] {
            people->withPerson(faceKey, [&](KRPerson &p) { p.key_image_key = int32_t(key); });
        });
        if (!write.end())
            return;
    }
    notifyChangedImages(nullptr, keySet(faceKey));
}

Ref<NSIndexPath> NewFaceDetector::keyImageKeyForFaceKey(int32_t faceKey, const Ref<NSIndexSet> &limitToPhotoKeys)
{
    return keyImageKeyForFaceKey(faceKey, limitToPhotoKeys, photoKeyIndexSetForHiddenAndDeletedPhotos());
}

Ref<NSIndexPath> NewFaceDetector::keyImageKeyForFaceKey(int32_t faceKey, const Ref<NSIndexSet> &limitToPhotoKeys,
                                                        const Ref<NSIndexSet> &hidden)
{
    const bool limited = limitToPhotoKeys && limitToPhotoKeys->count() > 0;
    auto accepted = [&](int64_t photo) {
        return !hidden->containsIndex(NSUInteger(photo)) && (!limited || limitToPhotoKeys->containsIndex(NSUInteger(photo)));
    };
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    bool seen = false, found = false;
    int64_t photo = 0, index = 0;
    auto take = [&](sqlite3_stmt *s) {
        if (seen)
            return;
        if (accepted(sqlite3_column_int64(s, 0))) {
            photo = sqlite3_column_int64(s, 0), index = sqlite3_column_int64(s, 1);
            found = true;
        }
    };
    queryRows("select fn.key_image_key, df.face_index from face_name as fn, detected_face as df where fn.face_key = "
              "?001 and fn.face_key = df.face_key and fn.key_image_key = df.image_key and df.ignore = 0;",
              {faceKey}, [&](sqlite3_stmt *s) {
                  take(s);
                  seen = true;  // only the first row counts
              });
    if (!found) {
        seen = false;
        queryRows("select df.image_key, df.face_index from detected_face as df where df.face_key = ?001 and df.ignore = "
                  "0 order by df.confidence desc;",
                  {faceKey}, [&](sqlite3_stmt *s) {
                      take(s);
                      seen = found;
                  });
        if (found)
            setKeyImageKey(uint32_t(photo), faceKey);
    }
    return NSIndexPath::indexPathForPhoto(found ? NSUInteger(photo) : 0, found ? NSUInteger(index) : 0);
}

void NewFaceDetector::mergeFaceKeys(const std::vector<int32_t> *sourceFaceKeys, int32_t targetFaceKey,
                                    bool updateInitialFaceKey)
{
    if (!sourceFaceKeys)
        return;
    std::vector<int32_t> sources;
    for (int32_t key : *sourceFaceKeys)
        if (key != targetFaceKey)
            sources.push_back(key);  // the target is never folded into itself
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return;
    beginChangeNotificationTransaction();
    {
        FaceAtomicWrite write(*this);
        mergeNames(sources, targetFaceKey);
        if (!hasText(externalReferenceForFaceKey(targetFaceKey, 1)))
            for (int32_t source : sources)
                if (auto reference = externalReferenceForFaceKey(source, 1); hasText(reference)) {
                    updateExternalReference(reference, 1, targetFaceKey);
                    break;
                }
        invalidateSimilarFacesCaches();
        notifyChangedImages(nullptr, keySet(targetFaceKey));
        const char *move = updateInitialFaceKey
                               ? "update detected_face set face_key = ?001, initial_face_key = ?003 where face_key = ?002;"
                               : "update detected_face set face_key = ?001 where face_key = ?002;";
        for (int32_t source : sources) {
            afterAtomicWrite([cache = mDetectedFaceCache, people = mPersonCache, source, targetFaceKey,
                              updateInitialFaceKey] {
                cache->changeFaceKey(source, targetFaceKey, updateInitialFaceKey);
                people->removePersonForKey(source);
            });
            notifyChangedImages(nullptr, keySet(source));
            if (updateInitialFaceKey)
                runStatement(move, {targetFaceKey, source, targetFaceKey});
            else
                runStatement(move, {targetFaceKey, source});
            runStatement("delete from face_name where face_key = ?001;", {source});
            accumulateBackupForFace(uint32_t(source));
            runStatement("delete from face_external where face_key = ?001;", {source});
        }
        write.end();
    }
    endChangeNotificationTransaction();
}

// The target keeps any name it has; else it takes the fields of the first
// source that has one of them.
void NewFaceDetector::mergeNames(const std::vector<int32_t> &sources, int32_t targetFaceKey)
{
    FaceNameInfo names;
    faceNameInfo(&names, targetFaceKey);
    auto anyText = [](const FaceNameInfo &n) { return hasText(n.name) || hasText(n.email) || hasText(n.fullName); };
    if (anyText(names))
        return;
    for (int32_t source : sources) {
        faceNameInfo(&names, source);
        if (anyText(names))
            break;
    }
    names = {nilWhenEmpty(names.name), nilWhenEmpty(names.email), nilWhenEmpty(names.fullName)};
    if (names.name || names.email || names.fullName)
        updateFaceNameInfo(&names, targetFaceKey);
}

void NewFaceDetector::storeFaceKeyManualOrder(const std::vector<int32_t> *faceKeys)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return;
    FaceAtomicWrite write(*this);
    execute("update face_name set manual_order = 999999;", __LINE__);
    afterAtomicWrite([people = mPersonCache] { people->resetManualOrder(); });
    const std::vector<int32_t> keys = faceKeys ? *faceKeys : std::vector<int32_t>();
    runForEachRow("update face_name set manual_order = ?001 where face_key = ?002;", keys.size(),
                  [&](sqlite3_stmt *s, size_t i) { bindValues(s, {int64_t(i), keys[i]}); });
    afterAtomicWrite([people = mPersonCache, keys] {
        for (size_t i = 0; i < keys.size(); ++i)
            people->withPerson(keys[i], [&](KRPerson &p) { p.manual_order = int32_t(i); });
    });
}

Ref<NSMutableDictionary> NewFaceDetector::faceManualSortOrder()
{
    std::vector<std::pair<int64_t, int64_t>> rows;
    queryRows("select face_key,manual_order from face_name", {},
              [&](sqlite3_stmt *s) { rows.emplace_back(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)); });
    auto order = NSMutableDictionary::dictionaryWithCapacity(rows.size());
    for (const auto &[key, position] : rows)
        order->setObject(NSNumber::numberWithInt(int(position)), NSNumber::numberWithInt(int(key)));
    return order;
}

id NewFaceDetector::attributeForKey(const id &key, int32_t personKey)
{
    id value;
    mPersonCache->withPerson(personKey, [&](KRPerson &p) { value = p.attributeForKey(key); });
    return value;
}

void NewFaceDetector::setAttribute(const id &value, const id &key, int32_t personKey, bool skipWrite)
{
    Ref<NSData> attrs;
    if (!key || !mPersonCache->withPerson(personKey, [&](KRPerson &p) {
            if (!p.attrs)
                p.attrs = NSMutableDictionary::dictionary();
            p.setAttribute(value, key);
            attrs = bindableAttributes(p.attrs);
        }))
        return;
    if (skipWrite)
        return;
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return;
    FaceAtomicWrite write(*this);
    runStatement("update face_name_blob set attrs = ?001 where face_key = ?002;", {attrs, personKey});
    if (sqlite3_changes(mDB) == 0)  // a person made after the migration has no attribute row yet
        runStatement("insert into face_name_blob (face_key, attrs) values (?001, ?002);", {personKey, attrs});
}

Ref<NSData> NewFaceDetector::bindableAttributes(const Ref<NSDictionary> &attributes)
{
    if (!attributes || attributes->count() == 0)
        return nullptr;
    return NSArchiver::archivedDataWithRootObject(attributes);
}

bool NewFaceDetector::detailShowsFacesForFaceKey(int32_t faceKey)
{
    bool shows = false;
    mPersonCache->withPerson(faceKey, [&](KRPerson &p) { shows = p.detail_shows_faces != 0; });
    return shows;
}

void NewFaceDetector::setDetailShowsFaces(int detailShowsFaces, int32_t faceKey)
{
    const int value = detailShowsFaces == 1 ? 1 : 0;
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    FaceAtomicWrite write(*this);
    runStatement("update face_name set detail_shows_faces = ?001 where face_key = ?002;", {value, faceKey});
    afterAtomicWrite([people = mPersonCache, faceKey, value] {
        people->withPerson(faceKey, [&](KRPerson &p) { p.detail_shows_faces = value; });
    });
}

int32_t NewFaceDetector::faceCount(uint32_t photoKey)
{
    return int32_t(mDetectedFaceCache->faceIndicesForImageKey(int32_t(photoKey), false)->count());
}

int32_t NewFaceDetector::numberOfFacesWithFeatureData(uint32_t photoKey)
{
    int32_t count = 0;
    if (Ref<NSArray> faces = detectedFacesForImageKey(photoKey))
        for (const auto &item : *faces)
            if (auto face = kr_cast<FaceRecognitionInfo>(item); face && face->m_faceData && face->m_faceSkinScore > 0.25f)
                ++count;
    return count;
}

void NewFaceDetector::getNeighborsOfFaceKey(int32_t faceKey, int sortOrder, int32_t *prevFaceKey, int32_t *nextFaceKey)
{
    mPersonCache->getNeighborsOfFaceKey(faceKey, sortOrder, prevFaceKey, nextFaceKey);
}
