// KREventInfo: the events grid's flip panel. Turning over an event's tile
// shows the event's name, place and description, which can be edited, its
// earliest date and photo count, with the places of its photos on the map.
// Edits reach the event when the panel moves to another event or closes
// with saving; each edit can be undone inside the panel.
//
// The panel holds the grid and the library weakly and the event by its key:
// an event deleted meanwhile is neither shown nor written.
//
// The description is a multi-line FlippedViewTextView: Return starts a new
// line, Tab moves on to the next key view. The tile of the event's picture
// (KREventTileView) skims through its photos and makes the one clicked the
// key photo. The panel has a small form and a large one with the map; it
// always opens in the large form.
#pragma once

#include "ui/controls/EtchedText.h"
#include "ui/hud/flip/FlipTextViews.h"
#include "ui/hud/flip/KREventTileView.h"
#include "ui/hud/flip/KRMapViewFlip.h"

#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/Foundation/NSValue.h"

class KRRoll;

class KREventInfo : public KRMapViewFlip {
    KR_DECLARE_CLASS(KREventInfo, KRMapViewFlip)
public:
    KREventInfo();
    ~KREventInfo() override;

    // The grid that opens the panel (a HUDEventView is told of moves and
    // of the end).
    void setEventView(NSObject *grid) { mEventView = grid; }
    // Nothing happens without an event or a library.
    void showForEvent(KRRoll *event, KRLibraryStore *db, const Ref<NSImage> &image, NSRect start, NSRect end,
                      int listState, NSRect parentView);
    void updateForEvent(KRRoll *event, KRLibraryStore *db, const Ref<NSImage> &image, int listState);

    // -- The map form --
    void toggleMapView(const id &sender) { toggleMapViewWithAnimation(true); }
    // Switches between the small form and the large one with the map; the
    // back window keeps its x and its centre's y.
    void toggleMapViewWithAnimation(bool animate);
    bool showingMap() const;
    // The back's background size; 548 × 275 before the first show.
    NSSize size() const;
    // The photo the tile shows.
    KRPhotoInfo *currentPhoto() { return _backImage ? _backImage->currentPhoto() : nullptr; }

    // -- The map panel's hooks --
    HUDLocationTextField *locationTextField() override { return _eventPlaceName.get(); }
    NSView *parseField() override { return _eventName.get(); }
    KRLibraryStore *currentDB() override { return _db.get(); }
    uint32_t currentKey() override;
    int locationCompletionType() override { return 0; }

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

    // Tab in the description moves to the next key view; every other command
    // is the text view's own (Return makes a new line).
    bool textViewDoCommandBySelector(NSTextView *textView, SEL command) override;
    // Return or Enter in the name ends its editing; Tab moves on.
    bool controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) override;

    // The event shown, looked up by its key: null once it is gone.
    KRRoll *currentEvent() const;

    // The panel's content as its interface description lays it out; the
    // outlets below are its views.
    void buildContent();
    NSView *infoView() const { return _infoView.get(); }
    HUDLocationTextField *nameField() const { return _eventName.get(); }
    HUDLocationTextField *placeField() const { return _eventPlaceName.get(); }
    FlippedViewTextView *descriptionField() const { return _eventDescription.get(); }
    EtchedText *dateField() const { return _eventDate.get(); }
    EtchedText *photoCountField() const { return _eventPhotoCount.get(); }
    NSNumber *eventCount() const { return _eventCount.get(); }
    NSButton *doneButton() const { return _doneButton.get(); }
    NSImageView *frontImage() const { return _frontImage.get(); }
    NSImageView *eventImage() const { return _eventImage.get(); }
    KREventTileView *backImage() const { return _backImage.get(); }
    NSView *mapContainerView() const { return _mapContainerView.get(); }
    NSButton *showHideButton() const { return _showHideButton.get(); }
    NSImageView *backgroundView() const { return _bgImageView.get(); }
    // The frame box round the fields and the close button (it closes the
    // panel, saving); their frames as the first show found them.
    NSBox *infoViewBox() const { return _infoViewBox.get(); }
    NSRect infoViewBoxRect() const { return _infoViewBoxRect; }
    NSButton *closeButton() const { return _closeButton.get(); }
    NSRect closeButtonRect() const { return _closeButtonRect; }

private:
    void storeEvent(KRRoll *event, KRLibraryStore *db, int listState);
    void fillPlaceField(KRRoll *event, KRPhotoList *shown);
    HUDEventView *grid() const;
    void moveBackWindow(NSRect frame, bool animate);
    void showTilePicture();

    KRWeak<NSObject> mEventView;
    KRWeak<KRLibraryStore> _db;
    uint32_t _key = 0;
    Ref<NSImageView> _frontImage;
    Ref<NSImageView> _bgImageView;
    Ref<NSView> _infoView;
    Ref<NSBox> _infoViewBox;
    NSRect _infoViewBoxRect = NSZeroRect;
    Ref<NSButton> _closeButton;
    NSRect _closeButtonRect = NSZeroRect;
    Ref<NSNumber> _eventCount;
    Ref<EtchedText> _eventDate;
    Ref<EtchedText> _eventPhotoCount;
    Ref<FlippedViewTextView> _eventDescription;
    Ref<NSImageView> _eventImage;
    Ref<HUDLocationTextField> _eventName;
    Ref<HUDLocationTextField> _eventPlaceName;
    Ref<NSButton> _doneButton;
    Ref<KREventTileView> _backImage;
    Ref<NSView> _mapContainerView;
    Ref<NSButton> _showHideButton;
    Ref<NSImage> smallBackgroundImage, largeBackgroundImage;
};
