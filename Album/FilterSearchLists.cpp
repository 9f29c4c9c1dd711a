#include "Album/FilterSearchLists.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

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

std::optional<FilterSearchToken> FilterSearchLists::tokenOf(ImageDB *db) {
    SqDB *rows = db ? db->sqDB() : nullptr;
    if (!rows || !rows->isOpen()) return std::nullopt;
    return FilterSearchToken{rows->changeToken(), db->photoMapGeneration()};
}

std::shared_ptr<const FilterSearchLists> FilterSearchLists::build(ImageDB *db, const FilterSearchToken &token) {
    auto lists = std::make_shared<FilterSearchLists>();
    lists->mToken = token;
    lists->mPhotos.reserve(db->photoCount());
    ImageDBPhotoIterator all(db);
    std::vector<uint32_t> keys;
    Key largest = 0;
    while (KRPhotoInfo *object = all.next()) {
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
