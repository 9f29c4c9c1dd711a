#include "Album/FilterSearchLists.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

std::optional<std::string> FilterFoldAscii(const Ref<NSString> &text) {
    std::string out;
    if (!text) return out;
    const NSUInteger n = text->length();
    out.reserve(n);
    for (NSUInteger i = 0; i < n; ++i) {
        const unichar c = text->characterAtIndex(i);
        if (c >= 0x80) return std::nullopt;
        out.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : char(c));
    }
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
    ImageDBPhotoIterator all(db);
    std::vector<uint32_t> keys;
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
            std::optional<std::string> folded = FilterFoldAscii(texts[i]);
            if (!folded) continue;
            p.textBegin[i] = uint32_t(lists->mFolded.size());
            p.textLength[i] = uint32_t(folded->size());
            lists->mFolded += *folded;
            p.foldedTexts |= uint8_t(1u << i);
        }
        p.mayHavePlaceNames = FilterPhotoMayHavePlaceNames(object);
        lists->mIndex.emplace(p.key, uint32_t(lists->mPhotos.size()));
        lists->mPhotos.push_back(p);
    }
    return lists;
}

std::optional<size_t> FilterSearchLists::indexOfKey(Key key, size_t hint) const {
    if (hint < mPhotos.size() && mPhotos[hint].key == key) return hint;
    auto it = mIndex.find(key);
    if (it == mIndex.end()) return std::nullopt;
    return it->second;
}
