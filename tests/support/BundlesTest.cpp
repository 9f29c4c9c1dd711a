// Bundle wrappers, the executable name, a control's text and the classic key
// modifiers.
#include "support/Bundles.h"

#include "platform/AppKit/NSControl.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using CRCFunction = uLong (*)(uLong, const Bytef *, uInt);

// A folder of its own under the test's temporary folder, removed at the end.
class BundleFolder {
public:
    BundleFolder() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kr-bundle-XXXXXX";
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~BundleFolder() {
        if (!path.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0);
        }
    }
    void writeInfo(const std::string &executable) const {
        std::ofstream(path + "/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleExecutable</key><string>" << executable << "</string></dict></plist>\n";
    }
    std::string path;
};

Ref<NSString> Str(const std::string &s) { return NSString::stringWithUTF8String(s.c_str()); }

std::u16string Units(const HFSUniStr255 &n) { return std::u16string(n.unicode, n.unicode + n.length); }

uint32_t CheckValue(void *function) {
    const char digits[] = "123456789";  // the CRC-32 check value of these nine digits is 0xCBF43926
    return uint32_t(reinterpret_cast<CRCFunction>(function)(0, reinterpret_cast<const Bytef *>(digits), 9));
}

TEST(Bundles, MissingArgumentsGiveNullZeroOrNo) {
    CFBundleRef main = BundleGetMain();
    ASSERT_TRUE(main);
    FSRef ref;
    EXPECT_FALSE(BundleCreateFromURL(nullptr, nullptr));
    EXPECT_FALSE(BundleCreateFromURL(nullptr, NSURL::URLWithString("http://h.example/x")));
    EXPECT_FALSE(BundleLoadExecutable(nullptr));
    EXPECT_FALSE(BundleGetFunction(nullptr, "crc32"_ns));
    EXPECT_FALSE(BundleGetFunction(main, nullptr));
    EXPECT_FALSE(BundleGetData(nullptr, "crc32"_ns));
    EXPECT_FALSE(BundleGetData(main, nullptr));
    EXPECT_FALSE(BundleCopyURL(nullptr));
    EXPECT_FALSE(BundleGetInfoValue(nullptr, "CFBundleExecutable"_ns));
    EXPECT_FALSE(BundleGetInfoValue(main, nullptr));
    EXPECT_FALSE(URLCreateFromFSRef(nullptr, nullptr));
    EXPECT_FALSE(URLGetFSRef(nullptr, &ref));
    EXPECT_FALSE(URLGetFSRef(NSURL::fileURLWithPath("/"_ns), nullptr));
    EXPECT_EQ(GetExecutableName(nullptr), -50);
    HFSUniStr255 name{};
    EXPECT_EQ(ControlSetText(nullptr, &name), -50);
    auto control = makeRef<NSControl>(NSMakeRect(0, 0, 50, 20));
    control->setStringValue("kept"_ns);
    EXPECT_EQ(ControlSetText(control.get(), nullptr), -108);
    EXPECT_TRUE(control->stringValue()->isEqualToString("kept"_ns));
}

TEST(Bundles, ExecutableNameComesFromTheMainBundleElseTheProductName) {
    BundleFolder without, with;
    ASSERT_FALSE(without.path.empty());
    ASSERT_FALSE(with.path.empty());
    with.writeInfo("Viewer");
    HFSUniStr255 name;
    NSBundle::setMainResourcesPath(Str(without.path));
    ASSERT_EQ(GetExecutableName(&name), 0);
    EXPECT_EQ(Units(name), u"Kestro");
    NSBundle::setMainResourcesPath(Str(with.path));
    ASSERT_EQ(GetExecutableName(&name), 0);
    EXPECT_EQ(Units(name), u"Viewer");
    NSBundle::setMainResourcesPath(nullptr);
}

// A long executable name is cut at 255 units, never inside a surrogate pair.
TEST(Bundles, ALongExecutableNameIsCutAtWholeCharacters) {
    struct Case {
        const char *what;
        std::string executable;  // UTF-8
        std::u16string expected;
    } cases[] = {
        {"300 letters", std::string(300, 'x'), std::u16string(255, u'x')},
        {"pair across the cut", std::string(254, 'a').append("\xF0\x9F\x98\x80").append("b"), std::u16string(254, u'a')},
        {"pair just inside", std::string(253, 'a').append("\xF0\x9F\x98\x80").append("b"),
         [] {  // 253 letters, then U+1F600 as its surrogate pair
             std::u16string units(255, u'a');
             units[253] = 0xD83D;
             units[254] = 0xDE00;
             return units;
         }()},
    };
    for (const Case &c : cases) {
        BundleFolder folder;
        ASSERT_FALSE(folder.path.empty());
        folder.writeInfo(c.executable);
        NSBundle::setMainResourcesPath(Str(folder.path));
        HFSUniStr255 name;
        EXPECT_EQ(GetExecutableName(&name), 0) << c.what;
        EXPECT_EQ(Units(name), c.expected) << c.what;
        NSBundle::setMainResourcesPath(nullptr);
    }
}

// A bundle `name` in the folder, naming "Code" as its executable, with a copy
// of the test module at Contents/Linux/Code.so; every folder and the module
// 0755, as an installer leaves them.
std::string MakeCodeBundle(const BundleFolder &folder, const std::string &name) {
    const std::string bundle = folder.path + "/" + name, code = bundle + "/Contents/Linux";
    EXPECT_EQ(std::system(("mkdir -p '" + code + "' && cp '" KR_TEST_BUNDLE_MODULE "' '" + code + "/Code.so'").c_str()), 0);
    std::ofstream(bundle + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleExecutable</key><string>Code</string></dict></plist>\n";
    for (const std::string &item : {bundle, bundle + "/Contents", code, code + "/Code.so"})
        EXPECT_EQ(chmod(item.c_str(), 0755), 0) << item;
    return bundle;
}

int ModuleAnswer(void *function) { return function ? reinterpret_cast<int (*)()>(function)() : 0; }

// The main bundle finds the program's own names; another bundle finds names
// only once its module is loaded.
TEST(Bundles, FunctionsOfTheProgramAndOfALoadedBundle) {
    EXPECT_EQ(CheckValue(BundleGetFunction(BundleGetMain(), "crc32"_ns)), 0xCBF43926u);
    EXPECT_TRUE(BundleLoadExecutable(BundleGetMain()));

    BundleFolder folder;
    const std::string path = MakeCodeBundle(folder, "Good.bundle");
    CFBundleRef bundle = BundleCreateFromURL(nullptr, NSURL::fileURLWithPath(Str(path)));
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(CFStringEquals(BundleCopyURL(bundle)->path(), Str(path)));
    EXPECT_FALSE(BundleGetFunction(bundle, "kr_bundle_module_answer"_ns));  // not loaded yet
    ASSERT_TRUE(BundleLoadExecutable(bundle));
    EXPECT_EQ(ModuleAnswer(BundleGetFunction(bundle, "kr_bundle_module_answer"_ns)), 4217);
    EXPECT_FALSE(BundleGetFunction(bundle, "no_such_function_here"_ns));
    // A bundle without an executable has no code to load.
    EXPECT_FALSE(BundleLoadExecutable(NSBundle::bundleWithPath(Str(folder.path))));
}

// Code that someone other than its owner may have changed is never loaded:
// a module or code folder that is a symbolic link (to a good module), a
// group- or world-writable module or folder, a name that leads out of the
// folder; the module itself, 0755 in folders of 0755, loads.
TEST(Bundles, OnlyCodeNobodyElseCanChangeIsLoaded) {
    struct Case {
        const char *what;
        std::string change;  // a shell command run in the bundle's folder
        bool loads;
    } cases[] = {
        {"as installed", "true", true},
        {"module a link", "mv Contents/Linux/Code.so real.so && ln -s ../../real.so Contents/Linux/Code.so", false},
        {"code folder a link", "mv Contents/Linux Linux && ln -s ../Linux Contents/Linux", false},
        {"module group-writable", "chmod 0775 Contents/Linux/Code.so", false},
        {"module world-writable", "chmod 0757 Contents/Linux/Code.so", false},
        {"code folder group-writable", "chmod 0775 Contents/Linux", false},
        {"contents world-writable", "chmod 0757 Contents", false},
        {"a name out of the folder",
         "sed -i 's|<string>Code</string>|<string>../Linux/Code</string>|' Contents/Info.plist", false},
    };
    BundleFolder folder;
    int n = 0;
    for (const Case &c : cases) {
        const std::string path = MakeCodeBundle(folder, "B" + std::to_string(n++) + ".bundle");
        ASSERT_EQ(std::system(("cd '" + path + "' && " + c.change).c_str()), 0) << c.what;
        CFBundleRef bundle = NSBundle::bundleWithPath(Str(path));
        ASSERT_TRUE(bundle) << c.what;
        EXPECT_EQ(BundleLoadExecutable(bundle), c.loads) << c.what;
        EXPECT_EQ(ModuleAnswer(BundleGetFunction(bundle, "kr_bundle_module_answer"_ns)), c.loads ? 4217 : 0)
            << c.what;
    }
}

TEST(Bundles, FileURLsAndFileReferences) {
    BundleFolder folder;
    const std::string file = folder.path + "/photo.jpg";
    std::ofstream(file) << "x";
    FSRef ref;
    ASSERT_TRUE(URLGetFSRef(NSURL::fileURLWithPath(Str(file)), &ref));
    EXPECT_EQ(ref.path, file);
    CFURLRef url = URLCreateFromFSRef(nullptr, &ref);
    ASSERT_TRUE(url);
    EXPECT_TRUE(CFStringEquals(url->path(), Str(file)));
    EXPECT_FALSE(URLGetFSRef(NSURL::fileURLWithPath(Str(folder.path + "/none")), &ref));
}

TEST(Bundles, ControlTextFromAUnicodeName) {
    auto control = makeRef<NSControl>(NSMakeRect(0, 0, 50, 20));
    HFSUniStr255 name{};
    name.length = 4;
    const char16_t units[] = u"Caf\u00e9";
    for (int i = 0; i < 4; ++i) name.unicode[i] = units[i];
    ASSERT_EQ(ControlSetText(control.get(), &name), 0);
    EXPECT_TRUE(control->stringValue()->isEqualToString(u"Caf\u00e9"_ns));
}

TEST(Bundles, ControlRecordValueGoesToTheAttachedRecord) {
    auto control = makeRef<NSControl>(NSMakeRect(0, 0, 50, 20));
    EXPECT_EQ(ControlSetRecordValue(control.get(), 5), -50) << "no record attached";
    EXPECT_EQ(ControlSetRecordValue(nullptr, 5), -50);
    control->cell()->setRepresentedObject("not a record"_ns);
    EXPECT_EQ(ControlSetRecordValue(control.get(), 5), -50);
    auto record = makeRef<ControlRecord>();
    record->reference = "owner"_ns;
    control->cell()->setRepresentedObject(record);
    EXPECT_EQ(ControlSetRecordValue(control.get(), -7), 0);
    EXPECT_EQ(record->value, -7);
    EXPECT_TRUE(kr_cast<NSString>(record->reference.get())->isEqualToString("owner"_ns));
}

// A 4 x 4 opaque red PNG, written from the format's byte layout.
void WriteRedPNG(const std::string &path) {
    auto chunk = [](std::string &out, const char *type, const std::string &data) {
        auto be32 = [&out](uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xff);
        };
        be32(uint32_t(data.size()));
        const std::string typed = std::string(type, 4) + data;
        out += typed;
        be32(uint32_t(crc32(0, reinterpret_cast<const Bytef *>(typed.data()), uInt(typed.size()))));
    };
    std::string raw;
    for (int y = 0; y < 4; ++y) {
        raw += char(0);  // no filter
        for (int x = 0; x < 4; ++x) raw += std::string("\xff\x00\x00", 3);
    }
    std::string packed(compressBound(uLong(raw.size())), '\0');
    uLongf packedSize = uLongf(packed.size());
    compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(raw.data()),
             uLong(raw.size()));
    packed.resize(packedSize);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", std::string("\0\0\0\x04\0\0\0\x04\x08\x02\0\0\0", 13));
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    std::ofstream(path, std::ios::binary) << png;
}

// The icon item of a dialog: its rectangle erased, then the bundle's icon,
// at half opacity while the item's control is disabled; nothing outside it.
TEST(Bundles, ApplicationIconItemDrawsTheBundlesIconInTheItem) {
    BundleFolder folder;
    ASSERT_FALSE(folder.path.empty());
    std::ofstream(folder.path + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIconFile</key><string>Icon.png</string></dict></plist>\n";
    WriteRedPNG(folder.path + "/Icon.png");
    NSBundle::setMainResourcesPath(Str(folder.path));
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 40, 40), NSBorderlessWindowMask, NSBackingStoreBuffered, true);
    auto item = makeRef<NSControl>(NSMakeRect(8, 8, 16, 16));
    item->setTag(3);
    window->contentView()->addSubview(item);

    std::vector<uint8_t> pixels(40 * 40 * 4, 0);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef bitmap = CGBitmapContextCreate(pixels.data(), 40, 40, 8, 160, space, kCGImageAlphaPremultipliedLast);
    NSGraphicsContext::saveGraphicsState();
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(bitmap, false));
    auto at = [&](int x, int y) { return &pixels[size_t((39 - y) * 40 + x) * 4]; };  // y up
    struct Case {
        bool enabled;
        int red;  // over the white erase: 255 either way
        int greenLow, greenHigh;
    } cases[] = {{true, 255, 0, 0}, {false, 255, 126, 129}};
    for (const Case &c : cases) {
        std::fill(pixels.begin(), pixels.end(), 0);
        item->setEnabled(c.enabled);
        DrawApplicationIconItem(window.get(), 3);
        const uint8_t *inside = at(15, 15);
        EXPECT_EQ(inside[0], c.red) << c.enabled;
        EXPECT_GE(inside[1], c.greenLow) << c.enabled;
        EXPECT_LE(inside[1], c.greenHigh) << c.enabled;
        EXPECT_EQ(inside[3], 255) << c.enabled;
        EXPECT_EQ(at(4, 4)[3], 0) << "outside the item";
        EXPECT_EQ(at(30, 30)[3], 0) << "outside the item";
    }
    std::fill(pixels.begin(), pixels.end(), 0);
    DrawApplicationIconItem(window.get(), 99);  // no such item
    DrawApplicationIconItem(nullptr, 3);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), std::ptrdiff_t(pixels.size()));
    NSGraphicsContext::restoreGraphicsState();
    CGContextRelease(bitmap);
    CGColorSpaceRelease(space);
    window->close();
    NSBundle::setMainResourcesPath(nullptr);
}

// The classic modifiers: command bit 8, shift 9, caps lock 10, option 11,
// control 12, read from the keys the kit saw last.
TEST(Bundles, KeyModifiersInTheClassicNumbering) {
    struct Case {
        const char *what;
        unsigned long flags;
        uint32_t noCapsLock;
        bool option, command;
    } cases[] = {
        {"none", 0, 0, false, false},
        {"option with shift", NSAlternateKeyMask | NSShiftKeyMask, 0x0A00, true, false},
        {"option with caps lock", NSAlternateKeyMask | NSAlphaShiftKeyMask, 0x0800, true, false},
        {"command", NSCommandKeyMask, 0x0100, false, true},
        {"everything", NSCommandKeyMask | NSShiftKeyMask | NSAlphaShiftKeyMask | NSAlternateKeyMask | NSControlKeyMask,
         0x1B00, true, true},
    };
    for (const Case &c : cases) {
        NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, c.flags, 0, 0, nullptr, "a"_ns, "a"_ns, false, 0);
        EXPECT_EQ(CurrentKeyModifiersNoCapsLock(), c.noCapsLock) << c.what;
        EXPECT_EQ(IsOptionKeyDown(), c.option) << c.what;
        EXPECT_EQ(IsCommandKeyDown(), c.command) << c.what;
    }
    NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, NSAlphaShiftKeyMask, 0, 0, nullptr, "a"_ns, "a"_ns, false, 0);
    EXPECT_EQ(CurrentKeyModifiers(), 0x0400u);
    NSEvent::keyEventWithType(NSKeyUp, NSZeroPoint, 0, 0, 0, nullptr, "a"_ns, "a"_ns, false, 0);
}

TEST(Bundles, MainEventLoopRunLoopIsTheMainThreads) {
    EXPECT_EQ(MainEventLoopRunLoop().get(), NSRunLoop::mainRunLoop().get());
}

void CountFiring(EventLoopTimerRef, void *data) { ++*static_cast<int *>(data); }

// Timers fire on the main event loop's run loop: once, repeatedly until
// removed, or when their next firing is moved closer.
TEST(Bundles, EventLoopTimersFireOnTheRunLoop) {
    int once = 0, repeating = 0, moved = 0;
    EventLoopTimerRef a = nullptr, b = nullptr, c = nullptr;
    EXPECT_EQ(EventLoopTimerInstall(nullptr, 0, 0, nullptr, nullptr, &a), -50);
    EXPECT_EQ(EventLoopTimerInstall(nullptr, 0, 0, CountFiring, &once, nullptr), -50);
    EXPECT_EQ(EventLoopTimerRemove(nullptr), -50);
    EXPECT_EQ(EventLoopTimerSetNextFire(nullptr, 1), -50);
    ASSERT_EQ(EventLoopTimerInstall(nullptr, 0.01, 0, CountFiring, &once, &a), 0);
    ASSERT_EQ(EventLoopTimerInstall(nullptr, 0.01, 0.01, CountFiring, &repeating, &b), 0);
    ASSERT_EQ(EventLoopTimerInstall(nullptr, 3600, 0, CountFiring, &moved, &c), 0);
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return once == 1 && repeating >= 3; }, 10));
    ASSERT_EQ(EventLoopTimerRemove(b), 0);
    const int stopped = repeating;
    ASSERT_EQ(EventLoopTimerSetNextFire(c, 0.01), 0);
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return moved == 1; }, 10));
    NSRunLoop::runUntil([] { return false; }, 0.05);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeating, stopped);
    EXPECT_EQ(EventLoopTimerRemove(a), 0);
    EXPECT_EQ(EventLoopTimerRemove(c), 0);
}

}  // namespace
