// The program's side of e-mailing photos from a library document: the
// selection (this tool shows no library window, so nothing is ever
// selected) and the copier that writes the JPEG copies a message attaches
// into a private temporary folder of its own. Nothing is sent from here.
#pragma once

#include "Upgrade/ArchiveDocument.h"

#include <string>

class ProgramMailCopier : public MailPhotoCopier {
public:
    ProgramMailCopier() = default;
    ~ProgramMailCopier() override;  // the copies and their folder go with it
    void addPhotos(const std::vector<KRPhotoInfo *> &photos, uint32_t format, int32_t size) override;
    bool preparePhotosForEmail(const Ref<NSString> &progressTitle, NSWindow *window, bool includeGPS) override;
    int32_t nbValidPhotos() const override { return int32_t(mCopies.size()); }
    Ref<NSString> pathForIndex(int32_t index) const override;

private:
    bool copyPhoto(KRPhotoInfo *photo, size_t index, bool includeGPS);

    std::vector<KRPhotoInfo *> mPhotos;
    int32_t mSize = 0;
    std::string mFolder;
    std::vector<std::string> mCopies;
};

class ProgramMailHost : public ArchiveDocumentMailHost {
public:
    std::vector<KRPhotoInfo *> selectedPhotos(ArchiveDocument *document) override;
    void assureDPAPHiResImages(const std::vector<KRPhotoInfo *> &photos) override;
    std::unique_ptr<MailPhotoCopier> newCopier() override;
};
