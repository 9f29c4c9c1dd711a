// Keyed archives (binary property lists with an object table) and conditional
// objects in both archive forms.
#include "platform/Foundation/KRPropertyListCodec.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSKeyedArchiver.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {
// A node with a name, an owned child and a conditional link.
class LinkNode : public NSObject {
    KR_DECLARE_CLASS(LinkNode, NSObject)
public:
    LinkNode() = default;
    void encodeWithCoder(NSCoder &coder) const override {
        if (coder.allowsKeyedCoding()) {
            coder.encodeObjectForKey(name, "name");
            coder.encodeConditionalObjectForKey(link, "link");
            coder.encodeObjectForKey(child, "child");
            return;
        }
        coder.encodeObject(name);
        coder.encodeConditionalObject(link);
        coder.encodeObject(child);
    }
    void initWithCoder(NSCoder &coder) override {
        if (coder.allowsKeyedCoding()) {
            name = coder.decodeObjectForKey("name");
            link = coder.decodeObjectForKey("link");
            child = coder.decodeObjectForKey("child");
            return;
        }
        name = coder.decodeObject();
        link = coder.decodeObject();
        child = coder.decodeObject();
    }
    id name, link, child;
};
KR_DEFINE_CLASS(LinkNode, NSObject)
KR_CODING_CLASS(LinkNode, 0)

Ref<LinkNode> node(const char *name) {
    auto n = makeRef<LinkNode>();
    n->name = NSString::stringWithUTF8String(name);
    return n;
}

std::string nameOf(const id &o) {
    auto n = kr_cast<LinkNode>(o);
    return n ? kr_cast<NSString>(n->name)->UTF8String() : "nil";
}

// What python prints running the script on the file (C locale).
std::string pythonOutput(const std::string &script, const std::string &path) {
    // One script file per archive: the tests run side by side.
    std::string scriptPath = path + ".py";
    std::ofstream(scriptPath) << script;
    std::string command = "LC_ALL=C python3 '" + scriptPath + "' '" + path + "'";
    std::string output;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) output.append(buffer, n);
        EXPECT_EQ(pclose(p), 0);
    }
    std::remove(scriptPath.c_str());
    return output;
}

using Archive = std::function<Ref<NSData>(const id &)>;
using Unarchive = std::function<id(const Ref<NSData> &)>;
struct Form {
    const char *name;
    Archive write;
    Unarchive read;
};
const Form kForms[] = {
    {"sequential", [](const id &r) { return NSArchiver::archivedDataWithRootObject(r); },
     [](const Ref<NSData> &d) { return NSUnarchiver::unarchiveObjectWithData(d); }},
    {"keyed", [](const id &r) { return NSKeyedArchiver::archivedDataWithRootObject(r); },
     [](const Ref<NSData> &d) { return NSKeyedUnarchiver::unarchiveObjectWithData(d); }},
};
}  // namespace

TEST(KeyedArchiverTest, ConditionalObjectsAreKeptOnlyWhenTheGraphHoldsThem) {
    for (const Form &form : kForms) {
        // a -> child b; a's link to b is written before b itself; b's link to c
        // (outside the graph) is dropped; c's link back to a is never reached.
        auto a = node("a"), b = node("b"), c = node("c");
        a->link = b;
        a->child = b;
        b->link = c;
        c->link = a;
        auto back = kr_cast<LinkNode>(form.read(form.write(a)));
        ASSERT_TRUE(back) << form.name;
        EXPECT_EQ(nameOf(back->child), "b") << form.name;
        EXPECT_EQ(back->link.get(), back->child.get()) << form.name;  // one object
        EXPECT_EQ(nameOf(kr_cast<LinkNode>(back->child)->link), "nil") << form.name;
        kr_cast<LinkNode>(back->child)->link = nullptr;
        back->link = nullptr;
        c->link = nullptr;  // the originals made a ring
    }
}

TEST(KeyedArchiverTest, ArchiveIsReadByAnIndependentReader) {
    auto a = node("a");
    a->child = NSArray::arrayWithObjects(NSNumber::numberWithInt(7), NSString::stringWithUTF8String("x"));
    a->link = node("outside");
    Ref<NSData> data = NSKeyedArchiver::archivedDataWithRootObject(a);
    ASSERT_EQ(std::memcmp(data->bytes(), "bplist00", 8), 0);
    std::string path = testing::TempDir() + "/keyed-node.plist";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data->bytes()), std::streamsize(data->length()));
    std::string script =
        "import plistlib,sys\n"
        "a=plistlib.load(open(sys.argv[1],'rb'))\n"
        "o=a['$objects']\n"
        "r=o[a['$top']['root'].data]\n"
        "print(a['$archiver'], o[0], o[r['$class'].data]['$classes'])\n"
        "print(o[r['name'].data], r['link'].data, [o[u.data] for u in o[r['child'].data]['NS.objects']])\n";
    EXPECT_EQ(pythonOutput(script, path), "NSKeyedArchiver $null ['LinkNode', 'NSObject']\na 0 [7, 'x']\n");
    std::remove(path.c_str());
}

// A date is archived as its seconds since the reference date, in both forms;
// python's plistlib reads the keyed archive's date as keyed archives hold
// one ("NS.time" of an object of the class NSDate): 2027-01-04 00:00:00
// UTC is 9499 days (26 years, six of them leap years, and three days) after
// 2001-01-01.
TEST(KeyedArchiverTest, DatesAreArchivedAsTheirSecondsSinceTheReferenceDate) {
    const NSTimeInterval seconds = 9499.0 * 86400 + 0.25;
    for (const Form &form : kForms) {
        Ref<NSData> data = form.write(NSArray::arrayWithObjects(NSDate::dateWithTimeIntervalSinceReferenceDate(seconds)));
        auto back = kr_cast<NSArray>(form.read(data));
        ASSERT_TRUE(back && back->count() == 1) << form.name;
        auto date = kr_cast<NSDate>(back->objectAtIndex(0));
        ASSERT_TRUE(date) << form.name;
        EXPECT_EQ(date->timeIntervalSinceReferenceDate(), seconds) << form.name;
    }
    Ref<NSData> data = NSKeyedArchiver::archivedDataWithRootObject(NSDate::dateWithTimeIntervalSinceReferenceDate(seconds));
    std::string path = testing::TempDir() + "/keyed-date.plist";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data->bytes()), std::streamsize(data->length()));
    EXPECT_EQ(pythonOutput("import plistlib,sys,datetime\n"
                           "a=plistlib.load(open(sys.argv[1],'rb'))\n"
                           "o=a['$objects']\n"
                           "r=o[a['$top']['root'].data]\n"
                           "print(o[r['$class'].data]['$classes'], r['NS.time'])\n"
                           "print(datetime.datetime(2001,1,1)+datetime.timedelta(seconds=r['NS.time']))\n",
                           path),
              "['NSDate', 'NSObject'] 820713600.25\n2027-01-04 00:00:00.250000\n");
    std::remove(path.c_str());
}

TEST(KeyedArchiverTest, UIDsSurviveTheBinaryWriter) {
    kr::plist::Node uid = kr::plist::Node::makeDictionary();
    uid.dictionary.emplace_back(u"CF$UID", kr::plist::Node::makeInt(300));
    kr::plist::Node root = kr::plist::Node::makeArray();
    root.array.push_back(uid);
    std::string bytes, error;
    ASSERT_TRUE(kr::plist::writeBinary(root, bytes, error));
    EXPECT_NE(bytes.find(std::string("\x81\x01\x2c", 3)), std::string::npos);  // UID marker, two bytes: 300
    kr::plist::Node back;
    ASSERT_TRUE(kr::plist::parseBinary(bytes.data(), bytes.size(), back, error));
    EXPECT_EQ(back, root);
}

TEST(KeyedArchiverTest, HostileArchivesRaise) {
    auto uidText = [](int n) { return "<dict><key>CF$UID</key><integer>" + std::to_string(n) + "</integer></dict>"; };
    auto archive = [&](const std::string &objects, int root) {
        return "<plist><dict><key>$objects</key><array><string>$null</string>" + objects +
               "</array><key>$top</key><dict><key>root</key>" + uidText(root) + "</dict></dict></plist>";
    };
    std::string deep;
    for (int i = 1; i <= 300; ++i)
        deep += "<dict><key>$class</key>" + uidText(301) + "<key>child</key>" + uidText(i + 1) + "</dict>";
    deep += "<dict><key>$classname</key><string>LinkNode</string></dict>";
    const std::string cases[] = {
        archive("", 5),                                                                         // out of range
        archive("<dict><key>$class</key>" + uidText(2) + "</dict><dict><key>$classname</key><string>NSFileManager</string></dict>", 1),
        archive("<dict><key>$class</key>" + uidText(2) + "<key>NS.objects</key><array>" + uidText(1) +
                    "</array></dict><dict><key>$classname</key><string>NSArray</string></dict>", 1),  // holds itself
        archive("<dict><key>$class</key>" + uidText(9) + "</dict>", 1),                          // class out of range
        archive(deep, 1),
        "<plist><array/></plist>",
    };
    for (const std::string &text : cases) {
        auto data = NSData::dataWithBytes(text.data(), text.size());
        EXPECT_THROW(NSKeyedUnarchiver::unarchiveObjectWithData(data), NSExceptionError) << text.substr(0, 200);
    }
}
