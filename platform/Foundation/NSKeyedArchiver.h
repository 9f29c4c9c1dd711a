// NSKeyedArchiver / NSKeyedUnarchiver: keyed archives as property lists.
//
// The archive is a dictionary: "$archiver" = "NSKeyedArchiver", "$version" =
// 100000, "$top" (the root under "root") and "$objects", the flat table of
// every archived object; index 0 is the string "$null" (nil). Objects refer to
// each other by index through UIDs. Strings, numbers and data stand in the
// table as they are; arrays and dictionaries as "NS.objects" (and "NS.keys");
// every other object as the dictionary of what its encodeWithCoder wrote,
// with "$class" naming a class entry ("$classname", "$classes": the class and
// its superclasses). The archiver writes the binary form.
//
// Conditional objects (encodeConditionalObjectForKey) are written as nil
// unless the graph also holds them unconditionally.
//
// Safety: archives come from disk. The unarchiver reads any property-list
// form; every index, kind and count is checked, nesting is bounded
// (kMaxObjectDepth), objects are created only of classes registered for
// decoding (KR_CODING_CLASS), and bad data raises
// NSInconsistentArchiveException.
#pragma once

#include "platform/Foundation/KRPropertyListCodec.h"
#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSData.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class NSKeyedArchiver : public NSCoder {
    KR_DECLARE_CLASS(NSKeyedArchiver, NSCoder)
public:
    NSKeyedArchiver() = default;
    ~NSKeyedArchiver() override;

    static Ref<NSData> archivedDataWithRootObject(const id &root);

    // Writes the root; encodedData() then answers the archive.
    void encodeRootObject(const id &object) override;
    Ref<NSData> encodedData() const;

    bool allowsKeyedCoding() const override { return true; }
    void encodeObject(const id &object) override;  // under the next free "$N" key
    void encodeObjectForKey(const id &object, std::string_view key) override;
    void encodeConditionalObjectForKey(const id &object, std::string_view key) override;
    void encodeBoolForKey(bool value, std::string_view key) override;
    void encodeIntForKey(int32_t value, std::string_view key) override;
    void encodeInt64ForKey(int64_t value, std::string_view key) override;
    void encodeFloatForKey(float value, std::string_view key) override;
    void encodeDoubleForKey(double value, std::string_view key) override;

private:
    struct Pending {
        size_t objectIndex;
        std::u16string key;
        const NSObject *object;
    };
    uint64_t uidOf(const id &object);
    uint64_t uidOfClass(const NSClass *cls);
    void encodeContents(const id &object, kr::plist::Node &out);
    void put(std::string_view key, kr::plist::Node value);

    std::vector<kr::plist::Node> mObjects;
    std::unordered_map<const NSObject *, uint64_t> mUIDs;
    std::vector<id> mKeptAlive;
    std::unordered_map<std::string, uint64_t> mClassUIDs;
    std::vector<std::pair<size_t, kr::plist::Node>> mFrames;  // objects being written: index, contents
    std::vector<Pending> mConditionals;
    kr::plist::Node mTop;
    std::string mEncoded;
    int mDepth = 0;
};

class NSKeyedUnarchiver : public NSCoder {
    KR_DECLARE_CLASS(NSKeyedUnarchiver, NSCoder)
public:
    static constexpr int kMaxObjectDepth = 200;

    // NSInconsistentArchiveException when the data is no keyed archive.
    explicit NSKeyedUnarchiver(const Ref<NSData> &data);
    ~NSKeyedUnarchiver() override;

    // The root ("root" of "$top"); nil for nil data.
    static id unarchiveObjectWithData(const Ref<NSData> &data);

    bool allowsKeyedCoding() const override { return true; }
    bool containsValueForKey(std::string_view key) const override;
    id decodeObject() override;  // the next "$N" key
    id decodeObjectForKey(std::string_view key) override;
    bool decodeBoolForKey(std::string_view key) override;
    int32_t decodeIntForKey(std::string_view key) override;
    int64_t decodeInt64ForKey(std::string_view key) override;
    float decodeFloatForKey(std::string_view key) override;
    double decodeDoubleForKey(std::string_view key) override;

private:
    struct Frame {
        const kr::plist::Node *node;
        unsigned nextAnonymous = 0;
    };
    const kr::plist::Node *valueForKey(std::string_view key) const;
    double numberForKey(std::string_view key);
    id objectForUID(const kr::plist::Node &reference);
    id objectAtIndex(uint64_t index);
    id decodeClassInstance(uint64_t index, const kr::plist::Node &node);
    id decodeCollection(const std::string &className, const kr::plist::Node &node);

    kr::plist::Node mRoot;
    const std::vector<kr::plist::Node> *mObjects = nullptr;
    std::vector<Frame> mFrames;
    std::vector<id> mDecoded;
    std::vector<char> mState;  // 0 not read, 1 being read, 2 done
    int mDepth = 0;
};
