// The editor's pop-up menus of themes, backgrounds, frame styles, page designs
// and page types for the current page, and the icons of their entries.
#include "Book/Editor/KRBookController.h"

#include "Book/Elements/KRMapElement.h"

#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRGroupElement.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/CachedBundle.h"
#include "Book/Theme/KRTemplate.h"
#include "images/KRColorProfiles.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/CoreImage/CIImage.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace {

const NSStringConstant kCustomPageType{"KRPage-CustomPageType"};

Ref<NSString> str(const char *s) { return NSString::stringWithUTF8String(s); }

bool isLandscape(const NSImage *image) { return image->size().width > image->size().height; }
bool isPortrait(const NSImage *image) { return image->size().width < image->size().height; }
// One wider than tall and the other taller than wide.
bool lieDifferentWays(const NSImage *a, const NSImage *b)
{
    return (isLandscape(a) && isPortrait(b)) || (isPortrait(a) && isLandscape(b));
}

Ref<NSImage> sharedWhiteBackground() { return NSImage::imageNamed(str("shared-H-white")); }

// A new image of the size with the drawing done into it.
template <typename Draw>
Ref<NSImage> drawnImage(NSSize size, Draw draw)
{
    Ref<NSImage> result = NSImage::imageWithSize(size);
    if (size.width <= 0 || size.height <= 0) return result;
    result->lockFocus();
    draw();
    result->unlockFocus();
    return result;
}

bool sameString(const Ref<NSString> &a, const Ref<NSString> &b) { return a && b && a->isEqualToString(b); }

Ref<NSImage> imageAtPath(const Ref<NSString> &path) { return path ? NSImage::imageWithContentsOfFile(path) : nullptr; }

// The page's own icon, from the project theme's resource its icon name gives
// (the theme's own prototype pages do not know their theme).
Ref<NSImage> pageIconOf(KRTemplate *theme, KRPage *page)
{
    if (!theme || !page || !page->pageIconName() || page->pageIconName()->length() == 0) return nullptr;
    return imageAtPath(theme->pathForThemeResource(page->pageIconName()));
}

// Full-bleed one-up icons carry the background-photo label, drawn once per run.
Ref<NSImage> pageIconWithInstructionText(KRTemplate *theme, KRPage *page)
{
    if (!page || !page->pageIconName() || !page->pageIconName()->hasSuffix(str("1up-fullbleed.tiff")))
        return pageIconOf(theme, page);
    static Ref<NSImage> instructionIcon;
    if (instructionIcon) return instructionIcon;
    Ref<NSImage> icon = pageIconOf(theme, page);
    if (!icon) return nullptr;
    const NSSize size = icon->size();
    auto attributes = [](const Ref<NSColor> &color) {
        auto dict = NSMutableDictionary::dictionary();
        dict->setObject(NSFont::boldSystemFontOfSize(11), NSFontAttributeName);
        dict->setObject(color, NSForegroundColorAttributeName);
        return Ref<NSDictionary>(dict);
    };
    const Ref<NSString> label = KRBookLocalized("BKBackgroundPhotoOptionLabel");
    Ref<NSAttributedString> halo =
        NSAttributedString::attributedStringWithString(label, attributes(NSColor::colorWithCalibratedWhite(1, 0.35)));
    Ref<NSAttributedString> text = NSAttributedString::attributedStringWithString(
        label, attributes(NSColor::colorWithCalibratedRed(0.4, 0.4, 0.4, 1)));
    const CGFloat textHeight = 14;
    const CGFloat y = std::floor((size.height - textHeight) / 2);
    auto at = [&](const Ref<NSAttributedString> &s, CGFloat x, CGFloat dy) {
        s->drawInRect(NSMakeRect(x, y + dy, size.width - 6, textHeight));
    };
    instructionIcon = drawnImage(size, [&] {
        icon->drawAtPoint(NSMakePoint(0, 0), NSZeroRect, NSCompositeCopy, 1.0);
        at(halo, 2, 0);
        at(halo, 4, 0);
        at(halo, 4, -1);
        at(halo, 4, 1);
        at(text, 3, 0);
    });
    return instructionIcon;
}

// A bundle's picture resource by name, with or without its extension.
Ref<NSImage> bundleImage(CachedBundle *bundle, const Ref<NSString> &name)
{
    if (!bundle || !name || name->length() == 0) return nullptr;
    Ref<NSString> path = bundle->pathForResource(name, nullptr);
    for (const char *type : {"tiff", "tif", "png", "jpg", "jpeg", "pdf"}) {
        if (path) break;
        path = bundle->pathForResource(name, str(type));
    }
    return imageAtPath(path);
}

// The design pages of the prototype's page of a design; nil without one.
KRPage *prototypePage(KRTemplate *theme, const Ref<NSString> &design, Ref<KRPage> &holder)
{
    if (!theme || !theme->prototype() || !design || design->length() == 0) return nullptr;
    holder = theme->prototype()->pageWithPageDesign(design);
    return holder.get();
}

Ref<NSMenuItem> newEntry(const Ref<NSString> &title, SEL action, NSObject *target)
{
    auto item = makeRef<NSMenuItem>(title, action, ""_ns);
    item->setTarget(target);
    return item;
}

Ref<NSString> withoutLastTwo(const Ref<NSString> &s)
{
    return s && s->length() >= 2 ? s->substringToIndex(s->length() - 2) : s;
}

}  // namespace

// ---- Themes

void KRBookController::_populateThemesMenu()
{
    KRBook *project = book();
    if (mProductType != kCutSheetProduct || !project || !project->bookTemplate()) return;
    Ref<NSString> category = project->bookTemplate()->themeCategory();
    if (mThemesMenu && sameString(category, mThemesMenuCategory)) return;
    mThemesMenu = makeRef<NSMenu>();
    if (mThemesToolbarItem) mThemesToolbarItem->setMenuFormString(KRBookLocalized("BKThemesButtonLabel"));
    mThemesMenuCategory = category;
    Ref<NSArray> themes = KRTemplate::availableThemesForCutSheetCategory(category);
    for (NSUInteger i = 0; themes && i < themes->count(); ++i) {
        auto bundle = kr_cast<CachedBundle>(themes->objectAtIndex(i));
        if (!bundle) continue;
        Ref<NSString> title = bundle->localizedStringForKey(str("ThemeName"), str(" "), nullptr);
        Ref<NSMenuItem> item = newEntry(title, SEL("quickSelectTheme:"), this);
        item->setRepresentedObject(bundle);
        item->setImage(bundleImage(bundle.get(), bundle->lookUpLocalizedString(str("ThemeIcon"), nullptr)));
        item->setEnabled(true);
        item->setState(sameString(title, project->themeName()) ? NSOnState : NSOffState);
        mThemesMenu->addItem(item);
    }
    if (mThemesToolbarItem) mThemesToolbarItem->setMenu(mThemesMenu);
}

// ---- Backgrounds

void KRBookController::_populateBackgroundsMenu()
{
    KRPage *page = currentPage();
    KRBook *project = book();
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    if (!page || !theme) return;
    Ref<NSString> wanted;
    if (page->backgroundOption() < 0) {
        if (page->hasGroupElements()) {
            if (auto *group = dynamic_cast<KRGroupElement *>(page->groupElements().front().get()))
                wanted = group->backgroundIdentifier();
        } else {
            wanted = page->backgroundPageDesign();
        }
    }
    if (mProductType != kCutSheetProduct && mProductType != kBookProduct) return;
    mBackgroundsMenu = makeRef<NSMenu>();
    if (mBackgroundsToolbarItem)
        mBackgroundsToolbarItem->setMenuFormString(KRBookLocalized("CSPageBackgroundMenuLabel"));
    Ref<NSArray> names;
    if (page->isCoverPage() || page->isBackCoverPage()) {
        names = theme->masterCoverBackgrounds();
    } else if (page->isFlapPage()) {
        names = theme->masterFlapBackgrounds();
        if (!names || names->count() == 0) names = theme->masterCoverBackgrounds();
    }
    if (!names || names->count() == 0) names = theme->masterBackgrounds();
    const bool any = names && names->count() > 0;
    if (mBackgroundsToolbarItem) mBackgroundsToolbarItem->setEnabled(any);
    for (NSUInteger i = 0; any && i < names->count(); ++i) {
        auto name = kr_cast<NSString>(names->objectAtIndex(i));
        Ref<NSMenuItem> item = newEntry(NSString::stringWithFormat("  %i", static_cast<int>(i) + 1),
                                        SEL("selectBackground:"), this);
        item->setRepresentedObject(name);
        Ref<KRPage> holder;
        item->setImage(pageIconWithInstructionText(theme, prototypePage(theme, name, holder)));
        if (wanted && sameString(wanted, name)) page->setBackgroundOption(static_cast<int>(i));
        item->setState(page->backgroundOption() == static_cast<int>(i) ? NSOnState : NSOffState);
        mBackgroundsMenu->addItem(item);
    }
    if (mBackgroundsToolbarItem) mBackgroundsToolbarItem->setMenu(mBackgroundsMenu);
}

Ref<NSImage> KRBookController::backgroundEntryImage(int position) const
{
    if (!mBackgroundsMenu || position < 0 || position >= mBackgroundsMenu->numberOfItems()) return nullptr;
    return mBackgroundsMenu->itemAtIndex(position)->image();
}

Ref<NSString> KRBookController::currentBackgroundDesign() const
{
    KRPage *page = currentPage();
    if (!page) return nullptr;
    if (page->hasGroupElements())
        if (auto *group = dynamic_cast<KRGroupElement *>(page->groupElements().front().get()))
            return group->backgroundIdentifier();
    return page->backgroundPageDesign();
}

// ---- Frame styles

void KRBookController::_populateAlternateElementsMenu(const Ref<NSString> &backgroundDesign)
{
    KRBook *project = book();
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    if (mProductType != kCutSheetProduct || !theme) return;
    if (mAltElementsMenu)
        while (mAltElementsMenu->numberOfItems() > 1) mAltElementsMenu->removeItemAtIndex(1);
    mAltElementsMenu = makeRef<NSMenu>();
    if (theme->isContactSheet()) return;
    KRPage *page = currentPage();
    Ref<NSArray> frames = theme->masterFrames();
    for (NSUInteger i = 0; frames && i < frames->count(); ++i) {
        auto master = kr_cast<NSDictionary>(frames->objectAtIndex(i));
        if (!master) continue;
        Ref<NSString> iconName = kr_cast<NSString>(master->objectForKey(str("Icon")));
        auto variants = kr_cast<NSDictionary>(master->objectForKey(str("BackgroundVariants")));
        auto variant = variants && backgroundDesign ? kr_cast<NSDictionary>(variants->objectForKey(backgroundDesign))
                                                    : nullptr;
        if (auto variantIcon = variant ? kr_cast<NSString>(variant->objectForKey(str("Icon"))) : nullptr)
            iconName = variantIcon;
        Ref<NSImage> icon = iconName ? imageAtPath(theme->pathForThemeResource(iconName)) : nullptr;
        if (icon && page && page->isBackFlapPage()) icon = _mirrorFlapIcon(icon);
        Ref<NSImage> background = page ? page->pageIconBackground() : nullptr;
        if (!background && page) background = backgroundEntryImage(page->backgroundOption());
        if (icon && background) icon = _compositeBackground(background, icon);
        Ref<NSMenuItem> item = newEntry(NSString::stringWithFormat("%i", static_cast<int>(i) + 1),
                                        SEL("selectFrame:"), this);
        item->setRepresentedObject(master);
        item->setImage(icon);
        item->setState(page && page->frameOption() == static_cast<int>(i) ? NSOnState : NSOffState);
        mAltElementsMenu->addItem(item);
    }
    if (mAltElementsToolbarItem) mAltElementsToolbarItem->setMenu(mAltElementsMenu);
}

// ---- Page designs

void KRBookController::_populatePageDesignMenuForPageType(const Ref<NSString> &pageType)
{
    if (!mPageDesignMenu) mPageDesignMenu = makeRef<NSMenu>();
    if (mPageDesignToolbarItem)
        mPageDesignToolbarItem->setMenuFormString(withoutLastTwo(KRBookLocalized("BKPageDesignButtonLabel")));
    _populateMenu(mPageDesignMenu.get(), pageType);
    if (mPageDesignToolbarItem) mPageDesignToolbarItem->setMenu(mPageDesignMenu);
}

// Each entry goes directly behind the one before it in the list, the first to the top.
void KRBookController::orderMenuEntries(NSMenu *menu, const std::vector<NSMenuItem *> &entries)
{
    NSMenuItem *previous = nullptr;
    for (NSMenuItem *entry : entries) {
        Ref<NSMenuItem> held(entry);
        menu->removeItem(entry);
        menu->insertItem(held, previous ? menu->indexOfItem(previous) + 1 : 0);
        previous = entry;
    }
}

bool KRBookController::_populateMenu(NSMenu *menu, const Ref<NSString> &pageType)
{
    KRBook *project = book();
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    if (!project || !menu) return false;
    std::vector<Ref<KRPage>> designs;
    if (sameString(pageType, kCustomPageType)) {
        for (const auto &page : project->userCustomizedPages()) designs.push_back(page);
    } else if (Ref<NSArray> list = theme ? theme->visiblePagesForPageType(pageType) : nullptr) {
        for (NSUInteger i = 0; i < list->count(); ++i)
            if (auto page = kr_cast<KRPage>(list->objectAtIndex(i))) designs.push_back(page);
    }
    KRPage *current = currentPage();
    Ref<NSString> background = current ? current->backgroundPageDesign() : nullptr;
    const bool debug = NSUserDefaults::standardUserDefaults()->boolForKey(str("BookDebugMode"));
    std::vector<Ref<NSString>> taken;
    std::vector<NSMenuItem *> entries;
    bool checked = false;
    for (size_t i = 0; i < designs.size(); ++i) {
        KRPage *design = designs[i].get();
        Ref<NSString> name = design->pageDesign();
        if (std::any_of(taken.begin(), taken.end(), [&](const Ref<NSString> &t) { return sameString(t, name); }))
            continue;
        taken.push_back(name);
        if (background && background->length() > 0) design->applyVariantToElementsForBackground(background);
        Ref<NSString> title = debug && name ? name : NSString::stringWithFormat("  %i", static_cast<int>(i) + 1);
        Ref<NSMenuItem> item(menu->itemWithTitle(title));
        const bool isNew = !item;
        if (isNew) item = newEntry(title, SEL("selectPageDesign:"), this);
        _setThumbMenuItem(item.get(), design);
        item->setTarget(this);
        item->setAction(SEL("selectPageDesign:"));
        item->setRepresentedObject(id(design));
        bool on = false;
        if (current && current->pageDesign()) {
            on = sameString(current->pageDesign(), name);
            Ref<NSArray> alternatives = design->alternativePageDesigns();
            for (NSUInteger a = 0; !on && alternatives && a < alternatives->count(); ++a)
                on = sameString(kr_cast<NSString>(alternatives->objectAtIndex(a)), current->pageDesign());
        }
        item->setState(on ? NSOnState : NSOffState);
        checked = checked || on;
        if (isNew) menu->addItem(item);
        entries.push_back(item.get());
    }
    for (NSInteger i = menu->numberOfItems() - 1; i >= 0 && menu->numberOfItems() > 1; --i) {
        NSMenuItem *item = menu->itemAtIndex(i);
        if (std::find(entries.begin(), entries.end(), item) == entries.end()) menu->removeItemAtIndex(i);
    }
    orderMenuEntries(menu, entries);
    if (theme && sameString(theme->productType(), str("Postcard"))) {
        for (NSInteger i = menu->numberOfItems() - 1; i > 0; --i) {
            auto page = kr_cast<KRPage>(menu->itemAtIndex(i)->representedObject());
            if (page && page->pageDesign() && page->pageDesign()->hasPrefix(str("Postcard"))) {
                Ref<NSMenuItem> held(menu->itemAtIndex(i));
                menu->removeItemAtIndex(i);
                menu->insertItem(held, 0);
                break;
            }
        }
    }
    return checked;
}

// ---- Page types

Ref<NSString> KRBookController::localizedPageTypeDescription(const Ref<NSString> &pageType) const
{
    KRTemplate *theme = book() ? book()->bookTemplate() : nullptr;
    Ref<NSString> themed = theme ? theme->localizedStringForKey(pageType) : nullptr;
    if (themed && themed->length() > 0 && !sameString(themed, pageType)) return themed;
    Ref<NSString> app = StringUtil::localizedString(pageType);
    if (app && app->length() > 1 && !sameString(app, pageType)) return app;
    return pageType;
}

Ref<NSImage> KRBookController::iconForPageType(const Ref<NSString> &pageType) const
{
    KRTemplate *theme = book() ? book()->bookTemplate() : nullptr;
    Ref<NSMutableDictionary> settings =
        theme && theme->themeBundle() ? KRTemplate::implementationForTheme(theme->themeBundle()) : nullptr;
    auto icons = settings ? kr_cast<NSDictionary>(settings->objectForKey(str("PageTypeIcons"))) : nullptr;
    auto name = icons && pageType ? kr_cast<NSString>(icons->objectForKey(pageType)) : nullptr;
    Ref<NSImage> icon = name ? imageAtPath(theme->pathForThemeResource(name)) : nullptr;
    return icon ? icon : NSImage::imageNamed(str("book_pageDesign_placeholder.tiff"));
}

std::vector<Ref<NSString>> KRBookController::listedPageTypes() const
{
    KRBook *project = book();
    KRPage *page = currentPage();
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    std::vector<Ref<NSString>> listed;
    if (!theme || !page) return listed;
    auto typeOfDesign = [theme](const Ref<NSString> &design) -> Ref<NSString> {
        Ref<KRPage> holder;
        KRPage *p = prototypePage(theme, design, holder);
        return p ? p->pageType() : nullptr;
    };
    std::vector<Ref<NSString>> prefixes, excluded;
    const bool first = page == project->firstPage(), last = page == project->lastPage();
    if (mProductType == kCardProduct) {
        prefixes = last ? std::vector<Ref<NSString>>{str("PageTypeInside"), str("PageTypeBack")}
                        : std::vector<Ref<NSString>>{str("PageTypeOutside"), str("PageTypeFront")};
    } else if (mProductType == kBookProduct) {
        if (first) prefixes = {typeOfDesign(theme->dustJacketFront())};
        else if (page->isFlapPage()) prefixes = {typeOfDesign(theme->dustJacketFrontFlap())};
        else if (last) prefixes = {typeOfDesign(theme->dustJacketBack())};
        else excluded = {typeOfDesign(theme->dustJacketFront()), typeOfDesign(theme->dustJacketFrontFlap()),
                         typeOfDesign(theme->dustJacketBack())};
    } else if (mProductType == kCalendarProduct) {
        KRPage *firstPage = project->firstPage();
        if (first) {
            prefixes = {firstPage->pageType()};
        } else if (page->pageLaysAbove()) {
            KRPage *next = project->pageAtIndex(project->indexOfPage(page) + 1);
            excluded = {next ? next->pageType() : nullptr, firstPage->pageType()};
        } else {
            prefixes = {page->pageType()};
        }
    }
    const bool filtered = !prefixes.empty();
    Ref<NSArray> types = theme->pageTypes();
    for (NSUInteger i = 0; types && i < types->count(); ++i) {
        auto type = kr_cast<NSString>(types->objectAtIndex(i));
        if (!type) continue;
        bool take = !filtered;
        for (const auto &prefix : prefixes) take = take || (prefix && type->hasPrefix(prefix));
        for (const auto &out : excluded) take = take && !sameString(out, type);
        if (take) listed.push_back(type);
    }
    return listed;
}

void KRBookController::_populatePageTypeMenu()
{
    if (!mPageTypeMenu) mPageTypeMenu = makeRef<NSMenu>();
    KRBook *project = book();
    KRPage *page = currentPage();
    const bool card = mProductType == kCardProduct;
    if (card && mPageTypeToolbarItem)
        mPageTypeToolbarItem->setMenuFormString(withoutLastTwo(KRBookLocalized("CARDPageBackgroundMenuLabel")));
    const Ref<NSString> customTitle = KRBookLocalized("BKUserCustomizedPageType");
    const std::vector<Ref<NSString>> types = listedPageTypes();
    std::vector<NSMenuItem *> entries;
    for (size_t i = 0; i < types.size(); ++i) {
        const Ref<NSString> &type = types[i];
        Ref<NSString> title =
            card ? NSString::stringWithFormat("  %i", static_cast<int>(i) + 1) : localizedPageTypeDescription(type);
        Ref<NSMenuItem> item(mPageTypeMenu->itemWithTitle(title));
        const bool isNew = !item;
        if (isNew) item = newEntry(title, card ? SEL("selectPageType:") : SEL(), this);
        if (card) {
            item->setImage(iconForPageType(type));
            item->setState(page && sameString(page->pageType(), type) ? NSOnState : NSOffState);
        } else {
            if (!item->submenu()) item->setSubmenu(makeRef<NSMenu>());
            item->setImage(NSImage::imageWithSize(NSMakeSize(1, 30)));
            item->setState(_populateMenu(item->submenu(), type) ? NSOnState : NSOffState);
        }
        item->setTarget(this);
        item->setRepresentedObject(type);
        if (isNew) mPageTypeMenu->addItem(item);
        entries.push_back(item.get());
    }
    for (NSInteger i = mPageTypeMenu->numberOfItems() - 1; i >= 0; --i) {
        NSMenuItem *item = mPageTypeMenu->itemAtIndex(i);
        if (item->isSeparatorItem() || sameString(item->title(), customTitle)) continue;
        if (std::find(entries.begin(), entries.end(), item) == entries.end()) mPageTypeMenu->removeItemAtIndex(i);
    }
    orderMenuEntries(mPageTypeMenu.get(), entries);
    if (project && project->hasUserCustomizedPages()) {
        Ref<NSMenuItem> custom(mPageTypeMenu->itemWithTitle(customTitle));
        if (!custom) {
            mPageTypeMenu->addItem(NSMenuItem::separatorItem());
            custom = newEntry(customTitle, SEL("selectPageType:"), this);
            mPageTypeMenu->addItem(custom);
        }
        custom->setTarget(this);
        custom->setRepresentedObject(id(Ref<NSString>(kCustomPageType)));
        custom->setState(page && sameString(page->pageType(), kCustomPageType) ? NSOnState : NSOffState);
    }
    if (mPageTypeToolbarItem) mPageTypeToolbarItem->setMenu(mPageTypeMenu);
}

void KRBookController::_updatePageTitleMenuSelection(KRPage *page)
{
    if (mProductType == kCutSheetProduct) return;
    _populatePageTypeMenu();
    if (!page || !page->pageType()) return;
    const NSInteger at = mPageTypeMenu->indexOfItemWithRepresentedObject(page->pageType());
    if (at < 0) return;
    if (mPageTypeToolbarItem && mPageTypeToolbarItem->menuView()) mPageTypeToolbarItem->menuView()->selectItemAtIndex(at);
    if (mProductType == kCardProduct)
        _populatePageDesignMenuForPageType(kr_cast<NSString>(mPageTypeMenu->itemAtIndex(at)->representedObject()));
}

// ---- Design entry icons

Ref<NSImage> KRBookController::designIconBackground(KRPage *design)
{
    KRBook *project = book();
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    if (!theme) return nullptr;
    Ref<KRPage> holder;
    Ref<NSImage> background;
    KRPage *current = currentPage();
    const bool ownBackground = mProductType == kCalendarProduct ||
                               ((mProductType == kBookProduct || mProductType == kSlideshowProduct) &&
                                (!theme->masterBackgrounds() || theme->masterBackgrounds()->count() == 0));
    if (mProductType == kCardProduct) {
        background = iconForPageType(design->pageType());
    } else if (mProductType == kCutSheetProduct) {
        background = nullptr;
    } else if (ownBackground) {
        if (KRPage *own = design->backgroundPage()) background = own->pageIconBackground();
        if (!background) background = pageIconOf(theme, prototypePage(theme, design->backgroundPageDesign(), holder));
    } else if (current) {
        background = pageIconOf(theme, current->backgroundPage());
        if (!background) background = pageIconOf(theme, prototypePage(theme, current->backgroundPageDesign(), holder));
    }
    if (!background && design->backgroundOption() >= 0) background = backgroundEntryImage(design->backgroundOption());
    return background;
}

void KRBookController::_setThumbMenuItem(NSMenuItem *item, KRPage *design)
{
    if (!item || !design) return;
    Ref<NSImage> background = designIconBackground(design);
    _setThumbWithImage(pageIconOf(book() ? book()->bookTemplate() : nullptr, design), item, background);
}

void KRBookController::_setThumbWithImage(const Ref<NSImage> &givenIcon, NSMenuItem *item,
                                          const Ref<NSImage> &background)
{
    Ref<NSImage> icon = givenIcon ? givenIcon : NSImage::imageNamed(str("book_pageDesign_placeholder.tiff"));
    if (!icon || !item) return;
    const NSSize size = icon->size();
    const NSInteger tag = size.height > 0 && size.width / size.height < 1 ? 1 : 0;
    if (currentPage() && currentPage()->isBackFlapPage()) icon = _mirrorFlapIcon(icon);
    if (background) icon = _compositeCenteredIcon(icon, background);
    else if (mProductType == kCutSheetProduct) icon = _compositeCenteredIcon(icon);
    else icon = _compositeCenteredIcon(icon, sharedWhiteBackground());
    item->setTag(tag);
    item->setImage(icon);
}

// ---- Icon compositing

Ref<NSImage> KRBookController::_compositeBackground(const Ref<NSImage> &givenBackground, const Ref<NSImage> &icon) const
{
    if (!icon) return nullptr;
    Ref<NSImage> background = givenBackground;
    if (!background || lieDifferentWays(background.get(), icon.get())) background = sharedWhiteBackground();
    return drawnImage(icon->size(), [&] {
        if (background) background->drawAtPoint(NSMakePoint(0, 0), NSZeroRect, NSCompositeCopy, 1.0);
        icon->drawAtPoint(NSMakePoint(0, 0), NSZeroRect, NSCompositeSourceOver, 1.0);
    });
}

Ref<NSImage> KRBookController::_compositeCenteredIcon(const Ref<NSImage> &icon) const
{
    if (!icon || isLandscape(icon.get())) return icon;
    const NSSize size = icon->size();
    return drawnImage(NSMakeSize(size.height, size.height), [&] {
        icon->drawAtPoint(NSMakePoint((size.height - size.width) / 2, 0), NSZeroRect, NSCompositeSourceOver, 1.0);
    });
}

Ref<NSImage> KRBookController::_compositeCenteredIcon(const Ref<NSImage> &icon,
                                                      const Ref<NSImage> &givenBackground) const
{
    if (!icon) return nullptr;
    Ref<NSImage> background = givenBackground;
    if (!background || lieDifferentWays(background.get(), icon.get())) background = sharedWhiteBackground();
    if (!background) return icon;
    const NSSize b = background->size(), i = icon->size();
    const NSPoint at = i.height == pageDesignIconSize().height ? NSMakePoint(3, 4)
                                                               : NSMakePoint((b.width - i.width) / 2, (b.height - i.height) / 2);
    return drawnImage(b, [&] {
        background->drawInRect(NSMakeRect(0, 0, b.width, b.height), NSZeroRect, NSCompositeCopy, 1.0);
        icon->drawAtPoint(at, NSZeroRect, NSCompositeSourceOver, 1.0);
    });
}

Ref<NSImage> KRBookController::_mirrorFlapIcon(const Ref<NSImage> &icon) const
{
    if (!icon) return nullptr;
    const NSSize size = icon->size();
    return drawnImage(size, [&] {
        icon->drawAtPoint(NSMakePoint(-37, 0), NSZeroRect, NSCompositeCopy, 1.0);
        icon->drawAtPoint(NSMakePoint(size.width - 37, 0), NSMakeRect(5, 0, 30, size.height), NSCompositeCopy, 1.0);
    });
}

// ---- Text styles

void KRBookController::_textStyleChanged(NSNotification *notification)
{
    KRBook *project = book();
    auto style = notification ? kr_cast<KRTextElementStyle>(notification->object()) : nullptr;
    if (!project || !style) return;
    for (const auto &element : project->allTextElements(true)) {
        auto *text = dynamic_cast<KRTextElement *>(element.get());
        if (!text || !text->textStyle() || !text->textStyle()->isEqual(id(style))) continue;
        Ref<NSString> kind = text->rawTextType();
        const bool caption = kind && (kind->isEqualToString(str("Caption Above")) ||
                                      kind->isEqualToString(str("Caption Below")) ||
                                      kind->isEqualToString(str("Caption Left")) ||
                                      kind->isEqualToString(str("Caption Right")));
        if (caption) {
            auto copy = kr_cast<KRTextElementStyle>(style->copy());
            copy->setColor(style->color());
            copy->setAlignment(text->textAlignment());
            copy->setVerticalAlignment(text->verticalTextAlignment());
            text->setTextStyle(copy.get());
        }
        text->textStyleChanged();
    }
    // Maps: the first of their three text styles that is the changed one.
    const auto isChanged = [&](KRPageElementStyle *s, KRMapElement *map) {
        const id text = s ? s->textStyleForPageRef(map->page()) : nullptr;
        return text && text->isEqual(id(style));
    };
    for (const auto &element : project->allMapElements()) {
        auto *map = dynamic_cast<KRMapElement *>(element.get());
        if (!map) continue;
        if (isChanged(map->titleStyle(), map)) map->titleTextStyleChanged();
        else if (isChanged(map->markerStyle(), map)) map->markerTextStyleChanged();
        else if (isChanged(map->landStyle(), map)) map->landTextStyleChanged();
    }
    KRPage *current = currentPage();
    if (current && !current->allMapElements().empty() && bookView())
        if (KRPageView *pageView = bookView()->pageViewForPage(current)) pageView->setNeedsDisplay(true);
}

// ---- Effect preview

Ref<CIImage> KRBookController::imageForEffectsIconsWithEffects(bool, bool)
{
    if (auto cached = kr_cast<CIImage>(mSelectedImageEffectPreview)) return cached;
    KRPageElement *first = firstSelectedElement();
    auto *photo = first ? dynamic_cast<KRImageElement *>(first->holeElement()) : nullptr;
    if (!photo) return nullptr;
    const NSRect drawn = photo->_imageDrawingRect(1.0);
    const NSSize size = photo->size();
    auto whole = [](CGFloat a, CGFloat b) {
        const CGFloat v = std::min(a, b);
        return std::isfinite(v) && v > 0 ? static_cast<size_t>(std::min<CGFloat>(v, 8192)) : size_t(0);
    };
    const size_t w = whole(drawn.size.width, size.width), h = whole(drawn.size.height, size.height);
    if (w == 0 || h == 0) return nullptr;
    auto copy = kr_cast<KRImageElement>(photo->copy());
    if (!copy) return nullptr;
    copy->setBlackAndWhiteEnabled(false);
    copy->setSepiaEnabled(false);
    copy->setAntiqueEnabled(false);
    Ref<NSMutableData> pixels = NSMutableData::dataWithLength(w * h * 4);
    CGContextRef context = CGBitmapContextCreate(pixels->mutableBytes(), w, h, 8, w * 4,
                                                 KRColorProfiles::srgbColorSpace(), kCGImageAlphaPremultipliedFirst);
    if (!context) return nullptr;
    copy->fillElementContext(context, 1.0, 1.0, 1);
    CGContextRelease(context);
    Ref<CIImage> image = CIImage::imageWithBitmapData(pixels, w * 4, CGSizeMake(static_cast<CGFloat>(w),
                                                                                  static_cast<CGFloat>(h)),
                                                      kCIFormatARGB8, KRColorProfiles::srgbColorSpace());
    mSelectedImageEffectPreview = image;
    return image;
}

// ---- Views

NSImageView *KRBookController::_findIcon(NSView *view) const
{
    if (!view) return nullptr;
    Ref<NSArray> children = view->subviews();
    for (NSUInteger i = 0; children && i < children->count(); ++i) {
        auto *child = static_cast<NSView *>(children->objectAtIndex(i).get());
        if (auto *image = dynamic_cast<NSImageView *>(child)) return image;
        if (NSImageView *found = _findIcon(child)) return found;
    }
    return nullptr;
}
