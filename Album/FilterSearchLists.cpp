#include "Album/FilterSearchLists.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "support/Prefetch.h"

#include <algorithm>

namespace {

// Appends the text in lower case when it is ASCII; false (nothing appended) otherwise.
bool appendFolded(const NSString *text, std::string &out) {
    if (!text) return true;
    const std::u16string &chars = text->utf16();
    for (char16_t c : chars)
        if (c >= 0x80) return false;
    for (char16_t c : chars) out.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : char(c));
    return true;
}

// Keys up to this many times the photo count are looked up in a plain table.
constexpr size_t kTableSpread = 4;

}  // namespace

std::optional<std::string> FilterFoldAscii(const Ref<NSString> &text) {
    std::string out;
    if (!appendFolded(text.get(), out)) return std::nullopt;
    return out;
}

bool FilterPhotoMayHavePlaceNames(KRPhotoInfo *photo) {
    if (!photo->hasValidRecord()) return false;
    if (const SqPhotoInfo *r = photo->record())
        for (uint32_t k : {r->namedPlace, r->poi, r->aoi, r->neighborhood, r->city, r->county, r->province, r->country,
                           r->ocean})
            if (k) return true;
    KRRoll *event = photo->roll();
    if (!event) return false;
    for (uint32_t k : {event->namedPlaceKey(), event->poiKey(), event->aoiKey(), event->neighborhoodKey(),
                       event->cityKey(), event->countyKey(), event->provinceKey(), event->countryKey()})
        if (k) return true;
    return false;
}

// A pass over a large library waits mostly for memory: while it is at one
// photo, the photo objects a few places ahead are asked into the cache, then
// (once they are there) their records and keyword sets, then the texts and
// keyword keys those hold.
constexpr size_t kObjectsAhead = 12, kRecordsAhead = 6, kTextsAhead = 3;

void FilterPrefetchAhead(const std::vector<KRPhotoInfo *> &photos, size_t at) {
    if (at + kObjectsAhead < photos.size() && photos[at + kObjectsAhead])
        SupportPrefetch(photos[at + kObjectsAhead], sizeof(KRPhotoInfo));
    if (at + kRecordsAhead < photos.size() && photos[at + kRecordsAhead]) {
        KRPhotoInfo *photo = photos[at + kRecordsAhead];
        if (const SqPhotoInfo *r = photo->record()) SupportPrefetch(r, sizeof(SqPhotoInfo));
        if (const KeyMgr *keywords = photo->heldKeywords()) SupportPrefetch(keywords, sizeof(KeyMgr));
    }
    if (at + kTextsAhead < photos.size() && photos[at + kTextsAhead]) {
        KRPhotoInfo *photo = photos[at + kTextsAhead];
        if (const SqPhotoInfo *r = photo->record())
            for (const NSString *text : {r->caption.get(), r->comments.get(), r->archiveFilename.get()})
                if (text) SupportPrefetch(text, 1);
        if (const KeyMgr *keywords = photo->heldKeywords()) {
            SupportPrefetch(&keywords->keyLock(), 1);
            if (!keywords->keys().empty()) SupportPrefetch(keywords->keys().data(), 1);
        }
    }
}

std::optional<FilterSearchToken> FilterSearchLists::tokenOf(ImageDB *db) {
    SqDB *rows = db ? db->sqDB() : nullptr;
    if (!rows || !rows->isOpen()) return std::nullopt;
    return FilterSearchToken{rows->changeToken(), db->photoMapGeneration()};
}

std::shared_ptr<const FilterSearchLists> FilterSearchLists::build(ImageDB *db, const FilterSearchToken &token) {
    auto lists = std::make_shared<FilterSearchLists>();
    lists->mToken = token;
    lists->mPhotos.reserve(db->photoCount());
    std::vector<KRPhotoInfo *> photos;
    photos.reserve(db->photoCount());
    ImageDBPhotoIterator all(db);
    while (KRPhotoInfo *object = all.next()) photos.push_back(object);
    std::vector<uint32_t> keys;
    Key largest = 0;
    for (size_t at = 0; at < photos.size(); ++at) {
        FilterPrefetchAhead(photos, at);
        KRPhotoInfo *object = photos[at];
        Photo p;
        p.object = object;
        p.key = object->key();
        object->copyKeywordKeys(keys);
        p.keywordsBegin = uint32_t(lists->mKeywordKeys.size());
        lists->mKeywordKeys.insert(lists->mKeywordKeys.end(), keys.begin(), keys.end());
        p.keywordsEnd = uint32_t(lists->mKeywordKeys.size());
        const Ref<NSString> texts[kTextFields] = {object->caption(), object->comments(), object->archiveFilename()};
        for (int i = 0; i < kTextFields; ++i) {
            p.textBegin[i] = uint32_t(lists->mFolded.size());
            if (!appendFolded(texts[i].get(), lists->mFolded)) continue;
            p.textLength[i] = uint32_t(lists->mFolded.size() - p.textBegin[i]);
            p.foldedTexts |= uint8_t(1u << i);
        }
        p.mayHavePlaceNames = FilterPhotoMayHavePlaceNames(object);
        if (object->isVisible()) lists->mVisibleKeys.push_back(p.key);
        largest = std::max(largest, p.key);
        lists->mPhotos.push_back(p);
    }
    lists->index(largest);
    return lists;
}

void FilterSearchLists::index(Key largest) {
    const size_t n = mPhotos.size();
    if (size_t(largest) <= kTableSpread * n + 1024) {
        mTable.assign(size_t(largest) + 1, kNone);
        for (size_t i = 0; i < n; ++i) mTable[mPhotos[i].key] = uint32_t(i);
        return;
    }
    mIndex.reserve(n);
    for (size_t i = 0; i < n; ++i) mIndex.emplace(mPhotos[i].key, uint32_t(i));
}

std::optional<size_t> FilterSearchLists::indexOfKey(Key key, size_t hint) const {
    if (hint < mPhotos.size() && mPhotos[hint].key == key) return hint;
    if (!mTable.empty()) {
        if (key >= mTable.size() || mTable[key] == kNone) return std::nullopt;
        return mTable[key];
    }
    auto it = mIndex.find(key);
    if (it == mIndex.end()) return std::nullopt;
    return it->second;
}
