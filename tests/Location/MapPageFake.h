// A map page for the map's tests: it records every script it is given
// (except the load checks) and answers the calls it was told the answers of.
#pragma once

#include "Location/GLocalSearch.h"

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
