// The print project: its pages in order, the product it makes, its page
// size and whether its changes are reported. The theme's answers the pages
// ask for (product code, master frames and backgrounds) are kept here until
// the project reads its theme.
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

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

    // ---- Record
    NSSize bookSize() const { return mBookSize; }
    void setBookSize(NSSize size) { mBookSize = size; }
    bool isDoubleSided() const { return mDoubleSided; }
    void setDoubleSided(bool flag) { mDoubleSided = flag; }
    bool isModified() const { return mIsModified; }
    void markAsModified() { mIsModified = true; }
    void clearModified() { mIsModified = false; }
    bool notificationIsActive() const { return mNotificationActive; }
    void setNotificationActive(bool flag) { mNotificationActive = flag; }

    // ---- Page list
    const std::vector<Ref<KRPage>> &pages() const { return mPages; }
    NSUInteger pageCount() const { return mPages.size(); }
    // NSNotFound when the page is not in the list.
    NSUInteger indexOfPage(const KRPage *page) const;
    // Adopts the page at the end of the list (no longer transient).
    void addPage(const Ref<KRPage> &page);

private:
    int mProductTypeCode = 0;
    Ref<NSString> mThemeName;
    bool mHasMasterFrames = false, mHasMasterBackgrounds = false;
    NSSize mBookSize{0, 0};
    std::vector<Ref<KRPage>> mPages;
    bool mDoubleSided = false;
    bool mIsModified = false;
    bool mNotificationActive = false;
};
