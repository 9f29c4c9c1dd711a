// KRStack: photos the browser shows as one, key photo first. A photo list
// that is also a selectable; keeps its members' stack key in step and
// announces its changes with 'stch' (deferred inside a write transaction).
// Reads and writes itself as chunks of the old library format.
#pragma once

#include "model/KRObject.h"
#include "model/KRPhotoList.h"

#include "SqDB/IFFStream.h"

#include <cstdint>

// Change bits of stacks and events.
enum : uint32_t {
    kKRStackChangeDatabase = 1,
    kKRStackChangeKey = 2,
    kKRStackChangeKeyPhoto = 4,
    kKRStackChangeOrder = 8,
    kKRStackChangePhotoAdded = 80,
    kKRStackChangePhotoRemoved = 96,
};

inline constexpr IFFType kKRChunkStackVersion = IFFTypeCode("stVS");
inline constexpr IFFType kKRChunkStackKey = IFFTypeCode("stKY");
inline constexpr IFFType kKRChunkStackKeyPhoto = IFFTypeCode("stKK");
inline constexpr IFFType kKRChunkStackPhotoKeys = IFFTypeCode("stPK");

class KRStack : public KRPhotoList, public KRSelectable {
public:
    KRStack();
    ~KRStack() override;

    // KRPhotoList
    int32_t listKind() const override { return kKRListStack; }
    void photoAdded(KRPhotoInfo *photo) override;
    void photoRemoved(KRPhotoInfo *photo) override;

    // KRSelectable
    const char *className() const override { return "KRStack"; }
    int32_t selectableKind() const override { return kKRSelectableStack; }
    Ref<NSString> description() const override;
    KRLibraryStore *database() const override { return mStackDatabase; }
    uint32_t key() const override { return mKey; }
    Ref<NSString> uid() const override { return nullptr; }
    void setUid(const Ref<NSString> &uid) override {}
    void readIFFData(KRLibraryStore *database, IFFStream *stream) override;
    void writeIFFData(IFFStream *stream) override;

    virtual int32_t countVisiblePhotos(bool honourEventSwitch);
    virtual KRPhotoList *newVisiblePhotoList(bool honourEventSwitch);
    virtual void setKeyPhotoAtIndex(int32_t index);
    void setKeyPhotoWithKey(uint32_t key);
    void setKeyPhoto(KRPhotoInfo *photo);
    virtual uint32_t keyPhotoKey() const;
    virtual KRPhotoInfo *keyPhoto() const;
    virtual void setDatabase(KRLibraryStore *database);
    virtual void setKey(uint32_t key);
    virtual uint32_t storedKeyPhotoKey() const { return mStoredKeyPhotoKey; }
    virtual void setStoredKeyPhotoKey(uint32_t key) { mStoredKeyPhotoKey = key; }
    virtual uint32_t changeMessageCode() const;

    void noteChange(uint32_t lowBits, uint32_t highBits);
    bool doneWithChanges(bool send);
    uint64_t pendingStackChanges() const { return mPendingChanges; }
    void movePhotoBefore(KRPhotoInfo *photo, KRPhotoInfo *before);
    void movePhotosBefore(const KRPhotoList *list, KRPhotoInfo *before);
    Ref<KeyMgr> newMemberKeyMgr();

protected:
    // Whether a member read from old data belongs here: events test the
    // photo's event key, stacks its stack key.
    virtual bool ownsMemberFromOldData(KRPhotoInfo *photo) const;
    void readMembers(const uint8_t *payload, uint32_t length);
    bool countsAsVisible(KRPhotoInfo *photo, bool libraryView, bool showHidden) const;
    bool currentAlbumIsLibraryView() const;

    KRLibraryStore *mStackDatabase = nullptr;  // the list part holds the reference
    uint32_t mKey = 0;
    uint32_t mStoredKeyPhotoKey = 0;
    uint64_t mPendingChanges = 0;
};

// Boxes a stack for the interface classes; with deleteOnDealloc it owns one reference.
class StackHolder : public NSObject {
    KR_DECLARE_CLASS(StackHolder, NSObject)
public:
    StackHolder() = default;
    ~StackHolder() override;
    static Ref<StackHolder> hold(KRStack *stack, bool deleteOnDealloc = false);
    KRStack *stack() const { return mStack; }

private:
    KRStack *mStack = nullptr;
    bool mDeleteOnDealloc = false;
};
