// KRNimboHeaderView: the fixed bar above the grid of an album published on
// the web gallery: the key photo's frame, the album's name, the published
// address as a link and the contribution address or upload status.
// Main thread only.
#pragma once

#include "Browser/views/KRHeaderBar.h"

#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/Ellipsizer.h"

class KRPhotoInfo;
class NSAttributedString;
class NSProgressIndicator;
class NSUndoManager;

class KRNimboHeaderView : public NSView, public KRHeaderBar, public NSDraggingDestination {
    KR_DECLARE_CLASS(KRNimboHeaderView, NSView)
public:
    KRNimboHeaderView() : KRNimboHeaderView(NSZeroRect) {}
    explicit KRNimboHeaderView(NSRect frame);
    ~KRNimboHeaderView() override;

    void setFrame(NSRect frame) override;
    void setAlbum(Album *album) override;
    Album *album() const { return _album.get(); }
    NSSize artSize() const override;
    void tile() override;
    void mouseDown(NSEvent *event) override;
    // The pointer over the published address lights the link.
    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void setHidden(bool hidden) override;
    void drawRect(NSRect dirty) override;
    bool hiliteLink() const { return _hiliteLink; }
    NSRect addressRect() const { return _addressRect; }

    Ref<NSAttributedString> titleStr() const { return _titleStr; }
    void setTitleStr(const Ref<NSAttributedString> &text) { _titleStr = text; }
    Ref<NSAttributedString> infoStr() const { return _infoStr; }
    void setInfoStr(const Ref<NSAttributedString> &text) { _infoStr = text; }
    Ref<NSAttributedString> addressStr() const { return _addressStr; }
    void setAddressStr(const Ref<NSAttributedString> &text) { _addressStr = text; }
    NSRect keyRect() const { return _keyRect; }
    NSRect titleRect() const { return _titleRect; }
    NSRect infoRect() const { return _infoRect; }
    NSRect linkRect() const { return _linkRect; }

    // Opens the published address in the web browser: only an http or https one.
    bool _link();

    // ---- Key photo drop: one shown photo from the library window's browser
    // becomes the album's key photo, with undo.
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override { return draggingEntered(info); }
    void draggingExited(NSDraggingInfo *info) override;
    bool prepareForDragOperation(NSDraggingInfo *) override { return true; }
    bool performDragOperation(NSDraggingInfo *info) override;
    void concludeDragOperation(NSDraggingInfo *info) override;
    bool hiliteKey() const { return _hiliteKey; }
    // Sets the album's key photo back to the old identifier (registering the reverse first).
    void _undoRedoMakeKeyPhotoForAlbum(const Ref<Album> &album, const Ref<NSString> &oldUID,
                                       const Ref<NSString> &newUID, NSUndoManager *undo);

    // ---- Upload progress of a published album (the bar at the top right and
    // the status text in place of the contribution address)
    void showAlbumProgress();
    void hideAlbumProgress();
    // Reads the album's progress and shows, refreshes or hides the bar.
    void updateAlbumProgress();
    // The widest status text the bar may stand beside, rounded up.
    static float _maximumDurationStringWidth(const Ref<NSDictionary> &attributes);
    NSProgressIndicator *progress() const { return _progress.get(); }
    Ref<NSString> progressText() const { return _progressText; }

private:
    void loadArt();
    void makeProgress();
    void trackInfoRect();
    KRPhotoInfo *shownKeyPhoto() const;

    Ref<Album> _album;
    Ref<NSImage> _bgArt, _keyframe, _keyframeSelected, _linkN, _linkP;
    Ref<NSDictionary> _titleAttrs, _infoAttrs;
    Ref<Ellipsizer> _titleEllipsizer, _infoEllipsizer;
    NSRect _keyRect = NSZeroRect, _titleRect = NSZeroRect, _infoRect = NSZeroRect, _addressRect = NSZeroRect;
    NSRect _linkRect = NSZeroRect;
    Ref<NSAttributedString> _titleStr, _infoStr, _addressStr;
    Ref<NSProgressIndicator> _progress;
    Ref<NSString> _progressText;
    int32_t _infoRectTracking = -1;
    bool _hiliteKey = false;
    bool _hiliteLink = false;
    bool _artLoaded = false;
};
