// People queries: which photos show which persons, summaries of named and
// unnamed persons, the people grid's model, name completion and the titles
// of albums made from persons.
#include "FaceDetection/NewFaceDetector.h"

#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "support/Prefetch.h"
#include "platform/Foundation/NSNumber.h"

#include <algorithm>
#include <optional>
#include <set>

namespace {

std::unique_ptr<KeySet> keySetOf(const Ref<NSIndexSet> &keys)
{
    auto set = std::make_unique<KeySet>();
    if (keys)
        for (NSUInteger key : *keys)
            set->insert(Key(key));
    return set;
}

bool hasText(const Ref<NSString> &text) { return text && text->length() > 0; }

// The strings of the persons of an earlier reading, met in ascending face
// key order as the people rows come, and this reading's strings as they are
// read: a column holding the very text an earlier string was read from gives
// that string again, without a look at the string itself.
class PersonStrings {
public:
    using Person = KRPersonReadStrings::Person;

    explicit PersonStrings(const KRPeopleModel *earlier) : mEarlier(earlier ? &earlier->readStrings() : nullptr)
    {
        if (mEarlier && !std::is_sorted(mEarlier->persons.begin(), mEarlier->persons.end(),
                                        [](const Person &a, const Person &b) { return a.faceKey < b.faceKey; }))
            mEarlier = nullptr;
        if (mEarlier) {
            mNow.persons.reserve(mEarlier->persons.size());
            mNow.text.reserve(mEarlier->text.size());
            mNow.nameKeys.reserve(mEarlier->nameKeys.size());
        }
    }
    size_t count() const { return mEarlier ? mEarlier->persons.size() : 0; }

    // The person's name, email and full name off the row's columns, and the
    // name's key onto `nameKeys`: an earlier name's key with the name.
    void read(sqlite3_stmt *s, int32_t faceKey, const int (&columns)[KRPersonReadStrings::kFields],
              Ref<NSString> *const (&out)[KRPersonReadStrings::kFields], std::u16string &nameKeys)
    {
        const Person *was = find(faceKey);
        Person &now = mNow.persons.emplace_back();
        now.faceKey = faceKey;
        now.begin = mNow.text.size();
        for (int f = 0; f < KRPersonReadStrings::kFields; ++f) {
            const char *column = reinterpret_cast<const char *>(sqlite3_column_text(s, columns[f]));
            const std::string_view text = column ? column : "";  // up to its first NUL, as a string reads it
            if (was && earlierText(*was, f) == text)
                now.strings[f] = was->strings[f];
            else
                now.strings[f] = NewFaceDetector::stringFromStatement(s, columns[f]);
            mNow.text.append(text);
            now.ends[f] = mNow.text.size();
            *out[f] = now.strings[f];
        }
        now.nameKeyBegin = mNow.nameKeys.size();
        if (was && was->strings[0] == now.strings[0]) {
            mNow.nameKeys.append(mEarlier->nameKeys, was->nameKeyBegin, was->nameKeyEnd - was->nameKeyBegin);
        } else {
            KRPersonInfo named;
            named.name = now.strings[0];
            KRPersonInfoSorter::appendNameKey(named, mNow.nameKeys);
        }
        now.nameKeyEnd = mNow.nameKeys.size();
        nameKeys.append(mNow.nameKeys, now.nameKeyBegin, now.nameKeyEnd - now.nameKeyBegin);
    }
    KRPersonReadStrings take() { return std::move(mNow); }

private:
    // The earlier person of the key; keys asked for never go down. The
    // strings of a person some way on are asked for meanwhile: taking one
    // writes its count, and the earlier strings lie all over the heap.
    const Person *find(int32_t faceKey)
    {
        if (!mEarlier)
            return nullptr;
        const std::vector<Person> &persons = mEarlier->persons;
        while (mNext < persons.size() && persons[mNext].faceKey < faceKey)
            ++mNext;
        constexpr size_t kAhead = 8;
        if (mNext + kAhead < persons.size())
            for (const Ref<NSString> &string : persons[mNext + kAhead].strings)
                SupportPrefetch(string.get(), sizeof(NSObject));
        return mNext < persons.size() && persons[mNext].faceKey == faceKey ? &persons[mNext] : nullptr;
    }
    std::string_view earlierText(const Person &person, int field) const
    {
        const size_t from = field > 0 ? person.ends[field - 1] : person.begin;
        return std::string_view(mEarlier->text).substr(from, person.ends[field] - from);
    }

    const KRPersonReadStrings *mEarlier;
    size_t mNext = 0;
    KRPersonReadStrings mNow;
};

// The condition of one completion field by match type; nullptr outside 1-4.
const char *matchCondition(int matchType, bool fullName)
{
    static const char *const name[] = {"%@ caseInsensitiveDiacriticalHasPrefix(name, ?001)",
                                       "%@ caseInsensitiveDiacriticalHasSuffix(name, ?001)",
                                       "%@ caseInsensitiveDiacriticalMatches(name, ?001)",
                                       "%@ caseInsensitiveDiacriticalContains(name, ?001)"};
    static const char *const full[] = {"%@ caseInsensitiveDiacriticalHasPrefix (full_name, ?003)",
                                       "%@ caseInsensitiveDiacriticalHasSuffix (full_name, ?003)",
                                       "%@ caseInsensitiveDiacriticalMatches (full_name, ?003)",
                                       "%@ caseInsensitiveDiacriticalContains (full_name, ?003)"};
    if (matchType < 1 || matchType > 4)
        return nullptr;
    return (fullName ? full : name)[matchType - 1];
}

// The e-mail's LIKE pattern by match type (the text is not escaped).
Ref<NSString> emailPattern(const Ref<NSString> &email, int matchType)
{
    switch (matchType) {
    case 1: return NSString::stringWithFormat("%@%%"_ns, email);
    case 2: return NSString::stringWithFormat("%%%@"_ns, email);
    case 3: return email;
    case 4: return NSString::stringWithFormat("%%%@%%"_ns, email);
    default: return nullptr;
    }
}

} // namespace

// -- Photo and face key sets --

std::unique_ptr<KeySet> NewFaceDetector::photoKeysForFaceKeys(const Ref<KeyMgr> &faceKeys)
{
    // No list (a nil list's key set is nil): faces of any person.
    return keySetOf(mDetectedFaceCache->photoKeysForFaceKeys(faceKeys ? faceKeys->keysAsIndexSet() : nullptr));
}

std::unique_ptr<KeySet> NewFaceDetector::photoKeysForFaceKey(uint32_t faceKey)
{
    return keySetOf(mDetectedFaceCache->photoKeysForFaceKeys(NSIndexSet::indexSetWithIndex(faceKey)));
}

std::unique_ptr<KeySet> NewFaceDetector::photoKeysForUnnamedFaces()
{
    return keySetOf(mDetectedFaceCache->photoKeysForFaceKeys(mPersonCache->filterFaceKeys(nullptr, 0, false)));
}

std::unique_ptr<KeySet> NewFaceDetector::photoKeysForNamedFaces()
{
    return keySetOf(mDetectedFaceCache->photoKeysForFaceKeys(mPersonCache->filterFaceKeys(nullptr, 1, false)));
}

std::unique_ptr<KeySet> NewFaceDetector::photoKeysWithCorrelatedFaces()
{
    return keySetOf(mDetectedFaceCache->photoKeysForFaceKeys(nullptr));
}

std::unique_ptr<KeySet> NewFaceDetector::faceKeysForPhotoKey(uint32_t photoKey)
{
    auto keys = std::make_unique<KeySet>();
    queryRows("select distinct df.face_key from detected_face as df where df.image_key = ?001 and df.ignore = 0 order by "
              "df.face_key asc;",
              {photoKey}, [&](sqlite3_stmt *s) { keys->insert(Key(uint32_t(sqlite3_column_int(s, 0)))); });
    return keys;
}

// -- Faces of a photo --

Ref<NSArray> NewFaceDetector::detectedFacesForImageKey(uint32_t photoKey)
{
    auto out = NSMutableArray::array();
    Ref<NSArray> faces = mDetectedFaceCache->detectedFacesForPhotoKey(int32_t(photoKey));
    for (const auto &item : *faces) {
        auto info = kr_cast<DetectedFace>(item)->makeFaceRecognitionInfo();
        FaceNameInfo names;
        faceNameInfo(&names, int32_t(info->m_faceKey));
        info->m_isNamed = hasText(names.name);
        out->addObject(info);
    }
    return out->count() ? Ref<NSArray>(out) : nullptr;
}

Ref<NSArray> NewFaceDetector::faceRecognitionInfoOrderedByFaceKeyThenDateWithKeys(const Ref<NSArray> &faceKeys)
{
    Ref<NSMutableArray> faces = mDetectedFaceCache->faceRecognitionInfoOrderedByFaceKeyThenDate(faceKeys);
    bool named = false, first = true;
    uint32_t previous = 0;
    for (const auto &item : *faces) {
        auto info = kr_cast<FaceRecognitionInfo>(item);
        if (first || info->m_faceKey != previous) {
            FaceNameInfo names;
            faceNameInfo(&names, int32_t(info->m_faceKey));
            named = hasText(names.name);
        }
        first = false;
        previous = info->m_faceKey;
        info->m_isNamed = named;
    }
    return faces->count() ? Ref<NSArray>(faces) : nullptr;
}

// -- Summaries --

// The distinct face keys of the rows of `sql` (photo key, face key) whose
// photo is neither hidden nor deleted and lies in `photoKeys` (nil or
// empty: all), in the order they come.
std::vector<int32_t> NewFaceDetector::personsOnShownPhotos(const char *sql, const Ref<NSIndexSet> &photoKeys)
{
    const Ref<NSIndexSet> hidden = photoKeyIndexSetForHiddenAndDeletedPhotos();
    const bool limited = photoKeys && photoKeys->count() > 0;
    std::set<int32_t> seen;
    std::vector<int32_t> keys;
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    queryRows(sql, {}, [&](sqlite3_stmt *s) {
        const auto photo = NSUInteger(uint32_t(sqlite3_column_int(s, 0)));
        if (hidden->containsIndex(photo) || (limited && !photoKeys->containsIndex(photo)))
            return;
        if (seen.insert(sqlite3_column_int(s, 1)).second)
            keys.push_back(sqlite3_column_int(s, 1));
    });
    commitTransaction();
    return keys;
}

int32_t NewFaceDetector::unnamedFaceCountInImageKeys(const Ref<NSIndexSet> &photoKeys)
{
    return int32_t(personsOnShownPhotos("select df.image_key, df.face_key from detected_face as df, face_name as fn where "
                                        "df.ignore = 0 and df.face_key = fn.face_key and fn.name isnull;",
                                        photoKeys)
                       .size());
}

Ref<NSMutableArray> NewFaceDetector::sortedByMemberCount(std::vector<Ref<FaceInfo>> infos)
{
    std::stable_sort(infos.begin(), infos.end(), [](const Ref<FaceInfo> &a, const Ref<FaceInfo> &b) {
        return a->sortMemberCountDescending(*b) == NSOrderedAscending;
    });
    auto out = NSMutableArray::array();
    for (const auto &info : infos)
        out->addObject(info);
    return out;
}

Ref<NSMutableArray> NewFaceDetector::unnamedFaceInfoInImageKeys(const Ref<NSIndexSet> &photoKeys)
{
    std::vector<Ref<FaceInfo>> infos;
    const Ref<NSIndexSet> hidden = photoKeyIndexSetForHiddenAndDeletedPhotos();
    for (int32_t key : personsOnShownPhotos("select df.image_key, df.face_key from detected_face as df, face_name as "
                                            "fn where df.ignore = 0 and df.rejected = 0 and df.face_key = fn.face_key "
                                            "and fn.name isnull;",
                                            photoKeys)) {
        auto info = makeRef<FaceInfo>();
        info->faceKey = uint32_t(key);
        info->memberFaceCount = uint32_t(faceCountForFaceKey(key));
        if (info->memberFaceCount > 1) {
            Ref<NSIndexPath> path = keyImageKeyForFaceKey(key, photoKeys, hidden);
            info->keyImageKey = uint32_t(path->photoKey());
            info->keyFaceIndex = uint32_t(path->faceIndex());
        }
        infos.push_back(info);
    }
    return sortedByMemberCount(std::move(infos));
}

int32_t NewFaceDetector::unnamedFaceCountInEventKeys(const Ref<NSIndexSet> &eventKeys)
{
    Ref<NSMutableIndexSet> photoKeys = imageKeysInEventKeys(eventKeys);
    return photoKeys->count() ? unnamedFaceCountInImageKeys(photoKeys) : 0;
}

Ref<NSMutableArray> NewFaceDetector::unnamedFaceInfoInEventKeys(const Ref<NSIndexSet> &eventKeys)
{
    Ref<NSMutableIndexSet> photoKeys = imageKeysInEventKeys(eventKeys);
    return photoKeys->count() ? unnamedFaceInfoInImageKeys(photoKeys) : NSMutableArray::array();
}

Ref<NSMutableArray> NewFaceDetector::namedFaceInfo()
{
    const Ref<NSIndexSet> hidden = photoKeyIndexSetForHiddenAndDeletedPhotos();
    std::set<int32_t> seen;
    std::vector<Ref<FaceInfo>> infos;
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        beginTransaction();
        queryRows("select df.image_key, df.face_key, fn.name, fn.manual_order from detected_face as df, face_name as fn "
                  "where fn.name notnull and fn.face_key = df.face_key and df.ignore = 0;",
                  {}, [&](sqlite3_stmt *s) {
                      if (hidden->containsIndex(NSUInteger(uint32_t(sqlite3_column_int(s, 0)))) ||
                          !seen.insert(sqlite3_column_int(s, 1)).second)
                          return;
                      auto info = makeRef<FaceInfo>();
                      info->faceKey = uint32_t(sqlite3_column_int(s, 1));
                      info->name = stringFromStatement(s, 2);
                      info->manualOrder = uint32_t(sqlite3_column_int(s, 3));
                      infos.push_back(info);
                  });
        commitTransaction();
    }
    for (const auto &info : infos) {
        Ref<NSIndexPath> path = keyImageKeyForFaceKey(int32_t(info->faceKey), nullptr, hidden);
        info->keyImageKey = uint32_t(path->photoKey());
        info->keyFaceIndex = uint32_t(path->faceIndex());
        info->memberFaceCount = uint32_t(faceCountForFaceKey(int32_t(info->faceKey)));
    }
    return sortedByMemberCount(infos);
}

// -- The people grid --

NewFaceDetector::PeoplePhoto NewFaceDetector::peoplePhoto(uint32_t photoKey, bool showUserHidden)
{
    PeoplePhoto photo;
    photo.shown = mLibrary && mLibrary->photoShownInPeople(photoKey, showUserHidden);
    if (photo.shown)  // a photo shown in People is one the library has
        photo.toUnit = getTransformFor2(photoKey, CGRectMake(0, 0, 1, 1), false, nullptr);
    return photo;
}

namespace {

bool insideUnitSquare(CGRect r)
{
    return r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= 1 && r.origin.y + r.size.height <= 1;
}

// The people grid reads the named persons and the faces that are not
// ignored in two plain passes, each in its table's own order, and joins them
// itself: by face key, a person's faces by photo key, faces of one photo in
// the order of their rows (as one query joining and sorting them would give
// them, without its sort).
constexpr const char *kPeopleNamesQuery =
    "select face_key, name, email, full_name, key_image_key, manual_order from face_name where name notnull "
    "order by face_key;";
constexpr const char *kPeopleFacesQuery =
    "select face_key, image_key, face_index, owner_service_key = 0 or owner_service_key isnull from detected_face "
    "not indexed where ignore = 0 order by rowid;";
constexpr int32_t kPeopleNamesQueryKey = 11, kPeopleFacesQueryKey = 13;

// A face row: its person's key, its photo, its number there, whether it is
// the library's own (not a web service's).
struct PersonFaceRow {
    int64_t faceKey, photoKey;
    int32_t faceIndex;
    bool libraryFace;
};

// A named person off its row, its strings and its name's key with it.
void addNamedPerson(sqlite3_stmt *s, PersonStrings &strings, std::vector<KRPersonInfo> &persons,
                    KRPersonNameKeys &keys, std::vector<std::optional<int64_t>> &keyPhotos)
{
    KRPersonInfo &person = persons.emplace_back();
    KRPeopleModel::setupPersonInfo(&person);
    person.faceKey = sqlite3_column_int(s, 0);
    strings.read(s, person.faceKey, {1, 2, 3}, {&person.name, &person.email, &person.fullName}, keys.text);
    person.keyImageKey = uint32_t(sqlite3_column_int64(s, 4));
    keyPhotos.push_back(sqlite3_column_type(s, 4) == SQLITE_NULL ? std::nullopt
                                                                 : std::optional(sqlite3_column_int64(s, 4)));
    person.manualOrder = sqlite3_column_int(s, 5);
    keys.ends.push_back(keys.text.size());
    keys.names.push_back(person.name);
}

PersonFaceRow faceRowOf(sqlite3_stmt *s)
{
    return {sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int(s, 2),
            sqlite3_column_int(s, 3) != 0};
}

// The photos of the library's own faces, each once, by ascending key.
std::vector<uint32_t> libraryPhotoKeys(const std::vector<PersonFaceRow> &rows)
{
    std::vector<uint32_t> keys;
    keys.reserve(rows.size());
    for (const PersonFaceRow &row : rows)
        if (row.libraryFace)
            keys.push_back(uint32_t(row.photoKey));
    if (!std::is_sorted(keys.begin(), keys.end()))
        std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// By face key, then photo key; faces of one photo keep their rows' order.
void sortFaceRows(std::vector<PersonFaceRow> &rows)
{
    auto before = [](const PersonFaceRow &a, const PersonFaceRow &b) {
        return a.faceKey < b.faceKey || (a.faceKey == b.faceKey && a.photoKey < b.photoKey);
    };
    if (!std::is_sorted(rows.begin(), rows.end(), before))
        std::stable_sort(rows.begin(), rows.end(), before);
}

// Gives each person its faces that lie inside their photos (`faces` by
// person, `rects` beside them) and keeps, in order, the persons with a name
// and a face, their name keys with them.
template <class Face>
void keepPersonsWithFaces(std::vector<KRPersonInfo> &persons, KRPersonNameKeys &keys, const std::vector<Face> &faces,
                          const std::vector<CGRect> &rects)
{
    size_t next = 0, kept = 0, text = 0;
    for (size_t p = 0; p < persons.size(); ++p) {
        KRPersonInfo &person = persons[p];
        const size_t first = next;
        while (next < faces.size() && faces[next].person == p)
            ++next;
        person.faces.reserve(next - first);
        for (size_t f = first; f < next; ++f)
            if (insideUnitSquare(rects[f]))
                person.faces.push_back(faces[f].face);
        if (person.faces.empty() || !hasText(person.name))
            continue;
        const size_t from = p > 0 ? keys.ends[p - 1] : 0, length = keys.ends[p] - from;
        std::char_traits<char16_t>::move(keys.text.data() + text, keys.text.data() + from, length);
        text += length;
        keys.ends[kept] = text;
        keys.names[kept] = std::move(keys.names[p]);
        if (kept != p)
            persons[kept] = std::move(person);
        ++kept;
    }
    persons.resize(kept);
    keys.text.resize(text);
    keys.ends.resize(kept);
    keys.names.resize(kept);
}

}  // namespace

// Every named person with its faces that are shown (the photo shown in
// People, the face inside it, the face not from a web service), in face key
// order; `stored` gets each person's stored key photo when the person has a
// face there that is not ignored (whatever else), by ascending face key.
// The rows are read first, then the faces of shown photos are measured in
// one pass over the face cache.
void NewFaceDetector::readPeopleRows(KRPeopleModel *model, std::vector<std::pair<int32_t, uint32_t>> *stored,
                                     KRPeopleModel *earlier)
{
    PersonStrings strings(earlier);
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    const bool showUserHidden = PreferenceKeys::flagWithKey("ShowUserHidden"_ns, false);
    std::vector<KRPersonInfo> persons;  // one a face key, without faces
    KRPersonNameKeys keys;              // their names' keys, folded while the names are at hand
    std::vector<std::optional<int64_t>> keyPhotos;  // beside them: their key photo columns
    persons.reserve(strings.count());   // about as many as the last time
    keys.ends.reserve(strings.count());
    keys.names.reserve(strings.count());
    queryCachedRows(kPeopleNamesQuery, kPeopleNamesQueryKey,
                    [&](sqlite3_stmt *s) { addNamedPerson(s, strings, persons, keys, keyPhotos); });
    std::vector<PersonFaceRow> rows;
    rows.reserve(persons.size());
    queryCachedRows(kPeopleFacesQuery, kPeopleFacesQueryKey, [&](sqlite3_stmt *s) { rows.push_back(faceRowOf(s)); });
    // Each photo measured once, when a named person's face in it first asks;
    // the table keeps its size, so the asks point into it. Persons mostly
    // come in the order of their photos: the one after the last is tried first.
    const std::vector<uint32_t> photoKeys = libraryPhotoKeys(rows);
    std::vector<std::optional<PeoplePhoto>> photos(photoKeys.size());
    size_t next = 0;
    auto photoOf = [&](uint32_t key) -> const PeoplePhoto & {
        if (next >= photoKeys.size() || photoKeys[next] != key)
            next = size_t(std::lower_bound(photoKeys.begin(), photoKeys.end(), key) - photoKeys.begin());
        std::optional<PeoplePhoto> &entry = photos[next++];
        if (!entry)
            entry = peoplePhoto(key, showUserHidden);
        return *entry;
    };
    sortFaceRows(rows);
    struct Face {
        size_t person;
        KRFaceIdentifier face;
    };
    std::vector<Face> faces;  // of shown photos, not from a web service
    std::vector<FaceRectAsk> asks;
    faces.reserve(rows.size());
    asks.reserve(rows.size());
    auto row = rows.begin();
    for (size_t p = 0; p < persons.size(); ++p) {
        const int64_t faceKey = persons[p].faceKey;
        while (row != rows.end() && row->faceKey < faceKey)
            ++row;
        bool onKeyPhoto = false;
        for (; row != rows.end() && row->faceKey == faceKey; ++row) {
            onKeyPhoto = onKeyPhoto || keyPhotos[p] == row->photoKey;
            const auto photo = uint32_t(row->photoKey);
            const PeoplePhoto *shown = row->libraryFace ? &photoOf(photo) : nullptr;
            if (!shown || !shown->shown)
                continue;
            faces.push_back({p, {photo, row->faceIndex}});
            asks.push_back({photo, row->faceIndex, &shown->toUnit});
        }
        if (onKeyPhoto)
            stored->emplace_back(int32_t(faceKey), persons[p].keyImageKey);
    }
    const std::vector<CGRect> rects = rectsForFaces(asks);
    keepPersonsWithFaces(persons, keys, faces, rects);
    model->addPersonInfos(std::move(persons), std::move(keys));
    model->setReadStrings(strings.take());
}

Ref<KRPeopleModel> NewFaceDetector::peopleModel(KRPeopleModel *earlier)
{
    auto model = makeRef<KRPeopleModel>();
    std::vector<std::pair<int32_t, uint32_t>> stored;
    if (mLibrary)
        mLibrary->beginTransaction();
    readPeopleRows(model.get(), &stored, earlier);
    if (mLibrary)
        mLibrary->endTransaction();
    model->setDatabase(mLibrary ? mLibrary->libraryObject() : nullptr);
    model->setFaceDetector(this);
    if (earlier)
        model->setOrderHint(*earlier);  // most rebuilds show the same persons in the same order
    // Each person's key photo as keyImageKeyForFaceKey gives it: the stored
    // one when it is shown, else the full lookup, which stores a new one.
    // The new key photos are stored under one commit of the face store, not
    // one (with its flush to the disk) a person.
    const Ref<NSIndexSet> hidden = photoKeyIndexSetForHiddenAndDeletedPhotos();
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    auto found = stored.begin();  // the first entry not before the person's; everything before it is
    for (int i = 0; i < model->unfilteredPersonCount(); ++i) {
        KRPersonInfo *person = model->unfilteredPersonAtIndex(i);
        const std::pair wanted(person->faceKey, uint32_t(0));
        // The persons come by ascending face key as the rows did: a step
        // onwards, mostly; a person out of that order is searched for.
        if (found != stored.begin() && !(*std::prev(found) < wanted))
            found = std::lower_bound(stored.begin(), stored.end(), wanted);
        while (found != stored.end() && *found < wanted)
            ++found;
        if (found != stored.end() && found->first == person->faceKey && !hidden->containsIndex(NSUInteger(found->second)))
            person->keyImageKey = found->second;
        else if (Ref<NSIndexPath> key = keyImageKeyForFaceKey(person->faceKey, nullptr, hidden))
            person->keyImageKey = uint32_t(key->photoKey());
    }
    commitTransaction();
    return model;
}

// -- Name completion --

Ref<NSMutableArray> NewFaceDetector::completionsForFaceNameInfo(const FaceNameInfo *info, bool andNotOr, int matchType)
{
    auto items = NSMutableArray::array();
    if (!info)
        return items;
    const char *connector = andNotOr ? "and" : "or";
    std::string sql = "select face_key, name, email, full_name from face_name where";
    bool written = false;
    auto addCondition = [&](bool present, const char *condition) {
        if (!present)
            return;
        if (condition) {
            std::string piece = condition;
            piece.replace(piece.find("%@"), 2, written ? connector : "");
            sql += piece;
        }
        written = true;  // an unsupported match type still counts the field
    };
    addCondition(bool(info->name), matchCondition(matchType, false));
    addCondition(bool(info->email), "%@ email like ?002");
    addCondition(bool(info->fullName), matchCondition(matchType, true));
    sql += " order by name asc;";
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        queryRows(sql.c_str(), {info->name, info->email ? emailPattern(info->email, matchType) : nullptr, info->fullName},
                  [&](sqlite3_stmt *s) {
                      auto item = makeRef<PersonCompletionItem>();
                      item->initWithFaceNameInfo(stringFromStatement(s, 1), stringFromStatement(s, 2),
                                                 stringFromStatement(s, 3), sqlite3_column_int(s, 0));
                      items->addObject(item);
                  });
    }
    for (const auto &item : *items)
        kr_cast<PersonCompletionItem>(item)->acquireImageUsingDatabase(this);
    return items;
}

void NewFaceDetector::computeCountsForCompletions(const Ref<NSArray> &items, const KeySet *photoKeys)
{
    if (!items)
        return;
    for (const auto &entry : *items) {
        auto item = kr_cast<PersonCompletionItem>(entry);
        if (!item)
            continue;
        std::unique_ptr<KeySet> photos = photoKeysForFaceKey(uint32_t(item->faceKey()));
        NSUInteger shared = 0;
        if (photoKeys)
            for (Key key : *photos)
                shared += photoKeys->count(key);
        item->setMatchCount(int32_t(shared));
    }
}

Ref<NSString> NewFaceDetector::albumTitleForPeopleKeys(const Ref<KeyMgr> &faceKeys, bool operationIsAnd)
{
    const NSUInteger n = faceKeys ? faceKeys->count() : 0;
    if (n == 0)
        return ""_ns;
    auto nameOf = [&](NSUInteger i) {
        FaceNameInfo names;
        faceNameInfo(&names, int32_t(faceKeys->keyAtIndex(i)));
        return names.name;
    };
    if (n == 1)
        return nameOf(0);
    if (n == 2)
        return NSString::stringWithFormat(
            StringUtil::localizedString(operationIsAnd ? "CompoundAndFilterAlbumName"_ns : "CompoundOrFilterAlbumName"_ns),
            nameOf(0), nameOf(1));
    return NSString::stringWithFormat(
        StringUtil::localizedString(operationIsAnd ? "AndOthersFilterAlbumName"_ns : "OrOthersFilterAlbumName"_ns),
        nameOf(0), int(n - 1));
}
