// A map page for the map's tests: it records every script it is given
// (except the load checks) and answers the calls it was told the answers of.
#pragma once

#include "Location/GLocalSearch.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace places_test {

class FakeMapPage : public ScriptPage {
public:
    Ref<NSString> stringByEvaluatingJavaScriptFromString(const Ref<NSString> &script) override {
        std::string text = script->UTF8String();
        if (text == "isPageLoaded();") return loaded ? "true"_ns : "false"_ns;
        scripts.push_back(text);
        auto found = answers.find(text);
        return NSString::stringWithUTF8String(found == answers.end() ? "" : found->second);
    }
    // The scripts that begin so.
    std::vector<std::string> sent(const std::string &start) const {
        std::vector<std::string> matching;
        for (const std::string &s : scripts)
            if (s.rfind(start, 0) == 0) matching.push_back(s);
        return matching;
    }
    bool loaded = true;
    std::map<std::string, std::string> answers;
    std::vector<std::string> scripts;
};

}  // namespace places_test

namespace places_test {

// A map page whose view shows longitudes 7 to 11 and latitudes 46 to 49 at
// 100 pixels a degree (y counted from the top), at a zoom level it is told.
class LinearMapPage : public FakeMapPage {
public:
    Ref<NSString> stringByEvaluatingJavaScriptFromString(const Ref<NSString> &script) override {
        const std::string text = script->UTF8String();
        double a = 0, b = 0;
        char answer[64] = "";
        if (std::sscanf(text.c_str(), "getPixelLocationForCoordinates(%lf, %lf);", &a, &b) == 2)
            std::snprintf(answer, sizeof answer, "%f,%f", (b - 7) * 100, (49 - a) * 100);
        else if (std::sscanf(text.c_str(), "getCoordinatesForPixelLocation(%lf, %lf);", &a, &b) == 2)
            std::snprintf(answer, sizeof answer, "%f,%f", 49 - b / 100, 7 + a / 100);
        else
            return FakeMapPage::stringByEvaluatingJavaScriptFromString(script);
        scripts.push_back(text);
        return NSString::stringWithUTF8String(answer);
    }
};

}  // namespace places_test
