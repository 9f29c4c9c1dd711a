// The page's element list: adding, removing, finding, z-order, the hole list
// and the orders holes are filled in, and the queries by kind.
#include "Book/Elements/KRArtElement.h"
#include "Book/Elements/KRGridElement.h"
#include "Book/Elements/KRGroupElement.h"
#include "Book/Elements/KRMapElement.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "platform/ImageIO/ImageIO.h"

#include <algorithm>

namespace {
bool isPageMap(const KRPageElement &e) {
    auto *map = dynamic_cast<const KRMapElement *>(&e);
    return map && map->isPageMap();
}

template <class Pred>
KRPage::Elements keep(const KRPage::Elements &elements, Pred pred) {
    KRPage::Elements out;
    for (const auto &e : elements)
        if (pred(*e)) out.push_back(e);
    return out;
}

bool contains(const KRPage::Elements &list, const KRPageElement *element) {
    return std::any_of(list.begin(), list.end(), [&](const auto &e) { return e.get() == element; });
}

void erase(KRPage::Elements &list, const KRPageElement *element) {
    std::erase_if(list, [&](const auto &e) { return e.get() == element; });
}
}  // namespace

void KRPage::insertElement(const Ref<KRPageElement> &element, NSUInteger index) {
    mElements.insert(mElements.begin() + static_cast<long>(std::min<NSUInteger>(index, mElements.size())), element);
}

void KRPage::addElement(const Ref<KRPageElement> &element, NSInteger index, bool notify) {
    if (!element) return;
    auto at = static_cast<NSUInteger>(std::max<NSInteger>(index, 0));
    if (element->isGuideElement()) {
        if (!contains(mGuideElements, element.get()))
            mGuideElements.insert(mGuideElements.begin() + static_cast<long>(std::min(at, mGuideElements.size())),
                                  element);
        element->setParent(this);
        return;
    }
    if (contains(mElements, element.get())) return;
    insertElement(element, at);
    element->setParent(this);
    if (isHoleCapable(*element)) clearHoleElementCache();
    if (!notify) return;
    if (isScrapAreaPage()) _notify(BookScrapContentsChanged);
    _notify(BookPageContentsChanged);
}

void KRPage::addElement(const Ref<KRPageElement> &element, bool notify) {
    NSInteger end = static_cast<NSInteger>(element && element->isGuideElement() ? mGuideElements.size()
                                                                                : mElements.size());
    addElement(element, isScrapAreaPage() ? 0 : end, notify);
}

void KRPage::addElements(const Elements &elements, bool notify) {
    for (const auto &e : elements) {
        addElement(e, false);
        e->setParent(this);
    }
    if (!notify) return;
    if (isScrapAreaPage()) _notify(BookScrapContentsChanged);
    _notify(BookPageContentsChanged);
}

void KRPage::queueAddElement(const Ref<KRPageElement> &element) { mQueuedElementAddArray.push_back(element); }

void KRPage::addQueuedElements() {
    for (const auto &e : mQueuedElementAddArray) {
        addElement(e, false);
        if (e->layer() == -1) e->setLayer(indexOfElement(e.get()));
    }
    mQueuedElementAddArray.clear();
}

void KRPage::removeFromLists(const KRPageElement *element) {
    erase(mGuideElements, element);
    erase(mElements, element);
    clearHoleElementCache();
}

void KRPage::removeElement(const Ref<KRPageElement> &element, bool notify) {
    if (!element) return;
    Ref<KRPageElement> keepAlive = element;
    mSelectedElements.clear();
    for (const auto &linked : element->linkedElements()) removeFromLists(linked.get());
    removeFromLists(element.get());
    if (notify) _notify(BookPageContentsChanged);
}

void KRPage::removeElements(const Elements &elements) {
    Elements keepAlive = elements;
    for (const auto &e : keepAlive) removeFromLists(e.get());
    _notify(BookPageContentsChanged);
}

void KRPage::removeAllElements() {
    mElements.clear();
    mGuideElements.clear();
    clearHoleElementCache();
}

// ---- Finding

KRPageElement *KRPage::elementAtIndex(NSUInteger index) const {
    return index < mElements.size() ? mElements[index].get() : nullptr;
}

int KRPage::indexOfElement(const KRPageElement *element) const {
    for (size_t i = 0; i < mElements.size(); ++i)
        if (mElements[i].get() == element) return static_cast<int>(i);
    return -1;
}

KRPageElement *KRPage::elementNamed(const Ref<NSString> &name) const {
    auto named = [&](const KRPageElement &e) { return e.elementName() && e.elementName()->isEqualToString(name); };
    for (const auto &e : mElements) {
        if (named(*e)) return e.get();
        for (const auto &linked : e->linkedElements())
            if (named(*linked)) return linked.get();
    }
    return nullptr;
}

NSUInteger KRPage::indexOfPhotoElement(const id &photo) const {
    KRPhotoInfo *wanted = KRPhotoInfoFromObject(photo);
    if (!wanted) return NSNotFound;
    for (size_t i = 0; i < mElements.size(); ++i)
        if (KRPhotoInfoFromObject(mElements[i]->photoInfo()) == wanted) return i;
    return NSNotFound;
}

KRPageElement *KRPage::elementForPhotoElement(const id &photo) const {
    return elementAtIndex(indexOfPhotoElement(photo));
}

bool KRPage::usesPhoto(const id &photo) {
    KRPhotoInfo *wanted = KRPhotoInfoFromObject(photo);
    if (!wanted) return false;
    for (auto *hole : holeElements()) {
        KRPhotoInfo *held = KRPhotoInfoFromObject(hole->photoInfo());
        if (held && held->key() == wanted->key()) return true;
    }
    return false;
}

KRPageElement *KRPage::elementAtPoint(NSPoint point, CGFloat scale, bool deep) const {
    NSPoint p = scale != 0 ? NSPoint{point.x / scale, point.y / scale} : point;
    for (const Elements *list : {&mGuideElements, &mElements})
        for (auto it = list->rbegin(); it != list->rend(); ++it)
            if ((*it)->containsPoint(p) && !(*it)->isLocked())
                return deep ? (*it)->containedElementAtPoint(p, true) : it->get();
    return mBackgroundPage ? mBackgroundPage->elementAtPoint(point, scale, deep) : nullptr;
}

// ---- Z-order

NSUInteger KRPage::_indexOfFirstForegroundElement() const {
    for (size_t i = 0; i < mElements.size(); ++i)
        if (!mElements[i]->isBackgroundElement()) return i;
    return 0;
}

void KRPage::moveToFront(const Ref<KRPageElement> &element, bool notify) {
    if (!element || element->isGuideElement()) return;
    Ref<KRPageElement> keepAlive = element;
    erase(mElements, element.get());
    mElements.push_back(keepAlive);
    clearHoleElementCache();
    if (notify) _notify(BookPageContentsChanged);
}

void KRPage::sendToBack(const Ref<KRPageElement> &element, bool notify) {
    if (!element || element->isGuideElement()) return;
    Ref<KRPageElement> keepAlive = element;
    erase(mElements, element.get());
    insertElement(keepAlive, _indexOfFirstForegroundElement());
    clearHoleElementCache();
    if (notify) _notify(BookPageContentsChanged);
}

void KRPage::moveElementFromIndex(NSInteger from, NSInteger to) {
    if (from < 0 || static_cast<NSUInteger>(from) >= mElements.size()) return;
    Ref<KRPageElement> element = mElements[static_cast<size_t>(from)];
    mElements.erase(mElements.begin() + from);
    insertElement(element, static_cast<NSUInteger>(std::clamp<NSInteger>(to, 0, static_cast<NSInteger>(mElements.size()))));
    clearHoleElementCache();
    _notify(BookPageContentsChanged);
}

// ---- Holes

const std::vector<KRPageElement *> &KRPage::holeElements() {
    if (mHoleElements) return *mHoleElements;
    std::vector<KRPageElement *> holes;
    for (const auto &e : mElements) {
        if (auto *group = dynamic_cast<KRGroupElement *>(e.get())) {
            auto own = group->holeElements();
            holes.insert(holes.end(), own.begin(), own.end());
        } else if (auto *grid = dynamic_cast<KRGridElement *>(e.get())) {
            auto own = grid->holeElements();
            holes.insert(holes.end(), own.begin(), own.end());
        } else if (isHoleCapable(*e) && e->holeElement()) {
            holes.push_back(e->holeElement());
        }
    }
    mHoleElements = std::move(holes);
    return *mHoleElements;
}

std::vector<KRPageElement *> KRPage::holeElementsIncludingBackground() {
    auto holes = holeElements();
    if (mBackgroundPage) {
        const auto &more = mBackgroundPage->holeElements();
        holes.insert(holes.end(), more.begin(), more.end());
    }
    return holes;
}

std::vector<KRPageElement *> KRPage::orderedHoleElements() {
    auto holes = holeElements();
    if (mHoleOrder && mHoleOrder->count() == holes.size() && !holes.empty()) {
        std::vector<KRPageElement *> ordered;
        for (NSUInteger k = 0; k < mHoleOrder->count(); ++k) {
            NSUInteger i = mReverseHoleOrder ? mHoleOrder->count() - 1 - k : k;
            auto entry = kr_cast<NSString>(mHoleOrder->objectAtIndex(i));
            long position = entry ? entry->intValue() : 0;
            if (position >= 1 && static_cast<size_t>(position) <= holes.size()) ordered.push_back(holes[position - 1]);
        }
        return ordered;
    }
    if (mReverseHoleOrder) std::reverse(holes.begin(), holes.end());
    return holes;
}

std::vector<KRPageElement *> KRPage::wildcardHoleElements() const {
    std::vector<KRPageElement *> holes;
    for (const auto &e : mElements) {
        if (!isHoleCapable(*e) || !e->holeElement()) continue;
        auto o = e->orientation();
        if (o && (o->isEqualToString("VariableLandscape"_ns) || o->isEqualToString("VariablePortrait"_ns)))
            holes.push_back(e->holeElement());
    }
    return holes;
}

KRPageElement *KRPage::nextHole() {
    for (auto *hole : orderedHoleElements())
        if (hole->hasEmptyHole()) return hole;
    return nullptr;
}

bool KRPage::hasEmptyHole() const {
    return std::any_of(mElements.begin(), mElements.end(), [](const auto &e) { return e->hasEmptyHole(); });
}

int KRPage::emptyHoleCount() const {
    int count = 0;
    for (const auto &e : mElements) {
        if (auto *group = dynamic_cast<const KRGroupElement *>(e.get()))
            count += group->emptyHoleCount();
        else if (auto *grid = dynamic_cast<const KRGridElement *>(e.get()))
            count += grid->emptyHoleCount();
        else
            count += e->hasEmptyHole() ? 1 : 0;
    }
    return count;
}

void KRPage::createHoles() {
    for (auto *hole : holeElements()) hole->createHole();
}

void KRPage::createHoleForElement(KRPageElement *element) {
    if (element) element->createHole();
    _notify(BookPageContentsChanged);
}

void KRPage::makeHolesForElements(const Elements &elements, bool toScrap) {
    for (const auto &e : elements) {
        KRPageElement *hole = e->holeElement();
        if (toScrap && hole && mParent) mParent->scrapAreaPage()->addElement(hole->copyElement(), true);
        e->createHole();
    }
    _notify(BookPageContentsChanged);
}

// ---- Queries by kind

bool KRPage::hasGroupElements() const {
    return std::any_of(mElements.begin(), mElements.end(), [](const auto &e) { return e->isGroupElement(); });
}
KRPage::Elements KRPage::groupElements() const {
    return keep(mElements, [](const KRPageElement &e) { return e.isGroupElement(); });
}
KRPage::Elements KRPage::calendarElements() const {
    return keep(mElements, [](const KRPageElement &e) { return e.isCalendarElement(); });
}
KRPage::Elements KRPage::allMapElements() const {
    Elements out;
    for (const auto &e : mElements) {
        KRPageElement *primary = e->isCompoundElement() ? e->primaryElement() : nullptr;
        if (e->isMapElement())
            out.push_back(e);
        else if (primary && primary->isMapElement())
            out.push_back(Ref<KRPageElement>(primary));
    }
    return out;
}
KRPage::Elements KRPage::bookMapElements() const {
    return keep(allMapElements(), [](const KRPageElement &e) { return !isPageMap(e); });
}
KRPage::Elements KRPage::pageMapElements() const {
    return keep(allMapElements(), [](const KRPageElement &e) { return isPageMap(e); });
}
KRPage::Elements KRPage::gridElements() const {
    return keep(mElements, [](const KRPageElement &e) { return e.isGridElement(); });
}
void KRPage::adjustGridElementRows(int rows, int columns) {
    for (const auto &e : gridElements())
        if (auto *grid = dynamic_cast<KRGridElement *>(e.get())) grid->setNumberOfRows(rows, columns);
    clearHoleElementCache();
}
KRPage::Elements KRPage::allPageElements() const { return mElements; }
// The month previews are cells of their calendars' grids: they are drawn as
// vector elements of the page too.
KRPage::Elements KRPage::vectorElements() const {
    Elements all = allPageElements();
    for (const auto &e : calendarElements())
        if (const auto *grid = dynamic_cast<const KRGridElement *>(e.get()))
            all.insert(all.end(), grid->cellElements().begin(), grid->cellElements().end());
    return keep(all, [](const KRPageElement &e) { return e.isVectorElement(); });
}
KRPage::Elements KRPage::animatedElements() const {
    return keep(allPageElements(), [](const KRPageElement &e) { return e.isAnimated(); });
}
KRPage::Elements KRPage::nonAnimatedElements() const {
    return keep(allPageElements(), [](const KRPageElement &e) { return !e.isAnimated(); });
}

namespace {
bool isShownTextBox(const KRPageElement &e, bool includeLinked) {
    if (!includeLinked && e.isLinkedElement()) return false;
    const auto *text = dynamic_cast<const KRTextElement *>(&e);
    Ref<NSColor> own = text ? text->localTextColor() : nullptr;
    return !own || own->alphaComponent() > 0;
}
}  // namespace

KRPage::Elements KRPage::textElements(bool includeLinked) const {
    Elements out;
    for (const auto &e : allPageElements()) {
        if (e->isTextElement()) {
            if (isShownTextBox(*e, includeLinked)) out.push_back(e);
            continue;
        }
        for (KRPageElement *inner : e->embeddedTextElements()) out.push_back(Ref<KRPageElement>(inner));
    }
    return out;
}

KRPage::Elements KRPage::editableTextElements(bool includeLinked, bool includeEditedLinked,
                                              bool specialPurposeOnly) const {
    Elements out;
    for (const auto &e : allPageElements()) {
        auto *box = kr_cast<KRTextElement>(e.get());
        if (!box) {
            for (KRPageElement *inner : e->embeddedTextElements()) out.push_back(Ref<KRPageElement>(inner));
            continue;
        }
        if (box->isLocked() || box->isSpecialPurpose() != specialPurposeOnly) continue;
        if (!includeLinked && box->isLinkedElement() && !(includeEditedLinked && box->hasUserText())) continue;
        out.push_back(e);
    }
    return out;
}

namespace {
// The pixel size of the picture in the file; nullopt when it is none.
std::optional<NSSize> pixelSizeOfFile(const Ref<NSString> &path) {
    CGImageSourceRef source = path ? CGImageSourceCreateWithURL(path, nullptr) : nullptr;
    if (!source) return std::nullopt;
    Ref<NSDictionary> properties = CGImageSourceGetCount(source) > 0
                                       ? CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr)
                                       : nullptr;
    CGImageSourceRelease(source);
    auto *w = properties ? kr_cast<NSNumber>(properties->objectForKey(kCGImagePropertyPixelWidth.str()).get()) : nullptr;
    auto *h = properties ? kr_cast<NSNumber>(properties->objectForKey(kCGImagePropertyPixelHeight.str()).get()) : nullptr;
    if (!w || !h || w->doubleValue() <= 0 || h->doubleValue() <= 0) return std::nullopt;
    return NSSize{CGFloat(w->doubleValue()), CGFloat(h->doubleValue())};
}
}  // namespace

KRPageElement *KRPage::addArtElementForImageNamed(const Ref<NSString> &path, NSPoint location) {
    const std::optional<NSSize> size = pixelSizeOfFile(path);
    if (!size) return nullptr;
    Ref<KRArtElement> art = KRArtElement::elementWithImageNamed(path, this);
    art->setSize(*size);
    art->setLocation(location);
    addElement(art, true);
    return art.get();
}

void KRPage::addElementsForFiles(const Ref<NSArray> &paths, NSPoint location) {
    for (NSUInteger i = 0; paths && i < paths->count(); ++i)
        addArtElementForImageNamed(kr_cast<NSString>(paths->objectAtIndex(i)), location);
    NSNotificationCenter::defaultCenter()->postNotificationName(BookPageContentsChanged,
                                                                id(static_cast<NSObject *>(this)));
}
