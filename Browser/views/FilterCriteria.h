// Criteria of the filter bar: a model that turns its state into smart-album
// conditions and a view that edits that state. The base pair is the generic
// criterion; person, date, keyword, rating and text are named stubs that
// give no conditions and draw nothing. The place criterion lives with the
// places code and is found by class name.
#pragma once

#include "Album/Filter.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"

class FilterController;
class KRPhotoList;

class FilterCriteriaModel : public NSObject {
    KR_DECLARE_CLASS(FilterCriteriaModel, NSObject)
public:
    FilterCriteriaModel() = default;
    // Keeps the controller (not retained) and names the criterion.
    virtual void initWithController(FilterController *controller);
    virtual Ref<NSString> key() const;

    Ref<NSString> name() const { return _name; }
    void setName(const Ref<NSString> &name) { _name = name; }
    bool active() const { return _active; }
    void setActive(bool flag) { _active = flag; }
    bool photoFocused() const { return _photoFocused; }
    void setPhotoFocused(bool flag) { _photoFocused = flag; }
    FilterController *filterController() const { return _filterController; }

    virtual void focusForPhotoList(KRPhotoList *photos) {}
    virtual void updateWithFilters(const id &filters) {}
    // An array of Filter conditions.
    virtual Ref<NSArray> filtersForCurrentState() { return NSArray::array(); }

private:
    bool _active = false;
    Ref<NSString> _name;
    bool _photoFocused = false;
    FilterController *_filterController = nullptr;
};

class FilterCriteriaView : public NSView {
    KR_DECLARE_CLASS(FilterCriteriaView, NSView)
public:
    FilterCriteriaView() = default;
    virtual void initWithController(FilterController *controller, FilterCriteriaModel *model);
    virtual void modelChanged() {}
    FilterController *filterController() const { return _filterController; }
    FilterCriteriaModel *model() const { return _model; }

private:
    FilterController *_filterController = nullptr;
    FilterCriteriaModel *_model = nullptr;
};

// The stubs: a key and a localized name, a view that draws nothing.
#define KR_FILTER_STUB(Kind)                                                     \
    class Kind##FilterCriteriaModel : public FilterCriteriaModel {               \
        KR_DECLARE_CLASS(Kind##FilterCriteriaModel, FilterCriteriaModel)         \
    public:                                                                      \
        void initWithController(FilterController *controller) override;          \
        Ref<NSString> key() const override;                                      \
    };                                                                           \
    class Kind##FilterCriteriaView : public FilterCriteriaView {                 \
        KR_DECLARE_CLASS(Kind##FilterCriteriaView, FilterCriteriaView)           \
    public:                                                                      \
        void drawRect(NSRect rect) override {}                                   \
    };
KR_FILTER_STUB(Person)
KR_FILTER_STUB(Date)
KR_FILTER_STUB(Keyword)
KR_FILTER_STUB(Rating)
KR_FILTER_STUB(Text)
#undef KR_FILTER_STUB

// The key strings, as the criteria answer them.
extern const char *const kGenericFilterCriteriaKey;
extern const char *const kPersonFilterCriteriaKey;
extern const char *const kPlaceFilterCriteriaKey;
extern const char *const kDateFilterCriteriaKey;
extern const char *const kKeywordFilterCriteriaKey;
extern const char *const kRatingFilterCriteriaKey;
extern const char *const kTextFilterCriteriaKey;
