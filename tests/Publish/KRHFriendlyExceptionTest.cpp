// The stack-trace exception: the filter over stack lines (by hand), a real
// trace made in place of a plain exception once installed (in a child
// process: the installation lasts for the process), the per-thread gate,
// and the image helpers.
#include "Publish/KRHFriendlyException.h"
#include "Publish/KRHImageAdditions.h"

#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

Ref<NSArray> linesOf(std::initializer_list<const char *> lines) {
    auto array = NSMutableArray::array();
    for (const char *line : lines) array->addObject(NSString::stringWithUTF8String(line));
    return array;
}

std::string filtered(const Ref<NSArray> &lines) {
    Ref<NSMutableString> text = NSMutableString::string();
    KRHFriendlyException::_appendSymbolsToString(lines, text);
    return text->UTF8String();
}

TEST(KRHFriendlyExceptionTest, TheTraceLeavesOutTheMachineryAndEndsWithMain) {
    EXPECT_EQ(filtered(nullptr), "    <no symbol information available>");
    EXPECT_EQ(filtered(linesOf({})), "");
    EXPECT_EQ(filtered(linesOf({
                  "0x1: -[KRHFriendlyException _generateStackTrace] (in libPublish)",
                  "0x2: +[KRHFriendlyException _symbolsForCurrentThreadStack] (in libPublish)",
                  "0x3: -[NSException raise] (in libFoundation)",
                  "0x4: +[NSException raiseWithReason] (in libFoundation)",
                  "0x5: -[Album setName] (in kestro)",
                  "0x6: main (in kestro)",
                  "0x7: __libc_start_main (in libc.so.6)",
              })),
              "    0x5: -[Album setName] (in kestro)\n    0x6: main (in kestro)\n");
    // "start" ends the trace too; a name merely containing the words does not.
    EXPECT_EQ(filtered(linesOf({"0x1: domain (in kestro)", "0x2: start (in kestro)", "0x3: after (in kestro)"})),
              "    0x1: domain (in kestro)\n    0x2: start (in kestro)\n");
    EXPECT_EQ(filtered(linesOf({"0x1: -[NSExceptionError what] (in x)"})), "    0x1: -[NSExceptionError what] (in x)\n");
}

// The system's stack service answers one line per frame naming function and module.
TEST(KRHFriendlyExceptionTest, TheStackServiceNamesFunctionsAndModules) {
    Ref<NSArray> lines = KRHFriendlyException::_symbolsForCurrentThreadStack();
    ASSERT_TRUE(lines);
    ASSERT_GT(lines->count(), 2u);
    bool sawMain = false, sawSelf = false;
    for (const id &o : *lines) {
        std::string line = kr_cast<NSString>(o)->UTF8String();
        EXPECT_NE(line.find(" (in "), std::string::npos) << line;
        sawMain = sawMain || line.find(": main (in test_Publish)") != std::string::npos;
        sawSelf = sawSelf || line.find(": +[KRHFriendlyException ") != std::string::npos ||
                  line.find(": -[KRHFriendlyException _symbolsForCurrentThreadStack]") != std::string::npos;
    }
    EXPECT_TRUE(sawMain);
    EXPECT_TRUE(sawSelf) << "members read as -[Class member]";
    std::string trace = KRHFriendlyException::stackTrace()->UTF8String();
    EXPECT_EQ(trace.find("KRHFriendlyException "), std::string::npos) << trace;
    ASSERT_GT(trace.size(), 20u);
    ASSERT_EQ(trace.back(), '\n');
    const std::string last = trace.substr(trace.rfind("\n    ", trace.size() - 2) + 1);
    EXPECT_NE(last.find(": main (in test_Publish)\n"), std::string::npos) << "main is the last line:\n" << trace;
}

// Installed, every raise makes a friendly exception whose reason carries the trace.
TEST(KRHFriendlyExceptionTest, PosingMakesEveryRaisedExceptionFriendly) {
    EXPECT_EXIT(
        {
            KRHFriendlyException::poseAs();
            KRHFriendlyException::poseAs();
            int failures = 0;
            try {
                NSException::raise(NSInvalidArgumentException, "bad value %@", "x"_ns);
            } catch (const NSExceptionError &e) {
                auto friendly = kr_cast<KRHFriendlyException>(e.exception());
                if (!friendly) std::exit(2);
                const std::string reason = friendly->reason()->UTF8String();
                const std::string head = "bad value x\nWhere it all went wrong:\n    ";
                if (reason.compare(0, head.size(), head) != 0) ++failures;
                if (reason.find(": main (in test_Publish)\n") == std::string::npos) ++failures;
                if (reason.find("[NSException ") != std::string::npos) ++failures;
                if (std::string(e.what()).find("Where it all went wrong:") == std::string::npos) ++failures;
                if (friendly->description()->UTF8String() != reason) ++failures;
                if (!friendly->_stackTrace() || friendly->_stackTrace()->length() == 0) ++failures;
                if (!e.name()->isEqualToString(NSInvalidArgumentException)) ++failures;
            }
            std::exit(failures == 0 && KRHFriendlyException::isPosing() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_FALSE(KRHFriendlyException::isPosing()) << "this process was left alone";
}

// While the thread makes a trace, an exception made meanwhile gets none; the
// user information is kept beside the trace.
TEST(KRHFriendlyExceptionTest, AnExceptionMadeDuringATraceMakesNoTraceOfItsOwn) {
    Ref<NSMutableDictionary> threadInfo = NSThread::currentThread()->threadDictionary();
    threadInfo->setObject(NSNumber::numberWithBool(true), KRHFriendlyExceptionGateKey);
    auto gated = makeRef<KRHFriendlyException>("Inner"_ns, "inner"_ns,
                                               NSDictionary::dictionaryWithObjectsAndKeys("v"_ns, "k"_ns));
    EXPECT_TRUE(threadInfo->objectForKey(KRHFriendlyExceptionGateKey)) << "the outer trace's marker stays";
    threadInfo->removeObjectForKey(KRHFriendlyExceptionGateKey);
    ASSERT_TRUE(gated->_stackTrace());
    EXPECT_EQ(gated->_stackTrace()->length(), 0u);
    EXPECT_EQ(std::string(gated->reason()->UTF8String()), "inner\nWhere it all went wrong:\n");
    EXPECT_TRUE(gated->userInfo()->objectForKey("k"_ns));

    auto plain = makeRef<KRHFriendlyException>("Outer"_ns, "outer"_ns, nullptr);
    EXPECT_GT(plain->_stackTrace()->length(), 0u);
    EXPECT_FALSE(threadInfo->objectForKey(KRHFriendlyExceptionGateKey)) << "the marker goes with the trace";
    const NSUInteger before = plain->_stackTrace()->length();
    plain->_generateStackTrace();
    EXPECT_EQ(plain->_stackTrace()->length(), before) << "a trace is made once";
}

Ref<NSImage> imageWithPixels(NSSize points, long width, long height) {
    Ref<NSImage> image = NSImage::imageWithSize(points);
    Ref<NSBitmapImageRep> rep =
        NSBitmapImageRep::imageRepWithBitmapDataPlanes(width, height, 8, 4, true, "NSDeviceRGBColorSpace"_ns);
    uint8_t *pixels = rep->bitmapData();
    uint32_t seed = 12345;
    for (long i = 0; i < width * height; ++i) {
        for (int c = 0; c < 3; ++c) {
            seed = seed * 1103515245u + 12345u;
            pixels[i * 4 + c] = uint8_t(seed >> 24);
        }
        pixels[i * 4 + 3] = 255;
    }
    image->addRepresentation(rep);
    return image;
}

TEST(KRHImageAdditionsTest, FixDPIGivesTheImageItsPixelSizeOnce) {
    Ref<NSImage> image = imageWithPixels(NSMakeSize(100, 50), 200, 100);
    EXPECT_TRUE(fixDPI(*image));
    EXPECT_EQ(image->size().width, 200);
    EXPECT_EQ(image->size().height, 100);
    EXPECT_FALSE(fixDPI(*image)) << "already its pixel size";
    Ref<NSImage> empty = makeRef<NSImage>();
    EXPECT_FALSE(fixDPI(*empty));
    Ref<NSImage> noPixels = NSImage::imageWithSize(NSMakeSize(10, 10));
    EXPECT_FALSE(fixDPI(*noPixels)) << "no representation";
}

TEST(KRHImageAdditionsTest, TheJPEGDataFollowsTheCompressionFactor) {
    Ref<NSImage> image = imageWithPixels(NSMakeSize(64, 64), 64, 64);
    Ref<NSData> low = JPEGRepresentationWithCompressionFactor(*image, 0.1f);
    Ref<NSData> high = JPEGRepresentationWithCompressionFactor(*image, 0.95f);
    ASSERT_TRUE(low);
    ASSERT_TRUE(high);
    for (const Ref<NSData> &data : {low, high}) {
        const auto *bytes = static_cast<const uint8_t *>(data->bytes());
        ASSERT_GT(data->length(), 4u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8) << "a JPEG stream starts";
        EXPECT_EQ(bytes[data->length() - 2], 0xFF);
        EXPECT_EQ(bytes[data->length() - 1], 0xD9) << "and ends";
    }
    EXPECT_LT(low->length() * 2, high->length()) << "noise costs more at high quality";
    Ref<NSBitmapImageRep> decoded = NSBitmapImageRep::imageRepWithData(high);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelsWide(), 64);
    EXPECT_FALSE(JPEGRepresentationWithCompressionFactor(*makeRef<NSImage>(), 0.5f));
}

}  // namespace
