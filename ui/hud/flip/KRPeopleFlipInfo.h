// KRPeopleFlipInfo: the people view's flip panel. Turning over a person's
// tile shows the person's name, full name and e-mail address for editing,
// the range of dates of the person's photos, the number of faces, and the
// key photo (KRFlipTileView): moving the mouse across it skims through the
// person's faces, a click makes the face shown the key photo.
//
// The people view and the library are held weakly; a person the model no
// longer knows leaves the panel's fields as they are.
#pragma once

#include "ui/controls/EtchedText.h"
#include "ui/hud/HUDHost.h"
#include "ui/hud/drawing/KRStretchableImage.h"
#include "ui/hud/flip/KRViewFlip.h"

#include "platform/AppKit/NSImageView.h"

class KRLibraryStore;

// The key-photo tile: the face under the mouse, or the key photo.
class KRFlipTileView : public KRFlipSkimView {
    KR_DECLARE_CLASS(KRFlipTileView, KRFlipSkimView)
public:
    KRFlipTileView() : KRFlipTileView(NSZeroRect) {}
    explicit KRFlipTileView(NSRect frame) : KRFlipSkimView(frame) {}
    ~KRFlipTileView() override;

    // Ignored when any of them is 0 or nil.
    void setPersonKey(int faceKey, NSObject *peopleView, KRLibraryStore *db);
    void clear();
    int faceIndexForKeyPhoto() const;
    void updateSkim() override;
    // The face shown rendered at the tile's size (the caller owns it).
    CGImageRef currentImage();

    int faceKey() const { return mFaceKey; }
    uint32_t photoKey() const { return mPhotoKey; }
    int faceIndex() const { return mFaceIndex; }

    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void mouseMoved(NSEvent *event) override;
    void mouseDown(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;

private:
    const HUDPersonRecord *person() const;
    HUDPeopleView *peopleView() const;
    void showKeyPhoto();
    bool drawFace(CGContextRef context, CGFloat width, CGFloat height);
    void drawCaption(CGFloat width, CGFloat height);

    int mFaceKey = 0;
    KRWeak<KRLibraryStore> mImageDB;
    KRWeak<NSObject> mPeopleView;
    uint32_t mPhotoKey = 0;
    int mFaceIndex = 0;
    [[maybe_unused]] CGImageRef mUnselectedFrameImage = nullptr;  // kept from the layout; the tile draws its bevel instead
    Ref<NSAttributedString> _clickText;
    Ref<KRStretchableImage> mBevel;
};

class KRPeopleFlipInfo : public KRViewFlip {
    KR_DECLARE_CLASS(KRPeopleFlipInfo, KRViewFlip)
public:
    KRPeopleFlipInfo() = default;
    ~KRPeopleFlipInfo() override;

    void setPeopleView(NSObject *peopleView) { mPeopleView = peopleView; }
    void showForPersonInfo(const HUDPersonRecord *person, KRLibraryStore *db, const Ref<NSImage> &image, NSRect start,
                           NSRect end, int listState, NSRect parentView);
    void updateForPersonInfo(const HUDPersonRecord *person, KRLibraryStore *db, const Ref<NSImage> &image,
                             NSRect start, NSRect end, int listState);
    void refreshPanelForUpdatedPersonInfo(const HUDPersonRecord *person);
    void updatUIForCurrentInfo();
    int faceKey() const { return mFaceKey; }
    NSSize size() const { return _infoView ? _infoView->frame().size : NSZeroSize; }
    KRPhotoInfo *currentPhoto() const { return nullptr; }

    // -- Hooks and overrides --
    void commitChanges() override;
    Ref<NSDictionary> currentUndoDictionary() override;
    void takeUndoValuesFromDictionary(NSDictionary *dictionary) override;
    void next(const id &sender) override;
    void previous(const id &sender) override;
    void closeWithSave(bool save) override;
    void animationOutCompleted() override;
    void awakeFromNib() override;
    bool controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) override;
    void _updateDoneButton() { setDoneButtonTitle(_doneButton.get()); }
    void _updateMapButton(bool shown);
    void _showSkimmedPhotoLocation(NSNotification *) {}

    // The panel's content as its interface description lays it out.
    void buildContent();
    NSView *infoView() const { return _infoView.get(); }
    HUDLocationTextField *nicknameField() const { return _personNickname.get(); }
    HUDLocationTextField *emailField() const { return _personEmail.get(); }
    HUDLocationTextField *fullNameField() const { return _personFullName.get(); }
    EtchedText *dateRangeField() const { return _dateRange.get(); }
    EtchedText *photoCountField() const { return _photoCount.get(); }
    KRFlipTileView *keyPhotoView() const { return mKeyPhotoView.get(); }
    NSButton *showHideButton() const { return _showHideButton.get(); }
    NSImageView *frontImage() const { return _frontImage.get(); }

private:
    HUDPeopleView *peopleView() const;
    void showDateRange(const HUDPersonRecord &person, KRLibraryStore *db);
    bool isNameField(NSControl *control) const;

    KRWeak<NSObject> mPeopleView;
    int mFaceKey = 0;
    KRWeak<KRLibraryStore> _db;
    Ref<NSImageView> _frontImage;
    Ref<NSView> _infoView;
    Ref<NSImageView> _bgImageView;
    Ref<NSButton> _showHideButton;
    Ref<NSButton> _doneButton;
    Ref<EtchedText> _dateRange;
    Ref<EtchedText> _photoCount;
    Ref<HUDLocationTextField> _personNickname, _personEmail, _personFullName;
    Ref<KRFlipTileView> mKeyPhotoView;
};
