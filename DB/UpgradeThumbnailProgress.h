// The host the thumbnail caches of a library being converted report to: their
// progress goes to the upgrade window when there is one, every other question
// (and the progress without a window) to the host installed when it was made.
#pragma once
#include "images/ImageHost.h"

class UpgradeThumbnailProgress : public ImageHost {
public:
    UpgradeThumbnailProgress();

    void setProgressStateWithText(const Ref<NSString> &text, double value) override;
    void keepResponsive() override;
    bool isMounted(KRLibraryStore *library) override;
    KRPhotoList *newLibraryAlbumPhotoList(KRLibraryStore *library) override;
    NSObject *documentOf(KRLibraryStore *library) override;
    void thumbnailChanged(KRPhotoInfo *photo) override;
    void addToTerminateQueue(NSObject *object, SEL selector) override;
    void removeFromTerminateQueue(NSObject *object) override;

private:
    ImageHost &mPrevious;
};
