// Stored projects of 10 and 100 pages, 20 elements a page (photo frames and
// captions), made through the model: the XML read into a project and the
// project written back to XML, against the property-list codec's own round
// trip of the same XML (read into objects and written again).
#include "bench_book.h"

#include "../BenchTiming.h"

#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSPropertyList.h"

#include <string>

namespace bench_book {
namespace {

constexpr int kElementsPerPage = 20;

Ref<KRBook> makeProject(int pageCount) {
    Ref<KRBook> book = KRBook::init();
    book->setBookSize(NSMakeSize(612, 792));
    for (int p = 0; p < pageCount; ++p) {
        KRPage::Elements elements;
        for (int i = 0; i < kElementsPerPage; ++i) {
            const NSRect frame = NSMakeRect(CGFloat(36 + (i % 4) * 140), CGFloat(36 + (i / 4) * 140), 120, 120);
            if (i % 5 == 4) {
                auto caption = makeRef<KRTextElement>();
                caption->setSizeAndLocation(frame);
                const std::string text = "Caption " + std::to_string(i) + " of page " + std::to_string(p + 1);
                caption->setRawText(NSString::stringWithUTF8String(text.c_str()));
                elements.push_back(caption);
            } else {
                auto photo = makeRef<KRImageElement>();
                photo->setSizeAndLocation(frame);
                elements.push_back(photo);
            }
        }
        book->addPage(KRPage::initWithBook(book.get(), elements));
    }
    return book;
}

Ref<NSData> xmlOf(const id &plist) {
    return NSPropertyListSerialization::dataFromPropertyList(plist, NSPropertyListXMLFormat_v1_0);
}

Ref<NSDictionary> readXML(const Ref<NSData> &xml) {
    return kr_cast<NSDictionary>(NSPropertyListSerialization::propertyListFromData(xml, NSPropertyListImmutable));
}

// Whether the project read back holds every page with every element.
bool complete(const KRBook &book, int pageCount) {
    if (int(book.pages().size()) != pageCount) return false;
    for (const auto &page : book.pages())
        if (page->elements().size() != size_t(kElementsPerPage)) return false;
    return true;
}

Figure measure(int pageCount, bool &failed, bool &sameXML) {
    Ref<KRBook> made = makeProject(pageCount);
    const Ref<NSData> xml = xmlOf(made->encodeForArchive());
    if (!xml) {
        failed = true;
        return {};
    }
    auto ours = [&] {
        Ref<KRBook> read = KRBook::initWithDictionary(readXML(xml), false);
        if (!read || !complete(*read, pageCount) || !xmlOf(read->encodeForArchive())) failed = true;
    };
    auto baseline = [&] {
        if (!xmlOf(readXML(xml))) failed = true;
    };
    const auto [mine, theirs] = bench::Interleaved(ours, baseline, 5);
    // A new project's first reading adds what reading supplies (cover size,
    // calendar keys) and drops new elements' "Clear" blend keys; from then
    // on the XML a project writes reads back to the same XML.
    auto roundTrip = [](const Ref<NSData> &in) -> Ref<NSData> {
        Ref<KRBook> read = KRBook::initWithDictionary(readXML(in), false);
        return read ? xmlOf(read->encodeForArchive()) : nullptr;
    };
    const Ref<NSData> once = roundTrip(xml), twice = once ? roundTrip(once) : nullptr;
    sameXML = twice && twice->isEqualToData(once);
    return {mine * 1e6 / pageCount, theirs * 1e6 / pageCount};
}

}  // namespace

bool benchProjects() {
    bool anyFailed = false;
    Figure figures[2];
    const int sizes[2] = {10, 100};
    for (int i = 0; i < 2; ++i) {
        bool failed = false, sameXML = false;
        figures[i] = measure(sizes[i], failed, sameXML);
        printCase("project_" + std::to_string(sizes[i]) + "_pages_read_and_written", "us_per_page",
                  "plist_codec_xml_round_trip", figures[i], failed);
        std::printf("project_%d_pages_read_and_written written_xml_reads_back_to_itself=%s\n", sizes[i], sameXML ? "yes" : "no");
        anyFailed |= failed;
    }
    printSpread("project_pages_10_to_100", "page", figures[0], figures[1]);
    return !anyFailed;
}

}  // namespace bench_book
