// The print project: its pages in order, the product it makes, its sizes,
// print and calendar settings, its stored dictionary and whether its changes
// are reported. The theme's answers the pages ask for (product code, master
// frames and backgrounds) are kept here until the project reads its theme;
// the stored theme dictionary, its last prototype page and its text styles
// are kept as read and written back unchanged.
#pragma once

#include "Album/Album.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRCalendarData.h"
#include "Book/Theme/KRTemplate.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "support/MessageChannel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class KRMultiPageTextView;
class Album;
class BookAlbum;
class KRPage;
class KRCalendarData;
class KRPhotoInfo;
class KRPhotoList;
class NSNotification;

class KRBook : public BookProject {
    KR_DECLARE_CLASS(KRBook, BookProject)
public:
    KRBook();
    // Pages that outlive the project lose their parent.
    ~KRBook() override;
    void prepareForDealloc();

    // ---- Product (codes 1-15 of the theme)
    int productTypeCode() const { return mProductTypeCode; }
    void setProductTypeCode(int code) { mProductTypeCode = code; }
    bool isBookProduct() const;
    bool isHardcoverBookProduct() const;
    bool isCalendarProduct() const;
    bool isCardProduct() const;
    bool isCutSheetProduct() const;
    bool isSlideshowProduct() const;
    bool isPostcardProduct() const { return mProductTypeCode == 10; }
    Ref<NSString> themeName() const { return mThemeName; }
    void setThemeName(const Ref<NSString> &name) { mThemeName = name; }
    // The theme's "PageLimit" for books (1-99, else 100 pages).
    void setThemePageLimit(int limit) { mThemePageLimit = limit; }
    // The product's page limit; halved for a single-sided project on a theme that prints single-sided.
    NSUInteger maximumPageCount() const;
    bool themeHasMasterFrames() const { return mHasMasterFrames; }
    bool themeHasMasterBackgrounds() const { return mHasMasterBackgrounds; }
    void setThemeMasters(bool frames, bool backgrounds) {
        mHasMasterFrames = frames;
        mHasMasterBackgrounds = backgrounds;
    }

    // ---- Theme
    KRTemplate *bookTemplate() const { return mTemplate.get(); }
    // The project's own copy of its album's photos, in album order; nil before one is given.
    KRPhotoList *photoList() const { return mPhotoList.get(); }
    void setPhotoList(const KRPhotoList *list);
    // A card's theme for its photo (nil: the first of the project's photos):
    // the theme's sibling when the theme's orientation is not the photo's.
    // Postcards are landscape when wider than tall; the other cards, whose
    // prototype is the open sheet, when taller than wide.
    Ref<KRTemplate> bestThemeForCardBasedOnTheme(KRTemplate *theme, KRPhotoInfo *photo);
    // The design of each page slot under a theme: its first designs, its cycle
    // designs repeated up to the page count less its last designs (2 for
    // cards), then its last designs. A theme without cycle designs gives its
    // first designs only up to that length.
    static std::vector<Ref<NSString>> designSlotsForTheme(KRTemplate *theme, bool isCard, NSInteger pageCount);
    // Another theme: every page mapped onto the nearest design of the theme's
    // prototype with its photos, text, backgrounds and map settings, covers
    // and flaps rebuilt from its jacket designs, the theme's page size taken
    // when its width differs (content scaled with the flag). A card's theme is
    // first turned to its photo unless forced; a state kept for the theme
    // since the user last left it (and changed nothing) is taken instead.
    void setTemplate(KRTemplate *theme, bool force, bool scaleContent);
    void setTemplate(KRTemplate *theme, bool force) { setTemplate(theme, force, true); }
    void setTemplate(KRTemplate *theme) { setTemplate(theme, false, true); }
    // Every page takes the size (with the flag, its content scaled) unless the
    // project had no size yet; the size is stored and the project marked.
    void setBookSize(NSSize size, bool scaleContent);
    // ---- Reflow
    // A new list (the caller deletes it) of the photos in the page's holes in
    // hole order; with mark, each photo whose hole turns it has its usage
    // count raised first (the caller lowers it again).
    KRPhotoList *imagesOnPage(KRPage *page, bool markForOrientation);
    // The page's theme design in the direction (0 more holes, 1 fewer) exists and is another design.
    bool canTraversePage(KRPage *page, int direction) const;
    // Fills the page from the design page: the photos into its free holes in
    // order, its pan and zoom, text and calendar data kept; photos left over
    // send the page once more into the design the theme finds for those
    // placed. Nothing when there is no design, or it is the page itself
    // without force (with force the page's holes are emptied first).
    void _flowPage(KRPage *page, KRPage *design, KRPhotoList *photos, bool force, bool notify);
    // Into the design the theme chooses for the page's own photos.
    void reflowPage(KRPage *page, bool preservingBackground, bool traverse);
    // Into the given design (turned first for a print whose photo does not suit it).
    void reflowPage(KRPage *page, KRPage *design, bool preservingBackground, bool force);
    // Into the theme's page of the type; "KRPage-CustomPageType" takes the
    // last user-customized page of the page's hole count (else the first), emptied.
    void reflowPageWithPageOfType(KRPage *page, const Ref<NSString> &type, bool preservingBackground);
    // Into the type pairing the page's own type with the given one (two-panel products).
    void ensurePage(KRPage *page, const Ref<NSString> &complementsPageType);
    // Puts the element's photo on the other page (a free hole, else a new photo
    // element; the scrap page always takes a new one) and leaves a hole on the
    // first. The element that now shows the photo on the other page.
    KRPageElement *moveElement(KRPageElement *element, KRPage *from, KRPage *to, bool notify, bool reflow);
    // A page of the design in the old page's place, sized as it (turned when
    // the design's content suits the other orientation), with its photos; with
    // reflow the following pages give their photos while the design has room,
    // and each photo left over gets a page of its own after the new page.
    void replacePage(KRPage *old, KRPage *design, bool reflow);
    // The i-th map of the page takes the settings (and, unless it is the page
    // map, the markers) of the i-th given map.
    static void copyAttributesFromMapElements(const KRPage::Elements &maps, KRPage *page);
    // The adjustments of the page's photo holes by position, kept across a reflow.
    void _preserveImageAdjustmentsBeforeReflow(KRPage *page);
    void _applyImageAdjustmentsAfterReflow(KRPage *page);
    // The panel part of a two-panel page type (what follows the character
    // after its last "_", else its last "-", else its last four characters)
    // and the family part of another (what precedes the character before its
    // last "_", else its last "-", else the whole type); a type shorter than
    // what a rule takes off gives what is left of it.
    static Ref<NSString> pageTypeSuffixForComplement(const Ref<NSString> &type);
    static Ref<NSString> pageTypePrefixForComplement(const Ref<NSString> &type);
    // Set by the editor around a theme switch: marks leave the saved theme states alone.
    void setIsSwitchingThemes(bool flag) { mIsSwitchingThemes = flag; }
    bool isSwitchingThemes() const { return mIsSwitchingThemes; }
    // The project's state under its theme, kept under the theme's bundle name.
    void _saveBookTemplateState();
    // Takes the state kept for the theme (and forgets it); whether there was one.
    bool _restoreBookStateFromTemplate(KRTemplate *theme);
    void _clearBookTemplateCache() { mBookTemplateCache = nullptr; }
    bool hasUserText() const { return mHasUserText; }
    void setHasUserText(bool flag) { mHasUserText = flag; }

    // ---- Dictionary form
    // An empty project reporting its changes, its week starting on the locale's first weekday.
    static Ref<KRBook> init();
    static Ref<KRBook> initWithDictionary(const Ref<NSDictionary> &dict, bool isPrototype);
    // The stored project on the theme (nil: the one it names) and the library;
    // it takes the photos of the album whose key it stores. Its scrap page's
    // changes switch the editor's strip to the unplaced photos.
    static Ref<KRBook> initWithDictionary(const Ref<NSDictionary> &dict, KRTemplate *bookTemplate, KRLibraryStore *db,
                                          bool isPrototype);
    // A theme's prototype, read knowing the theme's product.
    static Ref<KRBook> initPrototypeWithDictionary(const Ref<NSDictionary> &dict, int productTypeCode);
    // The album's key and a copy of its photos in stored order.
    void _getImageListFromAlbum(Album *album);
    // A new project of the album's photos on the theme (a card's theme turned
    // to its first photo): the theme fills it (one photo a page when the album
    // asks so) with its covers, and it takes the theme's sizes and switches;
    // captions on, linked text showing titles only.
    static Ref<KRBook> initWithAlbum(BookAlbum *album, KRTemplate *theme);
    // The same for an album that is no library's (a private album of a
    // preview): its photos are read from the library given.
    static Ref<KRBook> initWithAlbum(BookAlbum *album, KRTemplate *theme, KRLibraryStore *library);
    // The new project's building on the theme, with the photo list already given.
    void buildOnTheme(Ref<KRTemplate> theme, bool onePerPage);
    // The old-format book of an earlier library's album converted onto the
    // current theme of its design (found by bundle name on the search path):
    // the prototype's page of each old page's design (designs the theme does
    // not know skipped) until the pages have holes for every photo, the
    // photos laid in hole order, the old text in the text boxes, every page
    // reflowed. Nil when the album holds no old book. Without the theme the
    // project stands on a theme of no bundle (bookTemplate()->themeBundle() nil)
    // and has no pages.
    static Ref<KRBook> initWithOldBookAlbum(Album *oldAlbum, BookAlbum *newAlbum);
    // The conversion's pages from the old designs in order, with the legacy
    // text of each old page's index.
    void convertOldBook(const Ref<KRTemplate> &theme, const std::vector<Ref<NSString>> &oldDesigns,
                        const Ref<NSDictionary> &legacyInfo);
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict);
    // The stored values on the given theme, which the project keeps.
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRTemplate *bookTemplate);
    void restoreValuesFromDictionary(const Ref<NSDictionary> &dict);
    // Whether the last reading stopped at a value it could not read, in the
    // project or one of its pages: written back, such a project would lose the rest.
    bool wasReadInPart() const;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict, bool forArchive) override;

    // ---- The owning album (not retained) and the channel others may listen to
    BookAlbum *album() const { return mAlbum.get(); }
    void setAlbum(BookAlbum *album) override { mAlbum = album; }
    MessageSender *messageSender() { return &mMessageSender; }
    // The photos of the album's placed-photo set, and the album's photos less those.
    NSUInteger placedPhotoCount() const;
    NSUInteger unplacedPhotoCount() const;
    // The editor's strip shows the page thumbnails (off once the scrap page changed).
    bool thumbViewShowing() const { return mThumbViewShowing; }
    void setThumbViewShowing(bool flag) { mThumbViewShowing = flag; }
    bool switchToUnplacedIfModified() const { return mSwitchToUnplacedIfModified; }
    void setSwitchToUnplacedIfModified(bool flag) { mSwitchToUnplacedIfModified = flag; }
    // "BookScrapContentsChanged" of the project's own scrap page.
    void _scrapChanged(NSNotification *notification);
    // The album takes the project; its channel opens (notifications and the page strip on).
    void handOverToAlbum(BookAlbum *album);
    // Every page unloads its cached objects.
    void unloadCachedObjects() override;
    std::vector<Key> placedPhotoKeys() override;
    // A book of an older generation onto the current theme of its bundle name:
    // the inside covers go, the first page becomes the new cover, flaps and the
    // back cover are added (false without a theme, or when it was read only in part).
    bool upgradeFromPre7Library() override;

    // ---- Record
    // The library the project's photos come from.
    KRLibraryStore *db() const { return mDB.get(); }
    void setDB(KRLibraryStore *db);
    uint32_t albumKey() const { return mAlbumKey; }
    NSSize bookSize() const { return mBookSize; }
    void setBookSize(NSSize size) { mBookSize = size; }
    NSSize bookCoverSize() const { return mBookCoverSize; }
    void setBookCoverSize(NSSize size);
    CGFloat bleedAllowance() const { return mBleed; }
    // Single-sided only where the theme can print so (hardcover books); never for slideshows and cut sheets.
    bool isDoubleSided() const;
    // The maker's logo on a page: off when switched off; on a hardcover book only
    // on the back flap; on every page of other products; on a book's back cover only.
    bool includeZentaBrandingOnPage(const KRPage *page) const;
    void setDoubleSided(bool flag) { mDoubleSided = flag; }
    bool doesAlternatePages() const { return mAlternatePages; }
    void setAlternatePages(bool flag);
    // Every product but a book can use inside covers; of books only hardcovers.
    bool canUtilizeInsideCovers() const;
    // Page width over page height; 1 for a page without a usable height.
    CGFloat bookPageAspectRatio() const;
    bool showsCaptions() const { return mShowsCaptions; }
    bool printsPageNumbers() const { return mPrintsPageNumbers; }
    bool cropMarksEnabled() const { return mDrawCropMarks; }
    void setCropMarksEnabled(bool flag) { mDrawCropMarks = flag; }
    // Photos are drawn in the printer's colour space on the screen (not stored).
    bool softProofingEnabled() const { return mSoftProofingEnabled; }
    void setSoftProofingEnabled(bool flag) { mSoftProofingEnabled = flag; }
    // Whether the project has page-number elements to print.
    bool canPrintPageNumbers() const { return !mDefaultPageNumberElements.empty(); }
    // The caption and page-number switches mark the project, then post
    // "KRTextElementShowCaptions" / "KRTextElementShowPageNumbers" with the
    // project while it reports its changes.
    void setShowsCaptions(bool flag);
    void setPrintsPageNumbers(bool flag);
    bool includeZentaBranding() const { return mIncludeZentaBranding; }
    void setIncludeZentaBranding(bool flag) { mIncludeZentaBranding = flag; }
    // Whether photos added to the album flow into the project.
    bool shouldAutoflow() const { return mShouldAutoflow; }
    void setShouldAutoflow(bool flag) override { mShouldAutoflow = flag; }
    bool isWireBound() const { return isBookProduct() && mIsWireBound; }
    CGFloat defaultZoomLevel() const { return mDefaultZoomLevel; }
    // The editor's view style (0 spread, 1 single page) and the page it showed last.
    int defaultViewMode() const { return mDefaultViewMode; }
    void setDefaultViewMode(int mode);
    int indexOfLastViewedPage() const { return mLastViewedPage; }
    void setLastViewedPage(int index) { mLastViewedPage = index; }
    // Kept as a whole number (the fraction is cut off); not a modification.
    CGFloat ranking() const { return mRanking; }
    void setRanking(CGFloat ranking);
    // The editor does not ask again before turning the product.
    bool shouldHideProductRotationPrompt() const { return mShouldHideProductRotationPrompt; }
    void setShouldHideProductRotationPrompt(bool flag) { mShouldHideProductRotationPrompt = flag; }
    void setDefaultZoomLevel(CGFloat z) { mDefaultZoomLevel = z; }
    // The stored first month of a calendar; -DBL_MAX while not set.
    double storedCalendarBaseDate() const { return mCalendarBaseDate; }
    int startOfWeek() const { return mStartOfWeek; }
    // What linked text shows; each setter answers whether the flag changed (none marks the project).
    bool linkedTextTitlePref() const { return mLinkedTextTitlePref; }
    bool linkedTextCommentsPref() const { return mLinkedTextCommentsPref; }
    bool linkedTextDatePref() const { return mLinkedTextDatePref; }
    bool linkedTextRatingPref() const { return mLinkedTextRatingPref; }
    bool linkedTextKeywordsPref() const { return mLinkedTextKeywordsPref; }
    bool linkedTextFilenamePref() const { return mLinkedTextFilenamePref; }
    bool linkedTextCameraPref() const { return mLinkedTextCameraPref; }
    bool linkedTextISOPref() const { return mLinkedTextISOPref; }
    bool linkedTextFlashPref() const { return mLinkedTextFlashPref; }
    bool linkedTextShutterPref() const { return mLinkedTextShutterPref; }
    bool linkedTextAperturePref() const { return mLinkedTextAperturePref; }
    bool linkedTextFocalLengthPref() const { return mLinkedTextFocalLengthPref; }
    bool setLinkedTextTitlePref(bool flag) { return changeFlag(mLinkedTextTitlePref, flag); }
    bool setLinkedTextCommentsPref(bool flag) { return changeFlag(mLinkedTextCommentsPref, flag); }
    bool setLinkedTextDatePref(bool flag) { return changeFlag(mLinkedTextDatePref, flag); }
    bool setLinkedTextRatingPref(bool flag) { return changeFlag(mLinkedTextRatingPref, flag); }
    bool setLinkedTextKeywordsPref(bool flag) { return changeFlag(mLinkedTextKeywordsPref, flag); }
    bool setLinkedTextFilenamePref(bool flag) { return changeFlag(mLinkedTextFilenamePref, flag); }
    bool setLinkedTextCameraPref(bool flag) { return changeFlag(mLinkedTextCameraPref, flag); }
    bool setLinkedTextISOPref(bool flag) { return changeFlag(mLinkedTextISOPref, flag); }
    bool setLinkedTextFlashPref(bool flag) { return changeFlag(mLinkedTextFlashPref, flag); }
    bool setLinkedTextShutterPref(bool flag) { return changeFlag(mLinkedTextShutterPref, flag); }
    bool setLinkedTextAperturePref(bool flag) { return changeFlag(mLinkedTextAperturePref, flag); }
    bool setLinkedTextFocalLengthPref(bool flag) { return changeFlag(mLinkedTextFocalLengthPref, flag); }
    // One of the twelve linked-text flags by its place (0 title ... 11 focal length).
    bool linkedTextPref(int which) const;
    bool setLinkedTextPref(int which, bool flag);
    bool isPrototype() const { return mIsPrototype; }
    void setIsPrototype(bool flag) { mIsPrototype = flag; }
    bool isModified() const { return mIsModified; }
    // Nothing in a prototype or while blocked; else the flag (the first one
    // since clearModified marks the owning album too), and "BookContentsChanged" while reporting.
    void markAsModified();
    // Every page validates itself into the report; whether all of them are sound.
    bool validate(const Ref<NSMutableString> &report);
    void clearModified() override { mIsModified = false; }
    void setModifyBlock(bool flag) { mModifyBlock = flag; }
    bool notificationIsActive() const { return mNotificationActive; }
    void setNotificationIsActive(bool flag) { mNotificationActive = flag; }
    void setNotificationActive(bool flag) override { setNotificationIsActive(flag); }
    KRPage *defaultLayoutPage() const { return mDefaultLayoutPage.get(); }
    // The page new cut sheets copy: made anew from a copy of the first page
    // with every photo hole emptied; none without a first page.
    void updateDefaultLayoutPage();
    // The editor shows the card placard even while no photo waits to be placed.
    bool alwaysShowPlacard() const { return mAlwaysShowPlacard; }
    void setAlwaysShowPlacard(bool flag) override { mAlwaysShowPlacard = flag; }
    // The stored dictionaries of the page-number elements pages take by default.
    const std::vector<Ref<NSDictionary>> &defaultPageNumberElements() const { return mDefaultPageNumberElements; }

    // ---- Calendar settings (none of the setters marks the project modified)
    // The first month (a photo date); 1 January of the current year once asked while not set.
    double calendarBaseDate();
    void setCalendarBaseDate(double date);
    // Gives the calendar data the first month and one month per calendar element.
    void updateCalendarDataDates();
    // The calendar elements of every page but the scrap page, page after page.
    KRPage::Elements allCalendarElements() const;
    // Every calendar element fills its day cells, inside a library transaction.
    void populateCalendarsWithEventData();
    // Replaces the chosen calendars; whether the sources changed.
    bool setCalendarSourcesFromNames(const Ref<NSArray> &names);
    // Whether the holiday calendar changed.
    bool setHolidayCalendar(const Ref<NSString> &name);
    KRCalendarData *calendarData() const { return mCalendarData.get(); }
    Ref<NSArray> calendarSources() const { return mCalendarSources; }
    Ref<NSArray> calendarSourceNames() const { return mCalendarSourceNames; }
    Ref<NSString> holidayCalendar() const { return mHolidayCalendar; }
    int holidayCalendarTag() const { return mHolidayCalendarTag; }
    void setHolidayCalendarTag(int tag) { mHolidayCalendarTag = tag; }
    bool calendarIncludesBirthdays() const { return mIncludeBirthdays; }
    void setCalendarIncludesBirthdays(bool flag) { mIncludeBirthdays = flag; }
    int startDayOfWeek() const { return mStartOfWeek; }
    // The user's calendar-info dictionary (month and weekday names, first weekday), taken once.
    Ref<NSDictionary> localeInfo();

    // ---- Project-wide queries (page order, then the page's order; the scrap page left out)
    // Every page's photo holes, with the flag those of its background page too.
    std::vector<KRPageElement *> allHoleElements(bool includingBackground);
    KRPage::Elements allGroupElements() const;
    // Every page's text boxes, linked copies included, each followed with the
    // flag by its page-number boxes.
    KRPage::Elements allTextElements(bool withPageNumbers) const;
    // Some text box of some page still waits for the user's edit.
    bool hasDefaultText() const;
    KRPage::Elements allMapElements() const;
    // The theme assets every page refers to.
    Ref<NSMutableSet> allReferencedAssets() const;
    // A new list (the caller deletes it) of the photos in the holes, background holes
    // included; a photo in two holes is listed twice.
    KRPhotoList *allPlacedPhotos();
    // The same list; every hole that held a photo is emptied.
    KRPhotoList *removeAllPlacedPhotos();
    KRPageElement *firstEmptyHoleElement();
    KRPageElement *lastEmptyHoleElement();
    // The last filled hole that is not a calendar day cell's.
    KRPageElement *lastFilledHoleElement();
    // An element of some page has an empty hole (with the flag, a compound element), or
    // the background page of a page that is not a full-page layout has one.
    bool hasEmptyHoles(bool compoundOnly);

    // ---- Photo changes (the album tells the project of a library photo that changed or left)
    // Holes showing the photo drop their drawing; with refill they leave their edit modes
    // and a photo whose size changed is put afresh into its hole, unzoomed and unpanned.
    void clearCacheForPageElementsWithPhoto(KRPhotoInfo *photo, bool refill) override;
    // Holes showing the photo are emptied; when no other of the album's photos
    // shares its valid position, every map drops its marker there.
    void createHolesForPageElementsWithPhoto(KRPhotoInfo *photo) override;

    bool hasClippedText() const;
    // Every page that has not looked for clipped text does so now.
    void checkForClipping();
    bool hasLowQualityImages() const;
    // Every page puts in afresh the photos whose image changed size.
    void resizedImageCheck();
    // At least two of the album's photos (the project's copy) lie exactly there (their own or their event's position).
    bool containsMultiplePhotosWithLatitude(double latitude, double longitude);
    // The markers a project map offers: one per place name of the album's
    // photos (city, else place, else the default name) with a valid position,
    // the latest photo by date giving the position and order; made once until cleared.
    Ref<NSArray> mapMarkers();
    void clearMapMarkers() { mMapMarkers = nullptr; }
    // Every page's map elements are told new regions were loaded.
    void markAllMapElementsForUpdate();
    // Every page re-centres (or with the flag resets) the maps the user did not alter.
    void recenterMapElements(bool reset) override;

    // ---- Text overlay of printing (3), slideshows (4) and production files (2)
    // Makes the text view of the pages; for printing and slideshows the text of
    // every page is printed once into a PDF of square pages of the larger page side.
    void beginPDFTextGenerationForResolution(int kind);
    // Draws the page's text: printing as it stands, slideshows moved to the point
    // and scaled; other kinds from the text view's PDF of the page, moved and scaled.
    void overlayTextInContext(CGContextRef context, NSInteger pageIndex, NSPoint point, int kind,
                              bool forProduction, CGFloat scale);
    // Lets the text view and the text PDF go (its file too).
    void finishPDFTextGeneration();
    KRMultiPageTextView *bookTextView() const { return mBookTextSuperview.get(); }
    CGPDFDocumentRef bookTextPDFDocument() const { return mBookTextPDFDoc; }

    // ---- Print sheets
    // Photo layouts of a sheet project.
    enum { kOnePagePerSheet = 0, kSeveralPagesPerSheet = 1, kPageRepeatedOnSheet = 2 };
    // A project of sheets of the paper size, each showing the embedded project's
    // pages as groups in a grid of cells of the photo rectangle's size.
    static Ref<KRBook> bookWithEmbeddedBook(KRBook *embedded, NSSize paperSize, NSRect photoRect, int photoLayout);
    // The print size is less than half the page size in some direction.
    bool canDoMultiUp() const;
    NSSize embeddedPrintSize() const { return mEmbeddedPrintSize; }
    void setEmbeddedPrintSize(NSSize size) { mEmbeddedPrintSize = size; }
    NSSize defaultContactSheetCellSize() const { return mDefaultContactSheetCellSize; }
    void setDefaultContactSheetCellSize(NSSize size) { mDefaultContactSheetCellSize = size; }
    // The theme is a contact sheet (its "IsContactSheet").
    bool themeIsContactSheet() const { return mThemeIsContactSheet; }
    void setThemeIsContactSheet(bool flag) { mThemeIsContactSheet = flag; }

    // ---- Drag and drop: the element a drag started from and the one under it (retained).
    KRPageElement *dragSourceElement() const { return mDragSource.get(); }
    void setDragSource(KRPageElement *element) { mDragSource = Ref<KRPageElement>(element); }
    KRPageElement *dropTargetElement() const { return mDropTarget.get(); }
    void setDropTarget(KRPageElement *element) { mDropTarget = Ref<KRPageElement>(element); }

    // ---- Page list (pages added are adopted: the project is their parent, they are not transient)
    using Pages = std::vector<Ref<KRPage>>;
    const Pages &pages() const { return mPages; }
    NSUInteger pageCount() const { return mPages.size(); }
    // Less covers, flaps, back covers, product components and inside covers.
    NSUInteger perceivedPageCount() const;
    Pages userPages() const;
    // Clamped: a negative index gives the first page, one past the end the last; nil on an empty list.
    KRPage *pageAtIndex(NSInteger index) const;
    // -1 when the page is not in the list.
    NSInteger indexOfPage(const KRPage *page) const;
    KRPage *firstPage() const { return pageAtIndex(0); }
    KRPage *lastPage() const { return mPages.empty() ? nullptr : mPages.back().get(); }
    KRPage *firstInsidePage() const;
    KRPage *lastInsidePage() const;
    void addPage(const Ref<KRPage> &page);
    void addPage(const Ref<KRPage> &page, NSUInteger index);
    void addPages(const Pages &pages, bool resize);
    // A new page at the index (never before the first page; past the end at the
    // end): a copy of the default layout page, else the theme's next page for
    // the project, reflowed with itself. Nil without either.
    KRPage *newPageAtIndex(NSInteger index);
    KRPage *newPage() { return newPageAtIndex(static_cast<NSInteger>(mPages.size())); }
    // After the page; at the end for a page not in the list.
    KRPage *newPageAfterPage(KRPage *page);
    // Before the page (never before the first page); at the end for a page not in the list.
    KRPage *newPageBeforePage(KRPage *page);
    void removePage(const Ref<KRPage> &page);
    void removePageAtIndex(NSInteger index);
    void removeAllPages();
    // Takes the page out and puts it back at `to` (less one when moving forward), held to the list;
    // a trailing blank page becomes an ordinary blank design. Posts "BookPageOrderChanged".
    void movePageFromIndex(NSInteger from, NSInteger to);
    // Books: the blank placeholder page goes, and a double-sided project whose
    // last inside page (flag) or last page lies on the right gets one after it.
    void ensureTrailingPages(bool insideOnly);
    // The theme has last designs and some page is an ending page.
    bool hasEndingPages() const;
    // The page of unplaced photos, made on first use.
    KRPage *scrapAreaPage();
    bool hasScraps() const;
    bool hasUserCustomizedPages() const;
    // One per design (the later page wins), built once until cleared.
    const Pages &userCustomizedPages();
    void clearUserCustomizedPageCache() { mUserCustomizedPages.reset(); }

    // ---- Lookups (from the start of the list; nil when none)
    // The first page of the design; for a design "A_B" without one, a copy (not in
    // the list) of the page of A on the background design B.
    Ref<KRPage> pageWithPageDesign(const Ref<NSString> &design);
    KRPage *pageWithPageDesignSuffix(const Ref<NSString> &suffix, const Ref<NSString> &pageType) const;
    KRPage *pageWithPageDesignPrefix(const Ref<NSString> &prefix, bool preferringTextPage) const;
    KRPage *pageWithPageType(const Ref<NSString> &type, KRPage *startingPage, bool preferringTextPage) const;
    // From the start page along the increased or decreased hole-count designs
    // towards n holes; a walk stops at a design it has seen.
    KRPage *pageWithHoleCount(int n, KRPage *startingPage, bool preferringTextPage) const;
    Pages pagesWithPageType(const Ref<NSString> &type) const;
    Pages pagesWithPhoto(const id &photo);
    KRPage *pageWithPhoto(const id &photo) const;

private:
    static Ref<KRBook> initWithDictionary(const Ref<NSDictionary> &dict, KRTemplate *bookTemplate, KRLibraryStore *db,
                                          bool isPrototype, int productTypeCode);
    friend struct KRBookCoding;
    // The theme's answers kept by the project, taken from another project on the same theme.
    void adoptThemeOf(const KRBook &other);
    // A calendar data object of the running system's class on the sources, its dates set.
    void makeCalendarData(const Ref<NSArray> &references);
    void printTextPDF();
    KRPage *listedPageWithDesign(const Ref<NSString> &design) const;
    // What a page query gives, page after page, the scrap page left out.
    KRPage::Elements elementsOfPages(KRPage::Elements (KRPage::*query)() const) const;
    void releaseTextPDF();
    // The pages a theme switch takes off and puts back around the inner pages.
    struct HeldCovers {
        Ref<KRPage> cover, back, insideFront, insideBack;
    };
    // The theme and its answers the project keeps.
    void adoptTheme(const Ref<KRTemplate> &theme);
    HeldCovers takeCoversOff(bool toHardcover);
    void switchPagesToTheme(const Ref<KRTemplate> &theme, KRTemplate *previous, bool scaleContent);
    void mapPageOntoTheme(KRTemplate *theme, KRTemplate *previous, KRPage *page, const Ref<NSString> &slotDesign);
    // The prototype page a page of another theme is mapped onto; the slot's design page, else nil.
    KRPage *matchForPage(KRTemplate *theme, KRPage *page, KRPage *slot, bool card);
    void flowIntoMatch(KRTemplate *theme, KRPage *page, KRPage *match);
    Ref<KRPage> jacketPage(KRTemplate *theme, const Ref<KRPage> &held, const Ref<NSString> &design,
                           const Ref<NSString> &backgroundDesign);
    void putCoversBack(KRTemplate *theme, HeldCovers &held);
    Ref<KRPage> mMatchedPage;
    void flowPage(KRPage *page, KRPage *design, KRPhotoList *photos, bool force, bool notify, bool mayFlowAgain);
    Ref<KRPage> designTurnedForFirstPhoto(KRPage *page, KRPage *design);
    static bool replacementIsTurned(KRPage *old, KRPage *replacement);
    Ref<NSMutableArray> mPreservedImageAdjustments;
    Ref<NSArray> mMapMarkers;
    void removeMarkersOfPhoto(KRPhotoInfo *photo);
    void setTextSwitch(bool &field, bool flag, const char *notification);
    // Sets the flag; whether it changed.
    static bool changeFlag(bool &field, bool flag);
    static bool KRBook::*const kLinkedTextPrefs[12];
    Ref<KRTemplate> mTemplate;
    std::unique_ptr<KRPhotoList> mPhotoList;
    Ref<NSMutableDictionary> mBookTemplateCache;
    bool mIsSwitchingThemes = false;
    int mProductTypeCode = 0;
    int mThemePageLimit = 0;
    Ref<KRLibraryStore> mDB;
    uint32_t mAlbumKey = 0;
    bool mIsPrototype = false;
    bool mReadInPart = false;
    Ref<NSDictionary> mTemplateDictionary;  // as stored
    id mLastPrototypePage;                  // as stored
    Ref<NSDictionary> mTextStyles;          // as stored
    NSSize mBookCoverSize{0, 0};
    CGFloat mBleed = 0;
    bool mAlternatePages = false, mShowsCaptions = true, mIncludeZentaBranding = true, mShouldAutoflow = false;
    bool mPrintsPageNumbers = false, mLeadingEnabled = false, mAlwaysShowPlacard = false, mHasUserText = false;
    bool mIsWireBound = false, mIncludeBirthdays = false, mDrawCropMarks = false, mModifyBlock = false;
    bool mSoftProofingEnabled = false;
    bool mShouldHideProductRotationPrompt = false;
    int mLastViewedPage = 0, mDefaultViewMode = 0, mHolidayCalendarTag = 0, mStartOfWeek = 0;
    CGFloat mRanking = 0, mDefaultZoomLevel = 0;
    Ref<KRPage> mDefaultLayoutPage;
    std::vector<Ref<NSDictionary>> mDefaultPageNumberElements;  // as stored
    double mCalendarBaseDate = 0;
    Ref<NSArray> mCalendarSources, mCalendarSourceNames;
    Ref<NSString> mHolidayCalendar;
    Ref<KRCalendarData> mCalendarData;
    Ref<KRMultiPageTextView> mBookTextSuperview;
    CGDataProviderRef mBookTextPDFProvider = nullptr;
    CGPDFDocumentRef mBookTextPDFDoc = nullptr;
    Ref<NSString> mBookTextPDFPath;
    Ref<NSDictionary> mLocaleDictionary;
    NSSize mEmbeddedPrintSize{0, 0}, mDefaultContactSheetCellSize{0, 0};
    bool mThemeIsContactSheet = false;
    Ref<KRPageElement> mDragSource, mDropTarget;
    bool mLinkedTextTitlePref = false;
    bool mLinkedTextCommentsPref = false;
    bool mLinkedTextDatePref = false;
    bool mLinkedTextRatingPref = false;
    bool mLinkedTextKeywordsPref = false;
    bool mLinkedTextFilenamePref = false;
    bool mLinkedTextCameraPref = false;
    bool mLinkedTextISOPref = false;
    bool mLinkedTextFlashPref = false;
    bool mLinkedTextShutterPref = false;
    bool mLinkedTextAperturePref = false;
    bool mLinkedTextFocalLengthPref = false;
    Ref<NSString> mThemeName;
    bool mHasMasterFrames = false, mHasMasterBackgrounds = false;
    NSSize mBookSize{0, 0};
    std::vector<Ref<KRPage>> mPages;
    Ref<KRPage> mScrapAreaPage;
    std::optional<Pages> mUserCustomizedPages;
    bool mDoubleSided = false;
    bool mIsModified = false;
    bool mNotificationActive = false;
    KRWeak<BookAlbum> mAlbum;
    MessageSender mMessageSender{};
    bool mThumbViewShowing = false;
    bool mSwitchToUnplacedIfModified = false;
    void openMessageChannel();
    // The pre-7 upgrade's steps: the new cover from the first page, then the jacket pages.
    Ref<NSString> upgradeCover(KRTemplate *theme, KRBook *proto);
    void addJacketPage(KRTemplate *theme, const Ref<NSString> &design, const Ref<NSString> &background, NSUInteger at);
};

// Orders two objects with a title (menu items, or any object answering "title") by their titles.
NSInteger KRCompareByTitle(const id &a, const id &b, void *context);
