// The program's side of e-mailing photos from a library document: the
// selection (this tool shows no library window, so nothing is ever
// selected) and the copier that writes the JPEG copies a message attaches:
// a temporary-image manager, whose copies are named after their photos and
// stay in the program's temporary folder when the copier goes. Nothing is
// sent from here.
#pragma once

#include "Export/TempImageManager.h"
#include "Upgrade/ArchiveDocument.h"

#include <string>

class ProgramMailCopier : public MailPhotoCopier {
public:
    ProgramMailCopier();
    void addPhotos(const std::vector<KRPhotoInfo *> &photos, uint32_t format, int32_t size) override;
    bool preparePhotosForEmailWithProgressTitle(const Ref<NSString> &progressTitle, NSWindow *window, bool includeGPS) override;
    int32_t nbValidPhotos() const override;
    Ref<NSString> pathForIndex(int32_t index) const override;
    TempImageManager *manager() const { return mManager.get(); }

private:
    Ref<TempImageManager> mManager;
};

class ProgramMailHost : public ArchiveDocumentMailHost {
public:
    std::vector<KRPhotoInfo *> selectedPhotos(ArchiveDocument *document) override;
    void assureDPAPHiResImages(const std::vector<KRPhotoInfo *> &photos) override;
    std::unique_ptr<MailPhotoCopier> newCopier() override;

    // A new message in the user's mail program with the subject and body
    // ("xdg-email --utf8 --subject … --body …", without a shell); false when
    // the program could not be started.
    static bool composeEmailWithSubject(const Ref<NSString> &subject, const Ref<NSString> &body);
    // For tests: the program run in place of "xdg-email".
    static void setMailCommand(const std::string &program);
};
