// ArchiveDocument: e-mailing the selected photos. The options panel picks
// the size and what the message carries; the program's copier then makes
// the temporary copies the mail application attaches.
#include "Upgrade/ArchiveDocument.h"

#include "SqDB/IFFStream.h"
#include "Utils/StringUtil.h"
#include "model/AlbumInterface.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>

namespace {

ArchiveDocumentMailHost *gMailHost = nullptr;

constexpr int32_t kFullResolutionImage = 6;

// Pop-up tag: longest side handed to the copier, and the most a photo is
// estimated to weigh at that size.
struct MailSize {
    NSInteger tag;
    int32_t pixels;
    uint64_t estimateCap;
};
constexpr MailSize kMailSizes[] = {{1, 320, 65351}, {2, 640, 125351}, {3, 1280, 424140}};

const MailSize *mailSizeForTag(NSInteger tag) {
    for (const MailSize &size : kMailSizes)
        if (size.tag == tag) return &size;
    return nullptr;
}

bool isOn(const Ref<NSButton> &box) { return box && box->state() == NSOnState; }

Ref<NSString> textOrSpace(const Ref<NSString> &text, bool include) {
    return include && text && text->length() > 0 ? text : " "_ns;
}

}  // namespace

KR_METHODS(ArchiveDocument)
{
    cls.addMethod("mailPopupChange:", &ArchiveDocument::mailPopupChange);
    cls.addMethod("mailOK:", &ArchiveDocument::mailOK);
    cls.addMethod("mailCancel:", &ArchiveDocument::mailCancel);
}

void ArchiveDocumentSetMailHost(ArchiveDocumentMailHost *host) { gMailHost = host; }
ArchiveDocumentMailHost *ArchiveDocumentInstalledMailHost() { return gMailHost; }

int32_t ArchiveDocument::mailPhotoSize(NSInteger tag) {
    const MailSize *size = mailSizeForTag(tag);
    return size ? size->pixels : 0;
}

uint64_t ArchiveDocument::mailSizeEstimate(NSInteger tag, uint64_t fileSize) {
    const MailSize *size = mailSizeForTag(tag);
    return size ? std::min(fileSize, size->estimateCap) : fileSize;
}

NSInteger ArchiveDocument::chosenMailTag() const {
    NSMenuItem *item = mMailPopup ? mMailPopup->selectedItem() : nullptr;
    return item ? item->tag() : 0;
}

bool ArchiveDocument::dialogForEmail() {
    const std::vector<KRPhotoInfo *> photos = gMailHost ? gMailHost->selectedPhotos(this) : std::vector<KRPhotoInfo *>();
    auto defaults = NSUserDefaults::standardUserDefaults();
    const NSInteger quality = defaults->integerForKey("MailQuality"_ns);
    if (photos.empty()) {
        NSRunAlertPanel(StringUtil::localizedString("MailTitle"_ns), StringUtil::localizedString("MailNoSelection"_ns),
                        StringUtil::localizedString("OK"_ns), nullptr, nullptr);
        return false;
    }
    NSPanel *panel = mailPanel();
    mMailPopup->selectItemWithTag(quality);
    panel->center();
    panel->setTitle(StringUtil::localizedCountString("MailDialogTitle"_ns, photos.size()));
    mailPopupChange(nullptr);
    const NSInteger code = NSApplication::sharedApplication()->runModalForWindow(panel);
    defaults->setInteger(chosenMailTag(), "MailQuality"_ns);
    return code == 1 && prepareImagesForEmail();
}

void ArchiveDocument::mailOK(const id &) {
    mailPanel()->orderOut(nullptr);
    NSApplication::sharedApplication()->stopModalWithCode(1);
}

void ArchiveDocument::mailCancel(const id &) {
    mailPanel()->orderOut(nullptr);
    NSApplication::sharedApplication()->stopModalWithCode(0);
}

void ArchiveDocument::mailPopupChange(const id &) {
    const std::vector<KRPhotoInfo *> photos = gMailHost ? gMailHost->selectedPhotos(this) : std::vector<KRPhotoInfo *>();
    const NSInteger tag = chosenMailTag();
    uint64_t total = 0;  // wide enough for any number of full-size files
    for (KRPhotoInfo *photo : photos) total += mailSizeEstimate(tag, photo->imageFileSize(kFullResolutionImage, false));
    mMailSizeAndCount->setStringValue(
        NSString::stringWithFormat(StringUtil::localizedString("MailDialogFileSizeAndCount"_ns),
                                   StringUtil::fileSizeStringFromBytes(total),
                                   StringUtil::localizedCountString("AlbumShort"_ns, photos.size())));
}

bool ArchiveDocument::prepareImagesForEmail() {
    if (!gMailHost) return false;
    const std::vector<KRPhotoInfo *> photos = gMailHost->selectedPhotos(this);
    Ref<NSString> mailApp = NSUserDefaults::standardUserDefaults()->stringForKey("MailApp"_ns);
    if (!mailApp || mailApp->length() == 0) mailApp = "Mail"_ns;
    Ref<NSString> title = NSString::stringWithFormat(StringUtil::localizedString("MailProgressTitle"_ns), mailApp);
    gMailHost->assureDPAPHiResImages(photos);
    KRAlbumManagerInterface *albums = db() ? db()->albumManager() : nullptr;
    AlbumInterface *rotation = albums ? albums->rotationAlbum() : nullptr;
    for (KRPhotoInfo *photo : photos) {
        if (rotation) rotation->remove(photo);
        // The copy is made from the file: a pending rotation is written first.
        if (photo->isRotated(false, kFullResolutionImage)) photo->commitRotation(false);
    }
    mMailFileManager = gMailHost->newCopier();
    if (!mMailFileManager) return false;
    mMailFileManager->addPhotos(photos, IFFTypeCode("JPEG"), mailPhotoSize(chosenMailTag()));
    return mMailFileManager->preparePhotosForEmailWithProgressTitle(title, window(), mMailLocationButton && mMailLocationButton->state() == NSOnState);
}

int32_t ArchiveDocument::numValidMailFiles() const { return mMailFileManager ? mMailFileManager->nbValidPhotos() : 0; }

Ref<NSString> ArchiveDocument::pathForEmail(int32_t index) const {
    return mMailFileManager ? mMailFileManager->pathForIndex(index) : nullptr;
}

Ref<NSString> ArchiveDocument::captionForEmail(KRPhotoInfo *photo) const {
    return textOrSpace(photo ? photo->caption() : nullptr, isOn(mMailIncludeTitles));
}

Ref<NSString> ArchiveDocument::commentsForEmail(KRPhotoInfo *photo) const {
    return textOrSpace(photo ? photo->comments() : nullptr, isOn(mMailIncludeComments));
}

Ref<NSString> ArchiveDocument::recipientForEmail() const { return "Recipient"_ns; }
Ref<NSString> ArchiveDocument::addressForEmail() const { return "recipient@example.com"_ns; }

// ---- The e-mail panel of the document's layout

NSPanel *ArchiveDocument::mailPanel() {
    if (!mMailPanel) buildMailPanel();
    return mMailPanel.get();
}

namespace {

Ref<NSButton> mailButton(ArchiveDocument *owner, NSRect frame, const char *titleKey, const char *action) {
    auto b = makeRef<NSButton>(frame);
    b->setTitle(StringUtil::localizedString(NSSTR(titleKey)));
    b->setTarget(owner);
    if (action) b->setAction(SEL(action));
    return b;
}

Ref<NSButton> mailCheckbox(ArchiveDocument *owner, NSRect frame, const char *titleKey) {
    Ref<NSButton> box = mailButton(owner, frame, titleKey, nullptr);
    box->setButtonType(NSSwitchButton);
    return box;
}

// Pop-up items: the three sizes and full size (tag 4).
constexpr struct {
    const char *titleKey;
    NSInteger tag;
} kMailPopupItems[] = {{"MailSizeSmall", 1}, {"MailSizeMedium", 2}, {"MailSizeLarge", 3}, {"MailSizeActual", 4}};

}  // namespace

void ArchiveDocument::buildMailPanel() {
    auto panel = makeRef<NSPanel>(NSMakeRect(0, 0, 380, 220), NSTitledWindowMask, NSBackingStoreBuffered, false);
    NSView *content = panel->contentView();
    mMailPopup = makeRef<NSPopUpButton>(NSMakeRect(20, 170, 340, 26), false);
    for (const auto &item : kMailPopupItems) {
        mMailPopup->addItemWithTitle(StringUtil::localizedString(NSSTR(item.titleKey)));
        mMailPopup->lastItem()->setTag(item.tag);
    }
    mMailPopup->setTarget(this);
    mMailPopup->setAction(SEL("mailPopupChange:"));
    mMailSizeAndCount = makeRef<NSTextField>(NSMakeRect(20, 140, 340, 22));
    mMailIncludeTitles = mailCheckbox(this, NSMakeRect(20, 110, 340, 22), "MailIncludeTitles");
    mMailIncludeComments = mailCheckbox(this, NSMakeRect(20, 85, 340, 22), "MailIncludeComments");
    Ref<NSButton> location = mailCheckbox(this, NSMakeRect(20, 60, 340, 22), "MailIncludeLocation");
    for (const Ref<NSView> &view : {Ref<NSView>(mMailPopup), Ref<NSView>(mMailSizeAndCount),
                                    Ref<NSView>(mMailIncludeTitles), Ref<NSView>(mMailIncludeComments),
                                    Ref<NSView>(location)})
        content->addSubview(view);
    content->addSubview(mailButton(this, NSMakeRect(160, 15, 100, 32), "Cancel", "mailCancel:"));
    content->addSubview(mailButton(this, NSMakeRect(270, 15, 100, 32), "MailCompose", "mailOK:"));
    mMailLocationPreference = Ref<NSButtonCell>(location->buttonCell());
    mMailLocationButton = dynamic_cast<NSButton *>(mMailLocationPreference->controlView());
    mMailPanel = panel;
}
