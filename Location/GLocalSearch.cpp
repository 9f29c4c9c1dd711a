#include "Location/GLocalSearch.h"

#include "Location/GazetteerSearchPage.h"
#include "Location/PlaceGazetteer.h"

KR_DEFINE_CLASS(GLocalSearch, NSObject)
KR_METHODS(GLocalSearch) {}

GLocalSearch::GLocalSearch(std::shared_ptr<ScriptPage> page)
    : mPage(page ? std::move(page) : std::make_shared<GazetteerSearchPage>(PlaceGazetteer::shared())) {}

Ref<NSString> GLocalSearch::_cleanupParamsString(const Ref<NSString> &text) {
    const std::string in = text ? text->UTF8String() : std::string();
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        // The two Unicode line separators (E2 80 A8, E2 80 A9) end a JavaScript line too.
        const bool separator = uint8_t(c) == 0xE2 && i + 2 < in.size() && uint8_t(in[i + 1]) == 0x80 &&
                               (uint8_t(in[i + 2]) == 0xA8 || uint8_t(in[i + 2]) == 0xA9);
        if (c == '\\' || c == '"' || c == '\'') out += '\\';
        if (separator) i += 2;
        out += c == '\n' || c == '\r' || separator ? ' ' : c;
    }
    return NSString::stringWithUTF8String(out);
}

Ref<NSString> GLocalSearch::_callJavascript(const Ref<NSString> &name, const Ref<NSString> &params) {
    return mPage->stringByEvaluatingJavaScriptFromString(NSString::stringWithFormat("%@%@;"_ns, name, params));
}

Ref<NSString> GLocalSearch::_callJavascript(const Ref<NSString> &nameWithParentheses) {
    return _callJavascript(nameWithParentheses, ""_ns);
}

bool GLocalSearch::isPageLoaded() {
    Ref<NSString> answer = _callJavascript("isPageLoaded()"_ns);
    return answer && answer->isEqualToString("true"_ns);
}

void GLocalSearch::doGeocode(const Ref<NSString> &text) {
    _callJavascript("geocodeAddress"_ns, NSString::stringWithFormat("(\"%@\")"_ns, _cleanupParamsString(text)));
}

Ref<NSString> GLocalSearch::doGetGeocodeResult() {
    Ref<NSString> done = _callJavascript("isGeocodeComplete()"_ns);
    return done && done->isEqualToString("true"_ns) ? _callJavascript("getGeocodeResult()"_ns) : nullptr;
}

void GLocalSearch::doLocalSearch(const Ref<NSString> &text, const Ref<NSString> &nearString) {
    _callJavascript("doLocalSearchNearString"_ns, NSString::stringWithFormat("(\"%@\", \"%@\")"_ns, _cleanupParamsString(text),
                                                                              _cleanupParamsString(nearString)));
}

void GLocalSearch::doLocalSearch(const Ref<NSString> &text, double nearLat, double nearLng) {
    _callJavascript("doLocalSearchNearGPS"_ns,
                    NSString::stringWithFormat("(\"%@\", %f, %f)"_ns, _cleanupParamsString(text), nearLat, nearLng));
}

Ref<NSString> GLocalSearch::doLocalSearchComplete() {
    Ref<NSString> done = _callJavascript("isLocalSearchComplete()"_ns);
    return done && done->isEqualToString("true"_ns) ? _callJavascript("getLocalSearchResults()"_ns) : nullptr;
}
