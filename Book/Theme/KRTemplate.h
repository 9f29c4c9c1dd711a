// KRTemplate's class side: the theme catalogue, the process-wide registry of
// the theme bundles (".KRBookTheme") installed on the search path.
//
// Search path, earlier folders first (they win): "Kestro/Themes8" and
// "Kestro/Themes" under $XDG_DATA_HOME (~/.local/share), under each entry of
// $XDG_DATA_DIRS (/usr/local/share:/usr/share), then the themes the build
// makes (the application's own). A folder that does not exist is left out.
//
// The catalogue scans the folders once and sorts the themes into six
// families (hardcover books, other books, calendars, cards, cut sheets,
// slideshows), each by category (cards further by keyword), each list by
// ranking (higher first) and name. Only real folders directly inside a
// search folder are themes (a link is not followed out of it), and a theme
// named by a caller is a single name, never a path.
//
// While it scans, the catalogue stands in the application's terminate
// queue; a quit then stops the scan and leaves no cache file.
//
// The catalogue is built under a lock, so that two threads asking at once
// see one scan; the accessors read it without the lock once it is built.
#pragma once

#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Theme/CachedBundle.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

#include "Location/BookMapServices.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KRBook;
class KRPage;
class KRPhotoList;
class KRImage;

class KRTemplate : public NSObject, public KRTextStyleTemplate {
    KR_DECLARE_CLASS(KRTemplate, NSObject)
public:
    KRTemplate();
    ~KRTemplate() override;

    // ---- One theme opened for a project
    // A template of the bundle (nil: a template without settings).
    static Ref<KRTemplate> initWithBundle(const Ref<CachedBundle> &bundle);
    // A template rebuilt from its stored form {ThemeName, LastProtoPage}: the
    // theme is found by the stored path's file name on the search path, never
    // opened at the stored path itself.
    static Ref<KRTemplate> initWithDictionary(const Ref<NSDictionary> &dict);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const;
    void setTheme(const Ref<CachedBundle> &bundle);
    // Records the theme's assets in the theme asset database while BookDataCollectionMode is on.
    void recordAssetUsage();
    // The stored theme path of a theme that was not found: the product type is guessed from it.
    void setFallbackThemeName(const Ref<NSString> &name);

    Ref<CachedBundle> themeBundle() const { return mTheme; }
    KRBook *prototype() const { return mPrototypeBook.get(); }
    Ref<NSString> themeName() const { return mThemeName; }
    Ref<NSString> bundleName() const;
    Ref<NSArray> visiblePageDesignTags() const { return mVisiblePageDesignTags; }
    bool pageDesignIsVisibleInTemplate(const Ref<NSString> &tag) const;
    // The new tag of a renamed design; nil when it was not renamed.
    Ref<NSString> newNameForPageDesign(const Ref<NSString> &tag) const;
    bool hasDustJacket() const { return mHasDustJacket; }
    Ref<NSString> dustJacketFront() const { return mDefaultJacketFront; }
    Ref<NSString> dustJacketFrontFlap() const { return mDefaultJacketFrontFlap; }
    Ref<NSString> dustJacketBack() const { return mDefaultJacketBack; }
    Ref<NSString> dustJacketBackFlap() const { return mDefaultJacketBackFlap; }
    Ref<NSArray> firstPages() const { return mFirstPages; }
    Ref<NSArray> cyclePages() const { return mCyclePages; }
    Ref<NSArray> lastPages() const { return mLastPages; }
    bool randomizesCyclePages() const { return mRandomizeCyclePages; }
    Ref<NSArray> masterBackgrounds() const { return mMasterBackgrounds; }
    Ref<NSArray> masterCoverBackgrounds() const { return mMasterCoverBackgrounds; }
    Ref<NSArray> masterFlapBackgrounds() const { return mMasterFlapBackgrounds; }
    int lastPrototypePageIndex() const { return mLastPrototypePage; }
    void setLastPrototypePageIndex(int index) { mLastPrototypePage = index; }
    bool isContactSheet() const { return mIsContactSheet; }
    NSSize bookSize() const { return mBookSize; }
    NSSize bookCoverSize() const { return mBookCoverSize; }
    CGFloat bleedAllowance() const { return mBleed; }
    bool shouldPreventEmptyHoles() const { return mPreventEmptyHoles; }
    bool leadingEnabled() const { return mLeadingEnabled; }
    bool precisionAlignmentEnabled() const { return mPrecisionAlignment; }
    bool usePreciseTiling() const { return mUsePreciseTiling; }
    bool fixLowResPreciseTiling() const { return mFixLowResPreciseTiling; }
    // How pages move along their positions: the path between them, its colour
    // and width, the pause at each, and the background drawn beyond the page.
    bool animatePagePositionPaths() const { return mAnimatePagePositionPaths; }
    CGFloat pagePositionPause() const { return mPagePositionPause; }
    Ref<NSColor> pagePositionPathColor() const { return mPagePositionPathColor; }
    CGFloat pagePositionPathWidth() const { return mPagePositionPathWidth; }
    NSSize animatedBackgroundOverdraw() const { return mAnimatedBackgroundOverdraw; }
    // The application's text for the product's size ("" for a product without one).
    Ref<NSString> productDimension();
    // The icon of a page type's design: the theme's picture its "PageTypeIcons"
    // names, else the application's placeholder.
    Ref<NSImage> iconForPageType(const Ref<NSString> &type);
    // Records the scale and starts preloading the theme's art at it a little later.
    void preloadResourcesAtScale(float scale);
    // The theme's checks (debug mode only): every listed design exists in the
    // prototype and the product type is known; what fails is appended to the text.
    void _validateTemplate(const Ref<NSMutableString> &text);
    // The colour of the book title on the spine; nil when the theme sets none.
    Ref<NSColor> spineTextColor() const { return mSpineTextColor; }
    void setWireBound(bool flag) { mIsWireBound = flag; }

    // A new template of the theme its settings name as "SiblingTheme" (a card
    // of the other orientation); this template when it names none or that
    // theme is not installed.
    Ref<KRTemplate> siblingTheme();

    // ---- Resources
    // The file of a resource name in the theme's resources, else in each
    // search folder in order; nil when none exists. Only names relative to
    // those folders count: no absolute path and no "..".
    Ref<NSString> pathForThemeResource(const Ref<NSString> &name) const;
    // ---- Art (KRTemplateArt.cpp), kept in caches shared by every template.
    // The art cache: resource key to size key to holder.
    static Ref<NSMutableDictionary> artCache();
    // The image of a resource at the pixel size ((0, 0): its own), its "_screen"
    // variant for low resolution when there is one; nil when missing. The
    // caller gets a reference of its own (release()).
    KRImage *imageResourceNamed(const Ref<NSString> &name, NSSize size, bool useLowRes);
    // The same as a ready image the caller releases.
    CGImageRef copyImageResourceNamed(const Ref<NSString> &name, NSSize size, bool useLowRes);
    // The page's whole background (bleed included) at the pixel size, stretched
    // or tiled; nil without one. The caller releases it.
    CGImageRef backgroundImageResourceForPage(KRPage *page, NSSize size, bool useLowRes);
    // A layer for the context tiled with the texture; with shouldCache the
    // layer cache keeps it (the caller must not release it), else the caller's.
    CGLayerRef layerForBackgroundTextureNamed(const Ref<NSString> &name, NSSize size, CGFloat scale, NSSize tileSize,
                                              CGContextRef context, bool shouldCache);
    bool hasPreloadedArtElementsAtScale(float scale) const;
    void preloadArtElementsForBook(KRBook *book, float scale);
    // Records the scale and loads the art of the pages' elements and their
    // backgrounds into the art cache on a thread of its own. The thread keeps
    // the template and the project alive; it stops early once it holds their
    // last references or the caches were emptied since it started.
    void preloadArtElementsForBook(KRBook *book, const std::vector<Ref<KRPage>> &pages, float scale);
    // The worker: each {Name, Size} entry loaded at its size, then each page of
    // "PageBackgrounds" at its "PageSize", all through the art lock.
    void _preloadArtElementsInQueue(const Ref<NSDictionary> &queue);
    // Preload threads still running.
    static NSUInteger runningArtPreloads();
    // Drops the cached art of the project's elements at the latest preload's scale.
    void releaseArtElementsForBook(KRBook *book, float scale);
    // Empties the art cache and the layer cache, for every template.
    void releaseAllArtElementsForBook(KRBook *book);
    static void releaseBackgroundTextureCache();
    // Nothing new is cached while set; what is cached is still answered.
    void setArtCachingDisabled(bool flag) { mArtCachingDisabled = flag; }
    id resourceNamed(const Ref<NSString> &name) const;
    // The tile of a page's background: its own, else derived by the method from the page (bleed included) and image.
    static NSSize backgroundTileSizeForPage(KRPage *page, NSSize full, NSSize image);

    // The element dictionaries of the theme's master frames (its "MasterFrames"
    // resources, each the first dictionary of a property-list array), without
    // their place and size; nil when the settings name none.
    Ref<NSArray> masterFrames() const { return mMasterFrames; }
    // The pictures the bundle's default strings name "ThemePreview",
    // "AlternateThemePreview" (the first without it) and "ThemeTextPreview".
    Ref<NSImage> themePreview() const;
    Ref<NSImage> alternateThemePreview() const;
    Ref<NSImage> themeTextPreview() const;
    // The picture a theme bundle's own text of the key names; nil when it names none or the file is missing.
    static Ref<NSImage> imageForThemeKey(const Ref<CachedBundle> &bundle, const char *key);
    // The template made last, while it lives (not retained); nil once it has gone.
    static KRTemplate *activeTemplate();

    // ---- Choosing page designs
    // Whether the photos fit the page's holes in hole order: no more photos
    // than holes, no landscape photo in a "Portrait" hole and no portrait one
    // in a "Landscape" hole (a photo counts turned while its usage count is set).
    bool canUsePage(KRPage *page, const KRPhotoList *photos) const;
    // The design page to flow the photos into: with traverse along the
    // increased or decreased hole-count designs towards the photo count,
    // then the first alternative design that takes them unless the page
    // itself may and does; else the page. A walk stops at a design it has
    // seen. Designs other than the page come as new pages for the project.
    Ref<KRPage> selectFromAlternatesForPage(KRPage *page, const KRPhotoList *photos, KRBook *book, bool traverse);
    // The prototype page of the type in the page's design family: along its
    // hole-count chains first, then the type's pages by the design's name;
    // nil when the type has none or a chain comes back to a design.
    Ref<KRPage> pageOfType(const Ref<NSString> &type, KRPage *page);
    // Among the visible pages of the page's type, the first without holes
    // and editable text, else the last with fewer holes than the page, else the page.
    KRPage *blankPageForPage(KRPage *page);
    // A new page for the end of the project: its next first design, else the
    // custom cycle page, else the next cycle design (at random when the theme
    // cycles so; calendars keep months on their side). Without cycle designs
    // the blank placeholder page.
    Ref<KRPage> nextPrototypePageForBook(KRBook *book);
    KRPage *customCyclePage() const { return mCustomCyclePage.get(); }
    void setCustomCyclePage(KRPage *page);
    // ---- Filling a project
    // Lays the photos into the project: with removeExisting its pages go first
    // (else empty pages at its end); new pages from the sequence take the
    // photos (one each with onePerPage, else as many as the design holds)
    // until all are placed or the product's page limit less the last designs
    // is passed; then the minimum page count and the trailing blank page.
    // An empty project given no photos gets the minimum pages and, for a
    // book, its jacket pages.
    void fillBook(KRBook *book, const KRPhotoList *photos, bool onePerPage, bool removeExisting, bool manipulateCover);
    // Lays the photos into the project's pages from the start page on (a book
    // starts the photos again at its first inside page), each page reflowed;
    // photos left over go to new pages (not for calendars). With manipulateCover
    // a book's back pages are left out and its last page (and a hardcover's
    // page before it) take the last photos. The index of the first page that
    // took a photo (the old page count when only new pages did); -1 when none.
    int32_t fillBook(KRBook *book, KRPage *start, const KRPhotoList *photos, bool manipulateCover);
    // The first designs, pages up to the minimum (the editor's, else the
    // product's), then the last designs as ending pages unless it has some.
    void _ensureMinimumPagesForBook(KRBook *book);
    void _removeFrontAndBackPagesForBook(KRBook *book);
    // A book's jacket front (and a hardcover's flaps) in front, its back at the end.
    void _ensureFrontAndBackPagesForBook(KRBook *book);
    // 0 or less: the product's default.
    void setMinimumPageCount(int count) { mMinimumPageCount = count; }
    int minimumPageCount() const { return mMinimumPageCount; }

    // While set, filling a project lays out the theme's designs with test photos instead.
    void setThemeFlexerEnabled(bool flag) { mThemeFlexerEnabled = flag; }
    // Every page type's visible designs, then every design of the prototype,
    // each laid out once per combination of its variable holes.
    void _runThemeFlexerForBook(KRBook *book);
    // The pages (or design tags) not yet processed: their bleed reported, their
    // layouts appended to the project, their alternatives flexed too when
    // variable holes are flexed ("BookFlexerWildcards", on when not set).
    void _flexBookPages(const Ref<NSArray> &items, const Ref<NSMutableArray> &processed, KRBook *book);
    // The holes of the page get the test photos ("PortraitTestImage",
    // "LandscapeTestImage"); bit b of the iteration turns variable hole b portrait.
    void _placeFlexerImagesInPage(KRPage *page, int iteration);
    // Where an element of the rectangle should lie to reach the page's bleed edges (4.5 points).
    static NSRect properBleedRect(NSRect rect, NSSize page);
    // One line for each element of the page that does not reach the bleed edges.
    static Ref<NSString> bleedReportForPage(KRPage *page);

    // Each element dictionary of the list made into its element, scaled and
    // written back in its place (a text element keeps its style name).
    void _adjustScaleOfElements(const Ref<NSMutableArray> &elements, float horizontal, float vertical);

    // A new page of the prototype's "Page-Blank" (an empty page without one), named "KRSpecialPage-Blank".
    Ref<KRPage> blankPlaceholderPage() const;

    // ---- Text styles: "TextStyles" names them, each defined by the theme
    // string of its name; "VisibleTextStyles" (empty or missing: all) are
    // those offered to the user.
    Ref<NSDictionary> textStyles() const { return mTextStyles; }
    Ref<NSArray> textStyleNames() const { return mTextStyleNames; }
    Ref<NSArray> visibleTextStyleNames() const { return mVisibleTextStyleNames; }
    // The shared default style for "KRTextElementStyle-Default"; else the theme's style of the name, or nil.
    KRTextElementStyle *textStyleWithName(const Ref<NSString> &name) const;
    // Style name to encoded style, for every style of the theme.
    void encodeTextStylesInDictionary(const Ref<NSMutableDictionary> &dict) const;
    // Each style of a name takes its encoded form; a name without a style gets a new one.
    void restoreTextStylesFromDictionary(const Ref<NSDictionary> &dict);
    // The listed styles take the theme's definitions again; unlisted ones stay.
    void revertTextStylesToTemplateDefaults();
    Ref<NSColor> colorForName(const Ref<NSString> &name) const override { return colorWithName(name); }

    // A page of the size holding the maker's logo as a branding art element,
    // centred near its foot (KRTemplateBrandedPage.cpp).
    static Ref<KRPage> defaultBrandedPageForSize(NSSize size);
    // The product type name (from the settings, else guessed from the fallback
    // name) and its code 1-15; 0 for any other name.
    Ref<NSString> productType();
    int productTypeCode();
    // 10000 slideshows and cut sheets, 1 cards, 48 calendars; books the
    // "PageLimit" when it lies in 1..99, else 100.
    NSUInteger maximumPageCount();
    // The scaling method of the settings; unset: 2 calendars, 1 cards and books, 3 others.
    int contentScalingMethod();
    bool pagePositionIsDefined() const;
    // The page position of an index (modulo their count); the zero point below 1 or without positions.
    NSPoint positionForPageIndex(int index) const;

    // The bundle's "ThemeCategory"; "<Undefined>" without one.
    Ref<NSString> themeCategory() const;
    // Only a hardcover book ("HardcoverBook") prints single-sided.
    bool canDoSimplex();
    // Products that cannot print single-sided are double-sided; the others as their prototype.
    bool isDoubleSided();
    bool printsPageNumbers() const;
    bool alternatesPages() const;
    bool isWireBound();
    // Cards are never deprecated; other themes when their settings say "Hidden".
    bool isDeprecatedTheme();
    // "BLACK", "WHITE" and "GRAY" in any letter case; otherwise the theme's colour
    // of that name; black for a name without one.
    Ref<NSColor> colorWithName(const Ref<NSString> &name) const;

    // A theme string: the shared theme globals' (for medium books their "-M"
    // form first), then the theme's own, then the application's; "" when none.
    Ref<NSString> localizedStringForKey(const Ref<NSString> &key);

    // ---- Page types: the prototype's pages grouped by their page type
    Ref<NSArray> pageTypes();
    // The visible prototype pages of a type; nil for a type the theme lacks.
    Ref<NSArray> visiblePagesForPageType(const Ref<NSString> &type);
    // The first type beginning with the prefix and ending with the suffix; nil when none.
    Ref<NSString> pageTypeWithPrefix(const Ref<NSString> &prefix, const Ref<NSString> &suffix) const;

    // Collections of the catalogue.
    enum Collection : int {
        kHardcoverThemes = 0, kOtherBookThemes, kCalendarThemes, kCardThemes, kCutSheetThemes, kSlideshowThemes,
        kHardcoverCategories, kOtherBookCategories, kCalendarCategories, kCardCategories, kCutSheetCategories,
        kSlideshowCategories, kGlobalThemes, kCollectionCount
    };

    static void findAvailableThemes();

    static Ref<NSArray> hardcoverThemeCategories();
    static Ref<NSArray> softcoverThemeCategories();
    static Ref<NSArray> calendarThemeCategories();
    static Ref<NSArray> cardThemeCategories();
    static Ref<NSArray> cutSheetThemeCategories();
    static Ref<NSArray> slideshowThemeCategories();
    // The first two other-book categories; empty with fewer.
    static Ref<NSArray> wireboundThemeCategories();

    static Ref<NSArray> availableThemesForHardcoverCategory(const Ref<NSString> &category);
    static Ref<NSArray> availableThemesForSoftcoverCategory(const Ref<NSString> &category);
    static Ref<NSArray> availableThemesForWireboundCategory(const Ref<NSString> &category);
    static Ref<NSArray> availableThemesForCalendarCategory(const Ref<NSString> &category);
    static Ref<NSArray> availableThemesForCutSheetCategory(const Ref<NSString> &category);
    static Ref<NSArray> availableThemesForSlideshowCategory(const Ref<NSString> &category);
    static Ref<NSArray> keywordsForCardCategory(const Ref<NSString> &category);
    // The first theme of the first cut-sheet category, made once and kept;
    // nil while no cut-sheet theme is installed (looked for again next time).
    static KRTemplate *defaultPrintingTheme();
    static Ref<NSArray> availableThemesForCardCategory(const Ref<NSString> &category, const Ref<NSString> &keyword);
    static Ref<CachedBundle> matchingBundleForCategory(const Ref<NSString> &category, bool hardcover,
                                                       const Ref<NSBundle> &bundle);
    // Every catalogued theme, hidden ones too, by bundle identifier.
    static Ref<NSDictionary> globalThemes();
    // The shared theme resources (".KRCommon") of the search path; nil without.
    static Ref<NSBundle> themeGlobalsBundle();

    // The first bundle "<name>.KRBookTheme" of the search folders, in order;
    // nil when none, or when the name is not a single plain name.
    static Ref<CachedBundle> themeBundleWithName(const Ref<NSString> &name);
    // Entries {ThemeBundlePath, ThemeBundlePathModDate}.
    static Ref<NSArray> themeBundlePaths();
    static void insertThemePath(const Ref<NSString> &path, NSUInteger index);
    // The path less the first search folder that is a prefix of it.
    static Ref<NSString> relativeResourcePath(const Ref<NSString> &path);

    static Ref<NSMutableDictionary> implementationForTheme(const Ref<CachedBundle> &bundle);
    static Ref<NSMutableDictionary> prototypeForTheme(const Ref<CachedBundle> &bundle);
    static float rankingForTheme(const Ref<CachedBundle> &bundle);
    static Ref<NSString> localizedNameForTheme(const Ref<CachedBundle> &bundle);
    static Ref<NSString> productTypeForTheme(const Ref<CachedBundle> &bundle);
    static Ref<NSString> siblingNameForTheme(const Ref<CachedBundle> &bundle);

    static void addThemeBundle(const Ref<CachedBundle> &bundle, bool replace);
    // Steps of the catalogue: every list by ranking (higher first) and name;
    // a bundle into the registry by identifier (an existing one only with
    // replace; whether it went in); a card under each of its keywords; the
    // cache file read back (whether it could be trusted) and written.
    static void _sortThemesByRanking();
    static bool _addGlobalTheme(const Ref<CachedBundle> &bundle, bool replace);
    static void _addCardTheme(const Ref<CachedBundle> &bundle, NSMutableDictionary *keywords);
    static bool _restoreThemeCache();
    static void _saveThemeCache();
    static Ref<CachedBundle> replaceTheme(const Ref<CachedBundle> &existing, const Ref<NSString> &path);
    // Records {updated, existing} of the themes whose installed version is
    // below the record's; nil without "themes".
    static Ref<NSArray> findUpdatedThemes(const Ref<NSDictionary> &info);
    // The updated theme of a bundle identifier, or nil.
    static Ref<CachedBundle> updatedThemeWithIdentifier(const Ref<NSString> &identifier);

    static bool _themeIsLegacy(const Ref<NSString> &fileName);
    static int legacyThemeCount() { return 0; }
    // The seven legacy hardcover bundle file names.
    static const std::vector<const char *> &legacyThemeFileNames();

    // Sort functions.
    static NSComparisonResult CompareThemesByRanking(const id &a, const id &b);
    static NSComparisonResult CompareContactSheetTypes(const id &a, const id &b);
    static NSComparisonResult CompareCardKeywords(const id &a, const id &b);

    // The terminate queue's question while a scan runs: the scan, the sort
    // and the cache save stop early, and the answer is 2 (terminate later);
    // the quit goes on when the scan has taken the catalogue off the queue.
    id _appWillTerminate();
    static bool terminateRequested();

    // Tests: forgets the catalogue and the search path.
    static void _resetCatalogue();

    // The theme as the print-map helpers see it (product code, image resources by name).
    BookMapTemplate *mapTemplate();

private:
    void load();
    void buildPageTypeTables();
    void loadColors();
    void loadTextStyles();
    void loadMasterFrames();
    // The bundle's image resource named by its default string of the key; nil without.
    Ref<NSImage> previewForKey(const char *key) const;
    void becomeActiveTemplate();
    bool isHardcoverTheme();
    // A copy for the project of the prototype's page of the design; nil without one.
    Ref<KRPage> prototypeCopy(KRBook *book, const Ref<NSString> &design) const;
    int defaultMinimumPageCount(KRBook *book, NSInteger endings);
    void rotateForFirstPhoto(KRBook *book, KRPage *page);
    Ref<KRPage> fillInsertionPoint(KRBook *book);
    void addPagesForPhotos(KRBook *book, const KRPhotoList *photos, bool onePerPage, bool manipulateCover,
                           NSInteger limit);
    // Name to definition for the listed names whose theme string defines a style.
    Ref<NSMutableDictionary> textStyleDefinitions(bool logUndefined);
    id setting(const char *key) const;
    // Reads the settings dictionary once, when there is a bundle.
    void _ensureImplementationDict();
    void loadPagePositionSettings();
    // The design pages of the settings' "IncludedThemes" join the prototype dictionary.
    void addIncludedThemePages(const Ref<NSMutableDictionary> &prototype);
    void startValidation();
    // What a page's background is made of, read once from the page and its
    // project: the preload thread works on these, never on the pages.
    struct BackgroundInputs {
        Ref<NSString> name;
        int method = 0;
        NSSize tileSize{0, 0}, pageSize{0, 0};
        CGFloat rotation = 0, bleed = 0;
        bool cutSheet = false;
    };
    static BackgroundInputs backgroundInputsOfPage(KRPage *page);
    static Ref<NSString> backgroundKey(const BackgroundInputs &page);
    static NSSize backgroundTileSize(const BackgroundInputs &page, NSSize full, NSSize image);
    CGImageRef backgroundImage(const BackgroundInputs &page, NSSize size, bool useLowRes);
    CGImageRef renderTiledBackground(const BackgroundInputs &page, CGImageRef image, NSSize imageSize, NSSize full,
                                     CGFloat W, CGFloat H);
    static CGLayerRef texturedLayer(CGImageRef image, CGContextRef context, NSSize layerSize, NSSize tile);
    // The worker's loop: it stops when the caches were emptied after `generation`
    // or, on the preload thread, when that thread holds the last reference of
    // the template or of the project it keeps (`project`, may be null).
    void preloadQueue(const Ref<NSDictionary> &queue, uint64_t generation, bool onThread, const KRBook *project,
                      const std::vector<BackgroundInputs> *backgrounds);
    static void forEachArtImage(const std::vector<Ref<KRPage>> &pages,
                                const std::function<void(const Ref<NSString> &, NSSize)> &visit);

    Ref<CachedBundle> mTheme;
    std::unique_ptr<BookMapTemplate> mMapTemplate;
    Ref<KRBook> mPrototypeBook;
    Ref<NSString> mThemeName;
    Ref<NSArray> mVisiblePageDesignTags;
    Ref<NSDictionary> mRenamedPagesDict;
    Ref<NSArray> mPageTypes;
    Ref<NSMutableDictionary> mPageTypeDict;
    Ref<NSString> mDefaultJacketFront, mDefaultJacketFrontFlap, mDefaultJacketBack, mDefaultJacketBackFlap;
    bool mHasDustJacket = false;
    Ref<NSArray> mFirstPages, mCyclePages, mLastPages;
    bool mRandomizeCyclePages = false;
    NSSize mBookSize{0, 0}, mBookCoverSize{0, 0};
    CGFloat mBleed = 0;
    int mLastPrototypePage = -1;
    Ref<NSMutableDictionary> mPageTypeIcons;  // read on first use
    Ref<NSArray> mMasterBackgrounds, mMasterCoverBackgrounds, mMasterFlapBackgrounds;
    Ref<NSArray> mPagePositions;
    bool mAnimatePagePositionPaths = false;
    CGFloat mPagePositionPause = 0;
    Ref<NSColor> mPagePositionPathColor;
    CGFloat mPagePositionPathWidth = 3;
    NSSize mAnimatedBackgroundOverdraw{0, 0};
    Ref<NSMutableDictionary> mColors;
    Ref<NSMutableDictionary> mTextStyles;
    Ref<NSArray> mMasterFrames;
    Ref<KRPage> mCustomCyclePage;
    Ref<NSArray> mTextStyleNames, mVisibleTextStyleNames;
    int mPageScalingMethod = 0;
    bool mPreventEmptyHoles = false;
    bool mLeadingEnabled = false;
    bool mPrecisionAlignment = false;
    float mPreloadingDrawScale = 0;
    Ref<NSMutableArray> mPreloadedScales;
    std::atomic<bool> mArtCachingDisabled{false};  // read by the preload thread
    bool mUsePreciseTiling = false, mFixLowResPreciseTiling = false;
    Ref<NSColor> mSpineTextColor;
    Ref<NSMutableDictionary> mImplementationDict;
    bool mImplementationRead = false;
    Ref<NSString> mFallbackThemeName;
    Ref<NSString> _productTypeString;
    int _productType = 0;
    bool mIsContactSheet = false;
    bool mIsWireBound = false;
    int mMinimumPageCount = 0;
    bool mThemeFlexerEnabled = false;
};
