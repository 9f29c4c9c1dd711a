// NSJSONSerialization over nlohmann-json's event parser: the objects are
// built directly from the parse events, so the nesting cap holds before any
// deep structure exists.
#include "platform/Foundation/NSJSONSerialization.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSValue.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace {

class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    id result;
    std::string failure;

    bool null() override { return put(NSNull::null()); }
    bool boolean(bool v) override { return put(NSNumber::numberWithBool(v)); }
    bool number_integer(number_integer_t v) override { return put(NSNumber::numberWithLongLong(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(NSNumber::numberWithUnsignedLongLong(v)); }
    bool number_float(number_float_t v, const string_t &) override { return put(NSNumber::numberWithDouble(v)); }
    bool string(string_t &v) override { return put(NSString::stringWithUTF8String(std::string_view(v))); }
    bool binary(binary_t &) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(NSMutableDictionary::dictionary()); }
    bool key(string_t &v) override {
        mKeys.back() = NSString::stringWithUTF8String(std::string_view(v));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(NSMutableArray::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &e) override {
        return fail(e.what());
    }

private:
    bool fail(const std::string &why) {
        if (failure.empty()) failure = why;
        return false;
    }
    bool put(const id &value) {
        if (mStack.empty()) {
            result = value;
        } else if (auto *dict = kr_cast<NSMutableDictionary>(mStack.back().get())) {
            dict->setObject(value, mKeys.back());
        } else {
            kr_cast<NSMutableArray>(mStack.back().get())->addObject(value);
        }
        return true;
    }
    bool open(const id &container) {
        if (mStack.size() >= size_t(NSJSONSerialization::kMaxDepth)) return fail("nesting too deep");
        put(container);
        mStack.push_back(container);
        mKeys.emplace_back();
        return true;
    }
    bool close() {
        mStack.pop_back();
        mKeys.pop_back();
        return true;
    }

    std::vector<id> mStack;
    std::vector<Ref<NSString>> mKeys;
};

}  // namespace

id NSJSONSerialization::JSONObjectWithString(std::string_view text, Ref<NSError> *error) {
    Builder builder;
    bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    if (ok && builder.result) return builder.result;
    if (error) {
        auto info = NSDictionary::dictionaryWithObject(
            NSString::stringWithUTF8String(builder.failure.empty() ? "no JSON value" : builder.failure),
            NSLocalizedDescriptionKey);
        *error = NSError::errorWithDomain("NSCocoaErrorDomain"_ns, 3840, info);
    }
    return nullptr;
}

id NSJSONSerialization::JSONObjectWithData(const Ref<NSData> &data, NSUInteger, Ref<NSError> *error) {
    if (!data) return JSONObjectWithString(std::string_view(), error);
    return JSONObjectWithString(std::string_view(reinterpret_cast<const char *>(data->bytes()), data->length()), error);
}
