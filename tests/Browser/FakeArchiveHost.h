// A library window controller for the grid tests that has nothing: no
// document, window, album or displays; every request does nothing. Tests
// derive from it and answer or record what they look at.
#pragma once

#include "ui/controls/ArchiveControllerHost.h"

namespace pvtest {

struct FakeArchiveHost : ArchiveControllerHost {
    DBDocument *document() override { return nullptr; }
    NSWindow *documentWindow() override { return nullptr; }
    void switchImportToImportView(Album *) override {}
    ImportPhotoViewer *photoViewer() override { return nullptr; }
    NSView *albumView() override { return nullptr; }
    void editImageUsingPreference(const id &) override {}
    void deleteSelectedImages(const id &) override {}
    void selectAlbum(DBAlbum *) override {}
    Album *currentAlbum() override { return nullptr; }
    AlbumMgr *albumMgr() override { return nullptr; }
    NSSlider *thumbnailSizer() override { return nullptr; }
    KRViewController *currentDisplay() override { return nullptr; }
    NSView *eventView() override { return nullptr; }
    NSView *peopleView() override { return nullptr; }
    id infoController() override { return nullptr; }
    id albumViewController() override { return nullptr; }
    bool showFilmRolls() override { return false; }
    void setShowFilmRolls(bool, bool) override {}
    void toggleShowFilmRolls(const id &) override {}
    void selectionChanged() override {}
    void updateStatus() override {}
    void configureControlsToActive(bool) override {}
    bool validateMenuItem(NSMenuItem *) override { return false; }
    void updateSliderForCurrentDisplay() override {}
    void resizeThumbnails(const id &) override {}
    void _startLiveResize(const id &) override {}
    void _endLiveResize(const id &) override {}
    Ref<NSDictionary> stateDictionary() override { return nullptr; }
    void resetState(const Ref<NSDictionary> &) override {}
    void editImageFullScreen(const id &) override {}
    void _doCommandRotateImagesByDegrees(float, const id &, KRPhotoList *) override {}
    void find(const id &) override {}
    void selectAll(const id &) override {}
    void finishBackgroundRenderingWork() override {}
    void switchToEventViewForCurrentDetail() override {}
    void switchToPeopleViewForCurrentDetail() override {}
};

}  // namespace pvtest
