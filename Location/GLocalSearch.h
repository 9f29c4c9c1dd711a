// GLocalSearch: the local-search page of forward geocoding and local search.
// Every operation is one JavaScript statement evaluated in the page; the
// page answers geocodes and searches as Placemark XML text, polled for. The
// page is reached through a ScriptPage: by default the gazetteer's own page,
// which answers from the place database's names.
#pragma once

#include "platform/Foundation/Foundation.h"

#include <memory>

// A page that evaluates JavaScript statements and answers their string values.
class ScriptPage {
public:
    virtual ~ScriptPage() = default;
    virtual Ref<NSString> stringByEvaluatingJavaScriptFromString(const Ref<NSString> &script) = 0;
};

class GLocalSearch : public NSObject {
    KR_DECLARE_CLASS(GLocalSearch, NSObject)
public:
    // Over the page given, else the gazetteer's page.
    explicit GLocalSearch(std::shared_ptr<ScriptPage> page = nullptr);

    bool isPageLoaded();
    void doGeocode(const Ref<NSString> &text);
    // The XML answer once the page says it is complete, else nil.
    Ref<NSString> doGetGeocodeResult();
    void doLocalSearch(const Ref<NSString> &text, const Ref<NSString> &nearString);
    void doLocalSearch(const Ref<NSString> &text, double nearLat, double nearLng);
    Ref<NSString> doLocalSearchComplete();

    // "name" followed by the parameter text and ";".
    Ref<NSString> _callJavascript(const Ref<NSString> &name, const Ref<NSString> &params);
    Ref<NSString> _callJavascript(const Ref<NSString> &nameWithParentheses);
    // A text as the inside of a JavaScript string literal: backslashes and
    // quotes escaped, every line break a space.
    static Ref<NSString> _cleanupParamsString(const Ref<NSString> &text);

private:
    std::shared_ptr<ScriptPage> mPage;
};
