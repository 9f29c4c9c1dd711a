// KRPeopleNamingView: the people mode's naming view, a grid of the persons
// not named yet that have a face on the photos of some events (or of the
// whole library), largest groups first. A tile is named as on the people
// grid; a named person leaves the view at the next rebuild.
#pragma once

#include "People/grid/KRPeopleView.h"

class ImageDB;

class KRPeopleNamingView : public KRPeopleView {
    KR_DECLARE_CLASS(KRPeopleNamingView, KRPeopleView)
public:
    KRPeopleNamingView() : KRPeopleNamingView(NSZeroRect) {}
    explicit KRPeopleNamingView(NSRect frame) : KRPeopleView(frame) {}

    // The events whose unnamed persons are shown (nil: every photo of the
    // library) and the library; the view rebuilds.
    void populateWithEvents(const Ref<NSIndexSet> &eventKeys, ImageDB *db);
    Ref<NSIndexSet> eventKeys() const { return _eventKeys; }
    // The faces of the persons shown.
    int shownUnnamedFaceCount() const;

    Ref<KRPeopleModel> newPeopleModel() override;
    AlbumInterface *getNewSourceAlbum() const override { return _namingAlbum.get(); }
    AlbumInterface *defaultAlbum() const override { return _namingAlbum.get(); }
    bool allowDragReorder() const override { return false; }

private:
    Ref<NSIndexSet> _eventKeys;
    Ref<AlbumInterface> _namingAlbum;  // the library's people album
};
