// The library window's search: the field and its spinner in the bottom bar,
// and the controller's search commands, which the searcher carries out.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchiveWindowLayout.h"

KR_METHODS(ArchiveController)
{
    cls.addMethod("searchForText:", &ArchiveController::searchForText);
}

namespace {

// The field sits in the bottom bar after the rotate and full-screen buttons,
// its spinner beside it.
constexpr NSRect kFieldFrame{{84, 5}, {150, 22}};
constexpr NSRect kSpinnerFrame{{238, 8}, {16, 16}};

}  // namespace

void ArchiveWindowLayout::buildSearchField(ArchiveController &c, NSView *content)
{
    if (c.mKRSearch)
        return;
    c.mSearchField = KRBuildPopupSearchField(kFieldFrame);
    c.mSearchField->cancelSearch();  // it starts as a cleared search: text typed into it is searched for
    c.mSearchField->setAutoresizingMask(NSViewMaxXMargin | NSViewMaxYMargin);
    content->addSubview(c.mSearchField);
    c.mSearchSpinner = makeRef<NSProgressIndicator>(kSpinnerFrame);
    c.mSearchSpinner->setAutoresizingMask(NSViewMaxXMargin | NSViewMaxYMargin);
    c.mSearchSpinner->setDisplayedWhenStopped(false);
    content->addSubview(c.mSearchSpinner);
    c.mKRSearch = makeRef<KRArchiveSearcher>();
    c.mKRSearch->initWithArchiveController(&c);
    c.mSearchField->setTarget(c.mKRSearch.get());
    c.mSearchField->setAction(SEL("searchChanged:"));
    c.mSearchField->setCancelAction(SEL("searchCanceled:"));
}

bool ArchiveController::isSearching() const { return mKRSearch && mKRSearch->searchState() != KRSearchStateNone; }

void ArchiveController::clearSearch()
{
    if (isSearching())
        mKRSearch->clearSearch();
}

void ArchiveController::searchForText(const id &sender)
{
    auto *control = kr_cast<NSControl>(sender.get());
    if (mKRSearch && control)
        mKRSearch->searchForObject(control->stringValue(), PopupSearchKindAll);
}
