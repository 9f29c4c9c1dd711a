// Shared pieces of the selection and keyboard tests: a window controller
// that counts what the grid tells it and what it is asked, and a detail
// window controller that answers by name.
#pragma once

#include "ui/controls/ArchiveControllerHost.h"

#include "platform/AppKit/NSMenu.h"

#include <string>
#include <vector>

namespace seltest {

struct CountingController : ArchiveControllerHost {
    int selectionChangedCount = 0, updateStatusCount = 0, findCount = 0;
    std::vector<std::string> validated, performed;
    bool valid = true;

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
    void toggleShowFilmRolls(const id &) override { performed.push_back("toggleShowFilmRolls:"); }
    void selectionChanged() override { ++selectionChangedCount; }
    void updateStatus() override { ++updateStatusCount; }
    void configureControlsToActive(bool) override {}
    bool validateMenuItem(NSMenuItem *item) override {
        validated.push_back(item ? std::string(item->action().name()) : std::string());
        return valid;
    }
    void updateSliderForCurrentDisplay() override {}
    void resizeThumbnails(const id &) override {}
    void _startLiveResize(const id &) override {}
    void _endLiveResize(const id &) override {}
    Ref<NSDictionary> stateDictionary() override { return nullptr; }
    void resetState(const Ref<NSDictionary> &) override {}
    void editImageFullScreen(const id &) override { performed.push_back("editImageFullScreen:"); }
    void _doCommandRotateImagesByDegrees(float, const id &, KRPhotoList *) override {}
    void find(const id &) override { ++findCount; }
    void selectAll(const id &) override {}
    void finishBackgroundRenderingWork() override {}
    void switchToEventViewForCurrentDetail() override {}
    void switchToPeopleViewForCurrentDetail() override {}
};

}  // namespace seltest
