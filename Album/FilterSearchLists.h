// Dense copies of what a smart album's text conditions read of every photo
// of a library, kept while nothing was written since they were made.
//
// A pass over a large library spends its time reaching each photo object,
// its record, its keyword set and the texts those hold, scattered over the
// heap. These lists hold the same values one photo after the other: the
// key, the keyword keys, the title, comments and file name in lower case
// (each that is ASCII: an ASCII text searched without case gives the same
// answer in its lower-case copy), and whether the photo or its event has a
// place key a place name can come from; and the keys of the visible photos
// (the library album's photos). Everything else a condition asks for is
// still read from the photo object.
//
// The lists stand while the library's token stands (FilterSearchToken):
// - the database's change token, which moves with every write through its
//   connections. Every record setter writes its row at once (captions,
//   comments, file names, visibility, place keys of photos and events, the
//   photo's event, keyword joins), including the place keys that location code
//   sets straight on the records; a keyword set changed without a row
//   (a key the database does not know) moves it too (KRPhotoInfo::setKeywords),
//   and so does a photo's key set anew (KRPhotoInfo::setKey);
// - the photo map's generation, which moves whenever a photo enters or
//   leaves the library (loading, adding, removing, closing).
// A library without an open database has no token: its passes read the
// photo objects.
#pragma once

#include "Key/KeyMgr.h"
#include "SqDB/SqDB.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ImageDB;
class KRPhotoInfo;

struct FilterSearchToken {
    SqChangeToken rows;
    uint64_t photoMap = 0;
    bool operator==(const FilterSearchToken &) const = default;
};

// The text in lower case when every character is ASCII (a missing text is
// empty); nullopt otherwise.
std::optional<std::string> FilterFoldAscii(const Ref<NSString> &text);

// Asks the memory of the photos a few places after `at` into the cache
// (their objects, then records and keyword sets, then texts), for a walk
// that reads each photo's values in turn.
void FilterPrefetchAhead(const std::vector<KRPhotoInfo *> &photos, size_t at);

// Whether the photo or its event has a place key a place name can come from.
bool FilterPhotoMayHavePlaceNames(KRPhotoInfo *photo);

class FilterSearchLists {
public:
    // Title, comments, file name.
    static constexpr int kTextFields = 3;
    struct Photo {
        KRPhotoInfo *object = nullptr;
        Key key = 0;
        uint32_t keywordsBegin = 0, keywordsEnd = 0;
        uint32_t textBegin[kTextFields] = {};
        uint32_t textLength[kTextFields] = {};
        uint8_t foldedTexts = 0;  // bit i: field i is in the folded texts
        bool mayHavePlaceNames = false;
    };

    // The library's token now; nullopt without an open database. Inside the
    // library's transaction.
    static std::optional<FilterSearchToken> tokenOf(ImageDB *db);
    // Every photo of the library, in the library's order. Inside the
    // library's transaction.
    static std::shared_ptr<const FilterSearchLists> build(ImageDB *db, const FilterSearchToken &token);

    const FilterSearchToken &token() const { return mToken; }
    size_t count() const { return mPhotos.size(); }
    const Photo &photo(size_t i) const { return mPhotos[i]; }
    // The place of the photo with that key; `hint` is tried first (a walk
    // in the library's order finds each next photo there).
    std::optional<size_t> indexOfKey(Key key, size_t hint) const;
    std::span<const Key> keywordKeys(const Photo &p) const {
        return std::span<const Key>(mKeywordKeys).subspan(p.keywordsBegin, p.keywordsEnd - p.keywordsBegin);
    }
    // The keys of the visible photos, in the library's order.
    const std::vector<Key> &visibleKeys() const { return mVisibleKeys; }
    std::string_view foldedText(const Photo &p, int field) const {
        return {mFolded.data() + p.textBegin[field], p.textLength[field]};
    }

private:
    FilterSearchToken mToken;
    std::vector<Photo> mPhotos;
    std::vector<Key> mKeywordKeys;
    std::vector<Key> mVisibleKeys;
    std::string mFolded;
    // Each key's place: a table by key where the keys are not spread far, else a map.
    static constexpr uint32_t kNone = UINT32_MAX;
    void index(Key largest);
    std::vector<uint32_t> mTable;
    std::unordered_map<Key, uint32_t> mIndex;
};
