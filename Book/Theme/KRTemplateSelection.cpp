// Choosing the design a page's photos flow into: the orientation match of
// photos and holes, the walk along the hole-count designs, the alternatives,
// the page of another type in the same family and the blank placeholder.
#include "Book/Theme/KRTemplate.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSLog.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

namespace {
constexpr int kThumbnail = 5;  // image kind of the thumbnail

float aspectOf(KRPhotoInfo *photo) {
    float aspect = photo->aspectRatio(kThumbnail, true);
    return photo->useCount() != 0 && aspect > 0 ? 1.0f / aspect : aspect;
}

bool isKind(const Ref<NSString> &s, const char *kind) { return s && s->isEqualToString(NSString::stringWithUTF8String(kind)); }

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : ""; }

// The hole-count chain of a design: increased or decreased.
Ref<NSString> nextInChain(KRPage *page, bool increased) {
    return increased ? page->increasedHoleCountPage() : page->decreasedHoleCountPage();
}
}  // namespace

bool KRTemplate::canUsePage(KRPage *page, const KRPhotoList *photos) const {
    if (!page) return false;
    std::vector<KRPageElement *> holes = page->orderedHoleElements();
    const int32_t count = photos ? photos->count() : 0;
    if (count > static_cast<int32_t>(holes.size())) return false;
    KRLibraryTransaction transaction(photos ? photos->listDatabase() : nullptr);
    for (int32_t i = 0; i < count; ++i) {
        KRPhotoInfo *photo = photos->at(i);
        if (!photo) continue;
        const float aspect = aspectOf(photo);
        Ref<NSString> orientation = holes[static_cast<size_t>(i)]->orientation();
        if (aspect > 1.0f && isKind(orientation, "Portrait")) return false;
        if (aspect < 1.0f && isKind(orientation, "Landscape")) return false;
    }
    return true;
}

Ref<KRPage> KRTemplate::selectFromAlternatesForPage(KRPage *page, const KRPhotoList *photos, KRBook *book,
                                                    bool traverse) {
    Ref<KRPage> current(page);
    if (!page || !mPrototypeBook) return current;
    KRLibraryTransaction transaction(book ? book->db() : nullptr);
    const Ref<NSString> background = page->backgroundPageDesign();
    auto forProject = [&](KRPage *design) {
        Ref<KRPage> made = KRPage::initWithPage(design, book);
        if (background) made->setBackgroundPageDesign(background, nullptr, false);
        return made;
    };
    const int photoCount = photos ? photos->count() : 0;
    std::set<std::string> seen{text(current->pageDesign())};
    while (traverse && photoCount != current->totalHoleCount()) {
        const bool increased = photoCount > current->totalHoleCount();
        Ref<NSString> tag = nextInChain(current.get(), increased);
        Ref<KRPage> next = tag ? mPrototypeBook->pageWithPageDesign(tag) : nullptr;
        if (!next) break;
        const bool wrongWay = increased ? next->totalHoleCount() < current->totalHoleCount()
                                        : next->totalHoleCount() > current->totalHoleCount();
        if (wrongWay) {
            NSLog(increased ? "KRTemplate: Error in theme %@. Invalid increasedHoleCountPage for page design %@"
                            : "KRTemplate: Error in theme %@. Invalid decreasedHoleCountPage for page design %@",
                  mThemeName, current->pageDesign());
            break;
        }
        if (!increased && photoCount > next->totalHoleCount()) break;
        // A chain that comes back to a design it has passed ends there.
        if (!seen.insert(text(next->pageDesign())).second) break;
        current = forProject(next.get());
    }
    Ref<NSArray> alternatives = current->alternativePageDesigns();
    if (!alternatives || alternatives->count() == 0) return current;
    if (!current->favorAlternativePages() && canUsePage(current.get(), photos)) return current;
    for (const id &o : *alternatives) {
        auto tag = kr_cast<NSString>(o);
        Ref<KRPage> design = tag ? mPrototypeBook->pageWithPageDesign(tag) : nullptr;
        if (design && canUsePage(design.get(), photos)) return forProject(design.get());
    }
    return current;
}

Ref<KRPage> KRTemplate::pageOfType(const Ref<NSString> &type, KRPage *page) {
    if (!page || !type || !mPrototypeBook) return nullptr;
    for (bool increased : {true, false}) {
        std::set<std::string> seen{text(page->pageDesign())};
        Ref<NSString> tag = nextInChain(page, increased);
        while (tag) {
            Ref<KRPage> design = mPrototypeBook->pageWithPageDesign(tag);
            if (!design) break;
            if (design->pageType() && design->pageType()->isEqualToString(type)) return design;
            Ref<NSString> following = nextInChain(design.get(), increased);
            if (following && (following->isEqualToString(tag) || seen.count(text(following)))) {
                NSLog(increased ? "KRTemplate [%@]: Circular reference in increased hole count for page design %@"
                                : "KRTemplate [%@]: Circular reference in decreased hole count for page design %@",
                      bundleName(), tag);
                return nullptr;
            }
            seen.insert(text(tag));
            tag = following;
        }
    }
    Ref<NSArray> pages = visiblePagesForPageType(type);
    if (!pages || pages->count() == 0) return nullptr;
    const std::string design = text(page->pageDesign());
    const bool card = mPrototypeBook->isCardProduct();
    std::string key;
    if (card) {
        size_t cut = design.find('_');
        key = design.substr(0, cut != std::string::npos ? cut : 4);
    } else {
        key = design.size() < 6 ? design : design.substr(design.size() - 5);
    }
    for (const id &o : *pages) {
        auto candidate = kr_cast<KRPage>(o);
        const std::string tag = candidate ? text(candidate->pageDesign()) : "";
        const bool matches = card ? tag.rfind(key, 0) == 0
                                  : tag.size() >= key.size() && tag.compare(tag.size() - key.size(), key.size(), key) == 0;
        if (matches) return candidate;
    }
    return kr_cast<KRPage>(pages->objectAtIndex(0));
}

Ref<KRPage> KRTemplate::blankPlaceholderPage() const {
    Ref<KRPage> blank = mPrototypeBook ? mPrototypeBook->pageWithPageDesign("Page-Blank"_ns) : nullptr;
    Ref<KRPage> page = blank ? KRPage::initWithPage(blank.get(), nullptr) : KRPage::initWithBook(nullptr, {});
    page->setPageDesign("KRSpecialPage-Blank"_ns, false);
    return page;
}

KRPage *KRTemplate::blankPageForPage(KRPage *page) {
    Ref<NSArray> candidates = page ? visiblePagesForPageType(page->pageType()) : nullptr;
    if (!candidates) return page;
    const size_t holes = page->holeElements().size();
    KRPage *fewer = nullptr;
    for (const id &o : *candidates) {
        auto candidate = kr_cast<KRPage>(o);
        if (!candidate) continue;
        const size_t own = candidate->holeElements().size();
        if (own == 0 && candidate->editableTextElements(true, false).empty()) return candidate.get();
        if (own < holes) fewer = candidate.get();
    }
    return fewer ? fewer : page;
}

void KRTemplate::setCustomCyclePage(KRPage *page) { mCustomCyclePage = Ref<KRPage>(page); }

namespace {
// The sequential cycle position after the one given, for C cycle designs.
int advanced(int position, int count) { return position < 0 || position >= count - 1 ? 0 : position + 1; }
}  // namespace

Ref<KRPage> KRTemplate::nextPrototypePageForBook(KRBook *book) {
    const NSInteger pages = book ? static_cast<NSInteger>(book->pageCount()) : 0;
    const NSInteger first = mFirstPages ? static_cast<NSInteger>(mFirstPages->count()) : 0;
    const int cycle = mCyclePages ? static_cast<int>(mCyclePages->count()) : 0;
    Ref<NSString> tag;
    if (pages < first) {
        tag = kr_cast<NSString>(mFirstPages->objectAtIndex(static_cast<NSUInteger>(pages)));
    } else if (mCustomCyclePage) {
        return KRPage::initWithPage(mCustomCyclePage.get(), book);
    } else if (cycle == 0) {
        // Nothing to cycle through: the sequence goes on with blank pages.
        return blankPlaceholderPage();
    } else if (mRandomizeCyclePages) {
        int index = static_cast<int>(static_cast<float>(::random()) / 2147483642.0f * static_cast<float>(cycle));
        tag = kr_cast<NSString>(mCyclePages->objectAtIndex(static_cast<NSUInteger>(std::min(index, cycle - 1))));
    } else {
        mLastPrototypePage = pages == first ? 0 : advanced(mLastPrototypePage, cycle);
        if (book && book->isCalendarProduct() && (pages % 2) == (mLastPrototypePage % 2)) {
            ++mLastPrototypePage;
            if (mLastPrototypePage >= cycle - 1) mLastPrototypePage = 0;
        }
        tag = kr_cast<NSString>(mCyclePages->objectAtIndex(static_cast<NSUInteger>(mLastPrototypePage)));
    }
    Ref<KRPage> design = tag && mPrototypeBook ? mPrototypeBook->pageWithPageDesign(tag) : nullptr;
    if (!design) {
        NSLog("KRTemplate could not find prototype page in theme with tag: %@", tag);
        return KRPage::initWithBook(book, {});
    }
    return KRPage::initWithPage(design.get(), book);
}
