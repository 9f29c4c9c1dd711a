// Holders carry the model's C++ objects through the message-based interface
// classes: hold() stores a copy, holdNoCopy() takes over the given object,
// and the holder deletes what it owns when it goes.
#pragma once

#include "model/KRAlbumList.h"
#include "model/KRObject.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"

#include "platform/Foundation/NSObject.h"

class PLHolder : public NSObject {
    KR_DECLARE_CLASS(PLHolder, NSObject)
public:
    PLHolder() = default;
    ~PLHolder() override;
    static Ref<PLHolder> hold(const KRPhotoList *list);
    static Ref<PLHolder> holdNoCopy(KRPhotoList *list);
    KRPhotoList *photoList() const { return mList; }
    // Stores a copy and deletes the previous list (nothing for the same pointer).
    void setPhotoList(KRPhotoList *list);

private:
    KRPhotoList *mList = nullptr;
};

class SLHolder : public NSObject {
    KR_DECLARE_CLASS(SLHolder, NSObject)
public:
    SLHolder() = default;
    ~SLHolder() override;
    static Ref<SLHolder> hold(const KRSelectionList *list);
    static Ref<SLHolder> holdNoCopy(KRSelectionList *list);
    KRSelectionList *selectionList() const { return mList; }

private:
    KRSelectionList *mList = nullptr;
};

// One selectable (not retained).
class SHolder : public NSObject {
    KR_DECLARE_CLASS(SHolder, NSObject)
public:
    SHolder() = default;
    static Ref<SHolder> hold(KRSelectable *selectable);
    KRSelectable *selectable() const { return mSelectable; }

private:
    KRSelectable *mSelectable = nullptr;
};

class ALHolder : public NSObject {
    KR_DECLARE_CLASS(ALHolder, NSObject)
public:
    ALHolder() = default;
    ~ALHolder() override;
    static Ref<ALHolder> hold(const KRAlbumList *list);  // a copy
    KRAlbumList *albumList() const { return mList; }

private:
    KRAlbumList *mList = nullptr;
};
