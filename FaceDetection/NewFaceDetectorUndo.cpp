// Snapshots of persons and faces for undo and redo of people edits, and
// putting a snapshot back.
#include "FaceDetection/FaceKeyState.h"
#include "FaceDetection/NewFaceDetector.h"

#include <algorithm>
#include <set>

namespace {

constexpr int32_t kRestoredFaceInsertKey = 3;

std::string keyList(const std::vector<int32_t> &keys)
{
    std::string list;
    for (int32_t key : keys)
        list += (list.empty() ? "" : ", ") + std::to_string(key);
    return list;
}

Ref<NSIndexSet> keySet(int64_t key) { return NSIndexSet::indexSetWithIndex(NSUInteger(uint32_t(key))); }

// Binds doubles at first, first + 1 ... or NULL in all when every value is 0.
void bindRealsOrNull(sqlite3_stmt *stmt, int first, std::initializer_list<double> values)
{
    const bool allZero = std::all_of(values.begin(), values.end(), [](double v) { return v == 0.0; });
    int index = first;
    for (double v : values) {
        if (allZero)
            sqlite3_bind_null(stmt, index++);
        else
            sqlite3_bind_double(stmt, index++, v);
    }
}

} // namespace

const char *const NewFaceDetector::kDetectedFaceEntryInsert =
    "insert into detected_face (image_key, face_index, width, height, topLeftX, topLeftY, topRightX, topRightY, "
    "bottomLeftX, bottomLeftY, bottomRightX, bottomRightY, confidence, sharpness, dateCreated, exposureValue, "
    "rejected, faceCount, userX, userY, userW, userH, ignore, tile_face_position, face_angle, face_flags, "
    "face_direction_angle, face_skin_score, face_key, initial_face_key, owner_service_key) values (?001, ?002, ?003, "
    "?004, ?005, ?006, ?007, ?008, ?009, ?010, ?011, ?012, ?013, ?014, ?015, ?016, ?017, ?018, ?019, ?020, ?021, "
    "?022, ?023, ?024, ?025, ?026, ?027, ?028, ?029, ?030, ?031)";

void NewFaceDetector::bindDetectedFaceEntry(sqlite3_stmt *s, const DetectedFaceState &e)
{
    bindValues(s, {e.image_key, e.face_index, e.width, e.height});
    bindRealsOrNull(s, 5, {e.topLeftX, e.topLeftY, e.topRightX, e.topRightY, e.bottomLeftX, e.bottomLeftY,
                           e.bottomRightX, e.bottomRightY});
    const double reals[] = {e.confidence, e.sharpness, e.dateCreated, e.exposureValue};
    for (int i = 0; i < 4; ++i)
        sqlite3_bind_double(s, 13 + i, reals[i]);
    sqlite3_bind_int(s, 17, e.rejected);
    sqlite3_bind_int(s, 18, e.faceCount);
    bindRealsOrNull(s, 19, {e.userX, e.userY, e.userW, e.userH});
    sqlite3_bind_int(s, 23, e.ignore);
    sqlite3_bind_int(s, 24, e.tile_face_position);
    sqlite3_bind_double(s, 25, e.face_angle);
    sqlite3_bind_int(s, 26, e.face_flags);
    sqlite3_bind_double(s, 27, e.face_direction_angle);
    sqlite3_bind_double(s, 28, e.face_skin_score);
    sqlite3_bind_int(s, 29, e.face_key);
    sqlite3_bind_int(s, 30, e.initial_face_key);
    sqlite3_bind_int(s, 31, e.owner_service_key);
}

// -- Capturing --

Ref<FaceKeyState> NewFaceDetector::gatherStateForFaceKeys(const std::vector<int32_t> *faceKeys)
{
    auto state = makeRef<FaceKeyState>();
    if (faceKeys)
        state->setFaceKeys(*faceKeys);
    const std::string list = keyList(state->faceKeys());
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    for (int32_t key : state->faceKeys())
        mPersonCache->withPerson(key, [&](KRPerson &p) { state->addFaceNameEntry(Ref<KRPerson>(&p)); });
    queryRows(("select image_key, face_index, face_key from detected_face where face_key in (" + list + ");").c_str(), {},
              [&](sqlite3_stmt *s) {
                  const FaceCorrelationState entry{sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 2)};
                  state->addFaceCorrelationEntry(&entry);
              });
    queryRows(("select face_key, service_key, reference from face_external where face_key in (" + list + ");").c_str(),
              {}, [&](sqlite3_stmt *s) {
                  const FaceExternalState entry{sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), stringFromStatement(s, 2)};
                  state->addFaceExternalEntry(&entry);
              });
    commitTransaction();
    return state;
}

Ref<FaceKeyState> NewFaceDetector::gatherStateForFaceIndexPaths(const Ref<NSArray> &paths)
{
    std::set<int32_t> keys;
    std::vector<Ref<NSIndexPath>> faces;
    if (paths)
        for (const auto &item : *paths)
            if (auto path = kr_cast<NSIndexPath>(item)) {
                faces.push_back(path);
                keys.insert(faceKeyForPhotoKey(uint32_t(path->photoKey()), int32_t(path->faceIndex())));
            }
    const std::vector<int32_t> covered(keys.begin(), keys.end());
    Ref<FaceKeyState> state = gatherStateForFaceKeys(&covered);
    state->setFaceIndexPaths(paths ? paths : NSArray::array());
    for (const auto &path : faces)
        gatherDetectedFaceStateIn(state.get(), uint32_t(path->photoKey()), int32_t(path->faceIndex()));
    return state;
}

// -- Restoring --

void NewFaceDetector::restoreFaceKeyState(const Ref<FaceKeyState> &state)
{
    if (!state)
        return;
    beginChangeNotificationTransaction();
    const std::string list = keyList(state->faceKeys());
    for (int32_t key : state->faceKeys())
        notifyChangedImages(nullptr, keySet(key));
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        if (mDB) {
            FaceAtomicWrite write(*this);
            if (state->faceIndexPaths())
                restoreFaces(*state);
            accumulateBackupForQueriedFaces(
                ("select distinct face_key from face_name where face_key in (" + list + ")").c_str());
            for (const char *table : {"face_name", "face_name_blob", "face_external"})
                runStatement(("delete from " + std::string(table) + " where face_key in (" + list + ");").c_str(), {});
            restorePersons(*state);
            restoreCorrelations(*state);
            write.end();
        }
    }
    endChangeNotificationTransaction();
}

void NewFaceDetector::restoreFaces(const FaceKeyState &state)
{
    std::set<uint64_t> restored;
    for (int32_t i = 0; i < state.detectedFaceEntryCount(); ++i)
        restored.insert(DetectedFaceCacheKey(state.detectedFaceEntryAtIndex(i)->image_key,
                                             state.detectedFaceEntryAtIndex(i)->face_index));
    for (const char *table : {"detected_face", "detected_face_blob"}) {
        const std::string sql = "delete from " + std::string(table) + " where image_key = ?001 and face_index = ?002;";
        for (const auto &item : *state.faceIndexPaths()) {
            auto path = kr_cast<NSIndexPath>(item);
            const auto photo = uint32_t(path->photoKey());
            const auto index = int32_t(path->faceIndex());
            runStatement(sql.c_str(), {photo, index});
            notifyChangedImages(keySet(photo), nullptr);
            accumulateBackupForImage(photo);
            if (!restored.count(DetectedFaceCacheKey(int32_t(photo), index)))  // gone for good: out of the cache too
                afterAtomicWrite([cache = mDetectedFaceCache, photo, index] {
                    cache->removeDetectedFaceForImage(int32_t(photo), index);
                });
        }
    }
    if (sqlite3_stmt *insert = cachePreparedStatement(kDetectedFaceEntryInsert, kRestoredFaceInsertKey)) {
        for (int32_t i = 0; i < state.detectedFaceEntryCount(); ++i) {
            const DetectedFaceState entry = *state.detectedFaceEntryAtIndex(i);
            bindDetectedFaceEntry(insert, entry);
            check(sqlite3_step(insert), __LINE__);
            sqlite3_reset(insert);
            afterAtomicWrite([cache = mDetectedFaceCache, entry] {
                if (!cache->modifyFace(entry.image_key, entry.face_index,
                                       [&](DetectedFaceValues &f) { DetectedFaceValuesSetFromEntry(f, entry); })) {
                    auto face = makeRef<DetectedFace>();
                    DetectedFaceValuesSetFromEntry(*face, entry);
                    cache->addDetectedFace(face);
                }
            });
            notifyChangedImages(keySet(entry.image_key), nullptr);
        }
        sqlite3_reset(insert);
    }
    std::vector<FaceBlobRow> blobs;
    for (int32_t i = 0; i < state.detectedFaceEntryCount(); ++i) {
        const DetectedFaceState *entry = state.detectedFaceEntryAtIndex(i);
        blobs.push_back({entry->image_key, entry->face_index, entry->recogBuffer, entry->histogram64Buffer});
        notifyChangedImages(keySet(entry->image_key), nullptr);
    }
    insertFaceBlobRows(blobs);
}

void NewFaceDetector::restorePersons(const FaceKeyState &state)
{
    const std::vector<Ref<KRPerson>> &entries = state.faceNameEntries();
    runForEachRow("insert into face_name (face_key, name, email, key_image_key, similar_faces_cached, similar_faces_open, "
                  "full_name, manual_order, detail_shows_faces) values (?001, ?002, ?003, ?004, ?005, ?006, ?007, ?008, "
                  "?009)",
                  entries.size(), [&](sqlite3_stmt *s, size_t i) {
                      const KRPerson &e = *entries[i];
                      bindValues(s, {e.face_key, e.name, e.email, e.key_image_key, e.similar_faces_cached,
                                     e.similar_faces_open, e.full_name, e.manual_order, e.detail_shows_faces});
                  });
    runForEachRow("insert into face_name_blob (face_key, attrs) values (?001, ?002)", entries.size(),
                  [&](sqlite3_stmt *s, size_t i) { bindValues(s, {entries[i]->face_key, bindableAttributes(entries[i]->attrs)}); });
    std::set<int32_t> kept;
    for (const auto &entry : entries) {
        kept.insert(entry->face_key);
        afterAtomicWrite([people = mPersonCache, entry] {
            // The entry's attributes themselves, not a copy.
            auto restore = [&](KRPerson &p) { static_cast<KRPersonValues &>(p) = *entry; };
            if (!people->withPerson(entry->face_key, restore)) {
                auto person = makeRef<KRPerson>();
                restore(*person);
                people->addPerson(person);
            }
        });
        notifyChangedImages(nullptr, keySet(entry->face_key));
    }
    for (int32_t key : state.faceKeys())
        if (!kept.count(key))  // a covered person the state lacks is gone from the cache as from the file
            afterAtomicWrite([people = mPersonCache, key] { people->removePersonForKey(key); });
}

void NewFaceDetector::restoreCorrelations(const FaceKeyState &state)
{
    for (const auto &entry : state.correlationEntries()) {
        runStatement("update detected_face set face_key = ?003 where image_key = ?001 and face_index = ?002;",
                     {entry.image_key, entry.face_index, entry.face_key});
        afterAtomicWrite([cache = mDetectedFaceCache, entry] {
            cache->modifyFace(entry.image_key, entry.face_index, [&](DetectedFaceValues &f) { f.face_key = entry.face_key; });
        });
        notifyChangedImages(keySet(entry.image_key), keySet(entry.face_key));
    }
    for (const auto &entry : state.externalEntries())
        runStatement("insert into face_external (face_key, service_key, reference) values (?001, ?002, ?003)",
                     {entry.face_key, entry.service_key, entry.reference});
    for (const auto &entry : state.externalEntries())
        notifyChangedImages(nullptr, keySet(entry.face_key));
}
