// NSArchiver / NSUnarchiver: the platform's sequential (non-keyed) archives.
//
// The archiver writes the typed-stream format (TypedStream.h) as the old
// platform wrote it on little-endian machines; the unarchiver reads it in
// either byte order. Object graphs keep their shape: an object written twice
// is read back as one object.
//
// The foundation value classes are written in the format's standard forms
// by the codec itself: NSString and NSMutableString, NSNumber (every kind; a
// float stays a float, a boolean is written as the char it was on the old
// platform), NSValue of points, sizes, rectangles and ranges, NSData and
// NSMutableData, NSDate, NSArray, NSDictionary, NSSet, NSIndexSet and their
// mutable kinds, and NSNull (an index set as its range count and its ranges,
// each a 32-bit location and length: its indexes lie below 2^32). Every other object is written through its class's
// encodeWithCoder and read through initWithCoder; reading creates objects
// only of classes registered for decoding (KR_CODING_CLASS, NSCoder.h).
//
// Class names: an archiver may write a class under another name
// (encodeClassName); an unarchiver reads an archived name as another class,
// for every unarchiver (static decodeClassName) or for one
// (decodeClassNameAsClassName, which wins over the process-wide table).
//
// Safety: archives come from disk. Truncated, corrupt or hostile data raises
// NSInconsistentArchiveException with a reason; no length or count is
// believed beyond the bytes that are left, nesting is bounded
// (kMaxObjectDepth objects deep), and values are only ever written to memory
// in the layout that the caller's own type string describes.
#pragma once

#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSData.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class NSMutableIndexSet;
class NSString;

namespace kr::ts {
class Writer;
class Reader;
struct Type;
}  // namespace kr::ts

class NSArchiver : public NSCoder {
    KR_DECLARE_CLASS(NSArchiver, NSCoder)
public:
    // Writes into a new mutable data object (archiverData()).
    NSArchiver();
    // Appends to the given data (initForWritingWithMutableData:).
    explicit NSArchiver(const Ref<NSMutableData> &data);
    ~NSArchiver() override;

    static Ref<NSArchiver> initForWritingWithMutableData(const Ref<NSMutableData> &data);
    // The archive of a graph whose root is `root` (encodeRootObject).
    static Ref<NSData> archivedDataWithRootObject(const id &root);
    // Writes archivedDataWithRootObject atomically to the path.
    static bool archiveRootObject(const id &root, const Ref<NSString> &path);

    // The data the archive is written into.
    Ref<NSMutableData> archiverData() const { return mData; }

    // Objects of class trueName are written as class inArchiveName.
    void encodeClassName(std::string_view trueName, std::string_view inArchiveName);
    // The name written for a class (the class's own name when not mapped).
    std::string classNameEncodedForTrueClassName(std::string_view trueName) const;

    void encodeValueOfObjCType(const char *type, const void *address) override;
    void encodeValuesOfObjCTypesList(const char *types, const void *const *addresses, std::size_t count) override;
    void encodeArrayOfObjCType(const char *itemType, std::size_t count, const void *array) override;
    void encodeBytes(const void *bytes, std::size_t length) override;
    void encodeObject(const id &object) override;
    // Walks the graph once to learn which objects it holds unconditionally,
    // then writes it.
    void encodeRootObject(const id &object) override;
    void encodeDataObject(const Ref<NSData> &data) override;
    // Written when the root's graph holds the object unconditionally (or, outside
    // encodeRootObject, when it was written already); nil otherwise.
    void encodeConditionalObject(const id &object) override;
    NSInteger versionForClassName(std::string_view className) const override;
    unsigned systemVersion() const override;

private:
    struct ClassLink {
        std::string name;
        int version;
    };
    void writeGroupType(const kr::ts::Type &type);
    void writeValue(const kr::ts::Type &type, const unsigned char *address);
    void writeObject(const id &object);
    void writeClassChain(const std::vector<ClassLink> &chain, std::size_t from);
    const std::vector<ClassLink> &chainForObject(const NSObject *object, int *valueKind);
    std::vector<ClassLink> chainForClass(const NSClass *cls) const;
    void writeValueObjectContents(int valueKind, const NSObject *object);
    template <class F>
    void atomically(F &&write);

    Ref<NSMutableData> mData;
    std::unique_ptr<kr::ts::Writer> mWriter;
    std::unordered_map<const NSObject *, uint32_t> mObjectNumbers;
    std::vector<id> mKeptAlive;  // objects numbered so far stay alive (addresses stay unique)
    std::unordered_map<std::string, uint32_t> mClassNumbers;
    std::unordered_map<std::string, std::string> mClassNameMap;
    // Class chains already worked out (cleared when a class name is mapped).
    std::unordered_map<const NSClass *, std::vector<ClassLink>> mModelChains;
    std::unordered_map<int, std::vector<ClassLink>> mValueChains;
    int mDepth = 0;
    // Objects the root's graph holds unconditionally (during encodeRootObject).
    std::unordered_map<const NSObject *, id> mUnconditional;
};

class NSUnarchiver : public NSCoder {
    KR_DECLARE_CLASS(NSUnarchiver, NSCoder)
public:
    // Deepest nesting of objects inside objects that is read.
    static constexpr int kMaxObjectDepth = 200;

    // Reads the given data (initForReadingWithData:); the header is checked
    // at once (NSInconsistentArchiveException when it is not an archive).
    explicit NSUnarchiver(const Ref<NSData> &data);
    // Reads bytes in place; the caller keeps them alive as long as the
    // unarchiver and every byte block it answered are used.
    NSUnarchiver(const void *bytes, std::size_t length);
    ~NSUnarchiver() override;

    // nil for nil data; NSInconsistentArchiveException for a bad archive.
    static Ref<NSUnarchiver> initForReadingWithData(const Ref<NSData> &data);
    // The first object of the archive (nil for nil or empty data).
    static id unarchiveObjectWithData(const Ref<NSData> &data);
    static id unarchiveObjectWithBytes(const void *bytes, std::size_t length);
    // nil when the file cannot be read.
    static id unarchiveObjectWithFile(const Ref<NSString> &path);

    bool isAtEnd() const;
    // The byte order the archive was written in (true for big-endian).
    bool isBigEndianArchive() const;

    // Objects of a class that is not registered for decoding are created as
    // their nearest registered superclass in the archive's class chain (the
    // rest of their contents is passed over); `report` is told the archived
    // class name and the name used. Without it (the default), such classes
    // raise NSInconsistentArchiveException.
    using SubstitutionReport = std::function<void(const std::string &archivedName, const std::string &usedName)>;
    void setDecodesUnknownClassesAsSuperclass(SubstitutionReport report) { mSubstitutionReport = std::move(report); }

    // Process-wide: objects archived as class inArchiveName are read as
    // class trueName (empty trueName removes the entry).
    static void decodeClassName(std::string_view inArchiveName, std::string_view trueName);
    static std::string classNameDecodedForArchiveClassName(std::string_view inArchiveName);
    // The same for this unarchiver only; wins over the process-wide table.
    void decodeClassNameAsClassName(std::string_view inArchiveName, std::string_view trueName);
    std::string classNameDecodedForArchiveClassNameOfInstance(std::string_view inArchiveName) const;

    void decodeValueOfObjCType(const char *type, void *address) override;
    void decodeValuesOfObjCTypesList(const char *types, void *const *addresses, std::size_t count) override;
    void decodeArrayOfObjCType(const char *itemType, std::size_t count, void *array) override;
    const void *decodeBytesWithReturnedLength(NSUInteger *length) override;
    id decodeObject() override;
    Ref<NSData> decodeDataObject() override;
    NSInteger versionForClassName(std::string_view className) const override;
    unsigned systemVersion() const override;

private:
    struct ClassInfo {
        std::string archivedName;
        std::string name;  // after class-name substitution
        NSInteger version = 0;
        ClassInfo *superclass = nullptr;
    };
    struct Entry {
        enum Kind { Object, Class, CString } kind = Object;
        id object;
        bool complete = false;
        ClassInfo *cls = nullptr;
        const char *cstring = nullptr;
    };

    void readGroupType(std::string_view expected);
    const std::vector<kr::ts::Type> &readGroupTypes();
    void readValue(const kr::ts::Type &type, unsigned char *address);
    id readObject();
    ClassInfo *readClass();
    const char *readCString();
    id decodeInstance(ClassInfo *cls, std::size_t number);
    id decodeValueObject(int valueKind, ClassInfo *cls);
    void skipGroup();
    void skipValue(const kr::ts::Type &type);
    void skipObjectContents();
    Ref<NSMutableIndexSet> readIndexSetContents(std::size_t rangeCount);
    std::size_t checkedCount(int64_t count, const char *what) const;

    Ref<NSData> mData;  // keeps the bytes alive when reading from data
    std::unique_ptr<kr::ts::Reader> mReader;
    std::vector<Entry> mTable;
    std::deque<ClassInfo> mClasses;
    std::deque<std::string> mStrings;  // C strings handed out
    std::unordered_map<std::string, NSInteger> mVersions;
    std::unordered_map<const std::string *, std::vector<kr::ts::Type>> mParsedTypes;
    std::unordered_map<std::string, std::string> mClassNameMap;
    SubstitutionReport mSubstitutionReport;
    int mDepth = 0;
};
