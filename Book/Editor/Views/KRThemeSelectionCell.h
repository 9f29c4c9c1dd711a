// KRThemeSelectionCell: one choice of the theme pickers. It draws the theme's
// artwork (a page or card with a transparent window), the user's photo seen
// through that window when a preview photo is given, a selection frame and
// the theme's name in the bottom 24 points. The picker lays the cells out and
// gives each its theme, artwork (the cell's image), title and preview photo.
#pragma once

#include "Book/Theme/CachedBundle.h"
#include "platform/AppKit/NSCell.h"
#include "platform/Graphics/NSAttributedString.h"

class KRPhotoInfo;

class KRThemeSelectionCell : public NSActionCell {
    KR_DECLARE_CLASS(KRThemeSelectionCell, NSActionCell)
public:
    KRThemeSelectionCell();
    ~KRThemeSelectionCell() override;

    bool acceptsFirstResponder() const { return true; }
    bool isOpaque() const { return false; }
    NSCellImagePosition imagePosition() const { return NSImageAbove; }

    // The cell is enabled exactly while it has a theme.
    Ref<CachedBundle> theme() const { return mTheme; }
    void setTheme(const Ref<CachedBundle> &theme);
    Ref<NSString> category() const { return mCategory; }
    void setCategory(const Ref<NSString> &category) { mCategory = category; }
    // The photo is not retained: the caller keeps it alive while the cell shows it.
    KRPhotoInfo *previewPhoto() const { return mPhotoInfo; }
    void setPreviewPhoto(KRPhotoInfo *photo);
    bool shouldDrawPhoto() const { return mShouldDrawPhoto; }
    void setShouldDrawPhoto(bool flag) { mShouldDrawPhoto = flag; }
    // A new title also becomes the attributed title, centred in Lucida Grande 12.
    Ref<NSString> title() const override { return _title; }
    void setTitle(const Ref<NSString> &title) override;
    Ref<NSAttributedString> attributedTitle() const { return _attributedTitle; }
    void setAttributedTitle(const Ref<NSAttributedString> &title);

    // The rectangle of the size's proportions, centred on the rectangle,
    // that covers it (raised to whole points) or fits inside it (lowered).
    static NSRect aspectedRectFillingRect(NSRect rect, NSSize size);
    static NSRect aspectedRectInRect(NSRect rect, NSSize size);
    // Where the artwork goes in the frame, and the photo window inside the artwork.
    NSRect artworkRectForFrame(NSRect frame) const;
    NSRect photoWindowForArtwork(NSRect artwork) const;

    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    id copyWithZone(void *zone) const override;

private:
    bool previewPhotoIsPortrait() const;
    void drawPreviewPhoto(CGContextRef context, NSRect window);

    Ref<CachedBundle> mTheme;
    KRPhotoInfo *mPhotoInfo = nullptr;
    Ref<NSString> mCategory;
    Ref<NSAttributedString> _attributedTitle;
    Ref<NSString> _title;
    bool mShouldDrawPhoto = false;
};
