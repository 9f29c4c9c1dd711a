// The print project: its pages in order, the product it makes, its sizes,
// print and calendar settings, its stored dictionary and whether its changes
// are reported. The theme's answers the pages ask for (product code, master
// frames and backgrounds) are kept here until the project reads its theme;
// the stored theme dictionary, its last prototype page and its text styles
// are kept as read and written back unchanged.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <vector>

class KRPage;

class KRBook : public NSObject {
    KR_DECLARE_CLASS(KRBook, NSObject)
public:
    KRBook() = default;

    // ---- Product (codes 1-15 of the theme)
    int productTypeCode() const { return mProductTypeCode; }
    void setProductTypeCode(int code) { mProductTypeCode = code; }
    bool isBookProduct() const;
    bool isHardcoverBookProduct() const;
    bool isCalendarProduct() const;
    bool isCardProduct() const;
    bool isCutSheetProduct() const;
    bool isSlideshowProduct() const;
    Ref<NSString> themeName() const { return mThemeName; }
    void setThemeName(const Ref<NSString> &name) { mThemeName = name; }
    bool themeHasMasterFrames() const { return mHasMasterFrames; }
    bool themeHasMasterBackgrounds() const { return mHasMasterBackgrounds; }
    void setThemeMasters(bool frames, bool backgrounds) {
        mHasMasterFrames = frames;
        mHasMasterBackgrounds = backgrounds;
    }

    // ---- Dictionary form
    // An empty project reporting its changes, its week starting on the locale's first weekday.
    static Ref<KRBook> init();
    static Ref<KRBook> initWithDictionary(const Ref<NSDictionary> &dict, bool isPrototype);
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict);
    void restoreValuesFromDictionary(const Ref<NSDictionary> &dict);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict, bool forArchive);

    // ---- Record
    uint32_t albumKey() const { return mAlbumKey; }
    NSSize bookSize() const { return mBookSize; }
    void setBookSize(NSSize size) { mBookSize = size; }
    NSSize bookCoverSize() const { return mBookCoverSize; }
    CGFloat bleedAllowance() const { return mBleed; }
    // Single-sided only where the theme can print so (hardcover books); never for slideshows and cut sheets.
    bool isDoubleSided() const;
    void setDoubleSided(bool flag) { mDoubleSided = flag; }
    bool showsCaptions() const { return mShowsCaptions; }
    bool includeZentaBranding() const { return mIncludeZentaBranding; }
    bool isWireBound() const { return isBookProduct() && mIsWireBound; }
    CGFloat defaultZoomLevel() const { return mDefaultZoomLevel; }
    void setDefaultZoomLevel(CGFloat z) { mDefaultZoomLevel = z; }
    double calendarBaseDate() const { return mCalendarBaseDate; }
    int startOfWeek() const { return mStartOfWeek; }
    bool linkedTextFlashPref() const { return mLinkedText[8]; }
    // Sets one of the twelve linked-text flags (title ... focal length); whether it changed.
    bool setLinkedTextPref(int which, bool flag);
    bool isPrototype() const { return mIsPrototype; }
    bool isModified() const { return mIsModified; }
    // Nothing in a prototype or while blocked; else the flag, and "BookContentsChanged" while reporting.
    void markAsModified();
    void clearModified() { mIsModified = false; }
    void setModifyBlock(bool flag) { mModifyBlock = flag; }
    bool notificationIsActive() const { return mNotificationActive; }
    void setNotificationActive(bool flag) { mNotificationActive = flag; }
    KRPage *defaultLayoutPage() const { return mDefaultLayoutPage.get(); }

    // ---- Page list
    const std::vector<Ref<KRPage>> &pages() const { return mPages; }
    NSUInteger pageCount() const { return mPages.size(); }
    // NSNotFound when the page is not in the list.
    NSUInteger indexOfPage(const KRPage *page) const;
    // Adopts the page at the end of the list (no longer transient).
    void addPage(const Ref<KRPage> &page);

private:
    friend struct KRBookCoding;
    int mProductTypeCode = 0;
    uint32_t mAlbumKey = 0;
    bool mIsPrototype = false;
    Ref<NSDictionary> mTemplateDictionary;  // as stored
    id mLastPrototypePage;                  // as stored
    Ref<NSDictionary> mTextStyles;          // as stored
    NSSize mBookCoverSize{0, 0};
    CGFloat mBleed = 0;
    bool mAlternatePages = false, mShowsCaptions = true, mIncludeZentaBranding = true, mShouldAutoflow = false;
    bool mPrintsPageNumbers = false, mLeadingEnabled = false, mAlwaysShowPlacard = false, mHasUserText = false;
    bool mIsWireBound = false, mIncludeBirthdays = false, mDrawCropMarks = false, mModifyBlock = false;
    int mLastViewedPage = 0, mDefaultViewMode = 0, mHolidayCalendarTag = 0, mStartOfWeek = 0;
    CGFloat mRanking = 0, mDefaultZoomLevel = 0;
    Ref<KRPage> mDefaultLayoutPage;
    std::vector<Ref<NSDictionary>> mDefaultPageNumberElements;  // as stored
    double mCalendarBaseDate = 0;
    Ref<NSArray> mCalendarSources, mCalendarSourceNames;
    Ref<NSString> mHolidayCalendar;
    Ref<NSDictionary> mLocaleDictionary;
    NSSize mEmbeddedPrintSize{0, 0}, mDefaultContactSheetCellSize{0, 0};
    bool mLinkedText[12] = {};
    Ref<NSString> mThemeName;
    bool mHasMasterFrames = false, mHasMasterBackgrounds = false;
    NSSize mBookSize{0, 0};
    std::vector<Ref<KRPage>> mPages;
    bool mDoubleSided = false;
    bool mIsModified = false;
    bool mNotificationActive = false;
};
