// KRVezuzUzuz: the photo browser's flip panel. Turning over a thumbnail
// shows the photo's title, date, place, description and rating with its
// place on the map, and edits them. With several photos the same panel edits
// all of them: a check box beside title, rating, place and description says
// whether the field goes to every photo, the date line shows the range of
// the photos' dates, and a strip of their thumbnails (KRFlipPhotoView) skims
// through them with the mouse.
//
// The panel keeps its own copy of the photo list it is given, and holds the
// browser and the library weakly: once the library is gone the panel shows,
// fills and commits nothing.
//
// The description is a multi-line FlippedViewTextView: Return starts a new
// line, Tab moves on to the next key view.
#pragma once

#include "ui/controls/EtchedText.h"
#include "ui/controls/StarRatingControl.h"
#include "ui/hud/flip/FlipTextViews.h"
#include "ui/hud/flip/KRMapViewFlip.h"

#include "model/KRPhotoList.h"

#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSImageView.h"

#include <memory>

class KRVezuzUzuz;

// The strip of the panel's photos: the thumbnail of the photo under the
// mouse, and the place of each photo shown announced for the map.
class KRFlipPhotoView : public KRFlipSkimView {
    KR_DECLARE_CLASS(KRFlipPhotoView, KRFlipSkimView)
public:
    KRFlipPhotoView() : KRFlipPhotoView(NSZeroRect) {}
    explicit KRFlipPhotoView(NSRect frame) : KRFlipSkimView(frame) {}

    // Ignored for a missing or empty list; the list stays the caller's.
    void setPhotoList(KRPhotoList *list, KRLibraryStore *db, KRVezuzUzuz *flip);
    KRPhotoInfo *currentPhoto() const;
    int index() const { return mIndex; }
    void updateSkim() override;
    // The present photo's thumbnail rendered at the view's size (the caller
    // owns it); null without a photo.
    CGImageRef currentImage();

    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void mouseMoved(NSEvent *event) override { updateSkim(); }
    void drawRect(NSRect dirtyRect) override;

private:
    void drawThumbnail(CGContextRef context, KRPhotoInfo *photo, CGFloat width, CGFloat height);
    void announcePlace(KRPhotoInfo *photo);

    KRPhotoList *_photoList = nullptr;
    KRWeak<KRVezuzUzuz> _flip;
    int mIndex = 0;
    KRWeak<KRLibraryStore> mImageDB;
};

class KRVezuzUzuz : public KRMapViewFlip {
    KR_DECLARE_CLASS(KRVezuzUzuz, KRMapViewFlip)
public:
    KRVezuzUzuz();
    ~KRVezuzUzuz() override;

    void setPhotoViewer(NSObject *browser) { _photoViewer = browser; }
    void showForPhotoList(KRPhotoList *list, KRLibraryStore *db, const Ref<NSImage> &image, NSRect start, NSRect end,
                          int listState, NSRect parentView);
    void updateForPhotoList(KRPhotoList *list, KRLibraryStore *db, const Ref<NSImage> &image, NSRect start,
                            NSRect end, int listState);

    // -- The map panel's hooks --
    HUDLocationTextField *locationTextField() override { return _location.get(); }
    NSView *parseField() override { return _title.get(); }
    KRLibraryStore *currentDB() override { return _db.get(); }
    uint32_t currentKey() override { return _key; }
    int locationCompletionType() override { return 1; }
    KRPhotoList *photosForLocationCompletion() override;

    // -- The panel's hooks --
    void populateUI() override;
    void updateUI() override;
    void commitChanges() override;
    Ref<NSDictionary> currentUndoDictionary() override;
    void takeUndoValuesFromDictionary(NSDictionary *dictionary) override;
    void next(const id &sender) override;
    void previous(const id &sender) override;
    void closeWithSave(bool save) override;
    void awakeFromNib() override;

    NSSize size() const { return _infoView ? _infoView->frame().size : NSZeroSize; }
    void setSinglePlaceHolderText();
    void setMultiPlaceHolderText();
    void _updateDoneButton();
    void ratingChanged(const id &sender);

    bool controlTextShouldBeginEditing(NSControl *control, const id &fieldEditor) override;
    bool controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) override;
    // The description starts editing: with several photos its check box
    // goes on.
    void textDidBeginEditing(NSNotification *notification) override;
    // Tab in the description moves to the next key view; every other command
    // is the text view's own (Return makes a new line).
    bool textViewDoCommandBySelector(NSTextView *textView, SEL command) override;

    // The panel's content as its interface description lays it out; the
    // outlets below are its views.
    void buildContent();
    NSView *infoView() const { return _infoView.get(); }
    HUDLocationTextField *titleField() const { return _title.get(); }
    FlippedViewTextView *descriptionField() const { return _description.get(); }
    EtchedText *dateField() const { return _date.get(); }
    StarRatingControl *starRating() const { return _starRating.get(); }
    KRFlipPhotoView *flipPhotoView() const { return _flipPhotoView.get(); }
    NSBox *magicLine() const { return _magicLine.get(); }
    NSView *checkboxBox() const { return _checkboxBox.get(); }
    NSButton *nameCheckbox() const { return _nameCheckbox.get(); }
    NSButton *ratingCheckbox() const { return _ratingCheckbox.get(); }
    NSButton *locationCheckbox() const { return _locationCheckbox.get(); }
    NSButton *descriptionCheckbox() const { return _descriptionCheckbox.get(); }
    NSButton *doneButton() const { return _doneButton.get(); }
    NSImageView *frontImage() const { return _frontImage.get(); }
    KRPhotoList *photoList() const { return _photoList.get(); }

private:
    void storeList(KRPhotoList *list, KRLibraryStore *db);
    void fillForSeveral(KRPhotoList *list);
    void fillForOne(KRPhotoInfo *photo);
    void setEditable(bool editable);
    void commitPhoto(KRPhotoInfo *photo, int count);
    bool isOn(NSButton *checkbox) const { return checkbox && checkbox->state() == NSOnState; }
    int photoCount() const { return _photoList ? _photoList->count() : 0; }
    HUDPhotoBrowser *browser() const;

    std::unique_ptr<KRPhotoList> _photoList;
    KRWeak<NSObject> _photoViewer;
    KRWeak<KRLibraryStore> _db;
    uint32_t _key = 0;
    Ref<NSView> _infoView;
    Ref<NSImageView> _frontImage;
    Ref<NSImageView> _bgImageView;
    Ref<NSButton> _doneButton;
    Ref<KRFlipPhotoView> _flipPhotoView;
    Ref<StarRatingControl> _starRating;
    Ref<NSBox> _magicLine;
    Ref<HUDLocationTextField> _title;
    Ref<EtchedText> _date;
    Ref<HUDLocationTextField> _location;
    Ref<FlippedViewTextView> _description;
    Ref<NSView> _checkboxBox;
    Ref<NSButton> _nameCheckbox, _ratingCheckbox, _locationCheckbox, _descriptionCheckbox;
};
