#include "Browser/views/FilterCriteria.h"

#include "Utils/StringUtil.h"

const char *const kGenericFilterCriteriaKey = "GenericFilterCriteriaKey";
const char *const kPersonFilterCriteriaKey = "PersonFilterCriteriaKey";
const char *const kPlaceFilterCriteriaKey = "PlaceFilterCriteriaKey";
const char *const kDateFilterCriteriaKey = "DateFilterCriteriaKey";
const char *const kKeywordFilterCriteriaKey = "KeywordFilterCriteriaKey";
// Spelled so in stored and shared state; keep it.
const char *const kRatingFilterCriteriaKey = "RatiingFilterCriteriaKey";
const char *const kTextFilterCriteriaKey = "TextFilterCriteriaKey";

KR_DEFINE_CLASS(FilterCriteriaModel, NSObject)
KR_DEFINE_CLASS(FilterCriteriaView, NSView)

void FilterCriteriaModel::initWithController(FilterController *controller) {
    _filterController = controller;
    _name = NSString::stringWithUTF8String("Generic");
}

Ref<NSString> FilterCriteriaModel::key() const { return NSString::stringWithUTF8String(kGenericFilterCriteriaKey); }

void FilterCriteriaView::initWithController(FilterController *controller, FilterCriteriaModel *model) {
    setFrame(NSMakeRect(0, 0, 2000, 100));
    _filterController = controller;
    _model = model;
}

#define KR_FILTER_STUB_DEFINE(Kind, nameKey)                                                   \
    KR_DEFINE_CLASS(Kind##FilterCriteriaModel, FilterCriteriaModel)                            \
    KR_DEFINE_CLASS(Kind##FilterCriteriaView, FilterCriteriaView)                              \
    void Kind##FilterCriteriaModel::initWithController(FilterController *controller) {         \
        FilterCriteriaModel::initWithController(controller);                                   \
        setName(StringUtil::localizedString(NSString::stringWithUTF8String(nameKey)));         \
    }                                                                                          \
    Ref<NSString> Kind##FilterCriteriaModel::key() const {                                     \
        return NSString::stringWithUTF8String(k##Kind##FilterCriteriaKey);                     \
    }
KR_FILTER_STUB_DEFINE(Person, "FilterName_Person")
KR_FILTER_STUB_DEFINE(Date, "FilterName_Date")
KR_FILTER_STUB_DEFINE(Keyword, "FilterName_Keyword")
KR_FILTER_STUB_DEFINE(Rating, "FilterName_Rating")
KR_FILTER_STUB_DEFINE(Text, "FilterName_Text")
#undef KR_FILTER_STUB_DEFINE
