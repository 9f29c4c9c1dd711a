#include "Location/PageScriptCall.h"

#include <cstdlib>

namespace {

std::string trimmed(const std::string &s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The literal starting at the quote at `at`; `at` ends past its closing quote. False when unclosed.
bool readLiteral(const std::string &script, size_t &at, std::string &text) {
    const char quote = script[at];
    for (++at; at < script.size() && script[at] != quote; ++at) {
        if (script[at] == '\\' && at + 1 < script.size()) ++at;
        text += script[at];
    }
    if (at >= script.size()) return false;
    ++at;
    return true;
}

bool onlyEndAfter(const std::string &script, size_t at) {
    const std::string rest = trimmed(script.substr(at));
    return rest.empty() || rest == ";";
}

}  // namespace

bool PageScriptCall::parse(const std::string &script, PageScriptCall &call) {
    const size_t open = script.find('(');
    if (open == std::string::npos) return false;
    call = PageScriptCall{trimmed(script.substr(0, open)), {}, {}};
    size_t at = open + 1;
    while (at < script.size() && script[at] != ')') {
        const char c = script[at];
        if (c == ' ' || c == ',') {
            ++at;
        } else if (c == '"' || c == '\'') {
            std::string text;
            if (!readLiteral(script, at, text)) return false;
            call.strings.push_back(text);
        } else {
            char *end = nullptr;
            const double value = std::strtod(script.c_str() + at, &end);
            if (end == script.c_str() + at) return false;
            call.numbers.push_back(value);
            at = size_t(end - script.c_str());
        }
    }
    return at < script.size() && onlyEndAfter(script, at + 1);
}
