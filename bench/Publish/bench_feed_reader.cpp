// The feed reader on media-RSS feeds of 1,000 and 10,000 items (or the sizes
// given as arguments), against a plain libxml2 walk of the same document
// that takes the same fields of each item (title, guid, date, link,
// description, categories, the enclosure's address and type, the media
// content and thumbnail addresses) and the channel's, in the same run.
// Prints, per size, the median seconds per item of each side and their
// ratio (goal: at most 1.5), then how far the per-item time of the largest
// feed is from the smallest one's (goal: within 10 %).
#include "Publish/KRHArchivedPhotoDB.h"
#include "bench/BenchTiming.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string makeFeed(int items) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\"><channel>"
                      "<title>Bench</title><link>http://feeds.example.test/</link><guid>bench-feed</guid>"
                      "<pubDate>Tue, 10 Jun 2008 04:00:00 GMT</pubDate>";
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        xml += "<item><title>Photo " + n + " &amp;amp; more</title><guid>g-" + n +
               "</guid><pubDate>Tue, 10 Jun 2008 04:00:00 GMT</pubDate><link>http://site.test/" + n +
               "</link><description>&lt;b&gt;Words&lt;/b&gt; for " + n +
               "</description><category>sea</category><category>sky</category>"
               "<enclosure url=\"http://img.example.test/p" + n + ".jpg?imgmax=800\" type=\"image/jpeg\"/>"
               "<media:content url=\"http://img.example.test/c" + n + ".jpg\" type=\"image/jpeg\"/>"
               "<media:thumbnail url=\"http://img.example.test/t" + n + ".jpg\"/></item>";
    }
    return xml + "</channel></rss>\n";
}

std::string text(xmlNode *n) {
    xmlChar *content = xmlNodeGetContent(n);
    std::string out = content ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return out;
}
std::string attribute(xmlNode *n, const char *name) {
    xmlChar *v = xmlGetProp(n, reinterpret_cast<const xmlChar *>(name));
    std::string out = v ? reinterpret_cast<const char *>(v) : "";
    xmlFree(v);
    return out;
}
bool named(xmlNode *n, const char *name) {
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(n->name), name) == 0;
}

// The fields of each item, as strings.
size_t plainWalk(const std::string &xml) {
    xmlDoc *doc = xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    size_t kept = 0;
    xmlNode *channel = nullptr;
    for (xmlNode *c = xmlDocGetRootElement(doc)->children; c; c = c->next)
        if (named(c, "channel")) channel = c;
    std::vector<std::string> fields;
    for (xmlNode *c = channel->children; c; c = c->next) {
        if (named(c, "title") || named(c, "link") || named(c, "guid") || named(c, "pubDate")) fields.push_back(text(c));
        if (!named(c, "item")) continue;
        fields.clear();
        for (xmlNode *f = c->children; f; f = f->next) {
            if (f->type != XML_ELEMENT_NODE) continue;
            if (named(f, "enclosure")) {
                fields.push_back(attribute(f, "url"));
                fields.push_back(attribute(f, "type"));
            } else if (named(f, "content") || named(f, "thumbnail")) {
                fields.push_back(attribute(f, "url"));
            } else {
                fields.push_back(text(f));
            }
        }
        kept += fields.size();
    }
    xmlFreeDoc(doc);
    return kept;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000};
    std::vector<double> perItem;
    bool ok = true;
    for (int n : sizes) {
        const std::string xml = makeFeed(n);
        auto data = NSData::dataWithBytes(xml.data(), xml.size());
        auto db = makeRef<KRHArchivedPhotoDB>();
        size_t photos = 0, kept = 0;
        auto [ours, baseline] = bench::Interleaved(
            [&] {
                db->readRSSFeedData(data, "http://feeds.example.test/photos/feed.xml"_ns);
                photos = db->photoCount();
            },
            [&] { kept = plainWalk(xml); }, 5);
        if (photos != size_t(n) || kept == 0) {
            std::printf("items=%d photos=%zu: the reader did not read every item\n", n, photos);
            return 1;
        }
        const double ratio = ours / baseline;
        perItem.push_back(ours / n);
        std::printf("feed items=%d ours_us_per_item=%.3f baseline=libxml2-walk baseline_us_per_item=%.3f ratio=%.2f\n", n,
                    ours / n * 1e6, baseline / n * 1e6, ratio);
        ok = ok && ratio <= 1.5;
    }
    if (perItem.size() > 1) {
        const double spread = perItem.back() / perItem.front() - 1;
        std::printf("per-item spread largest/smallest=%+.1f%% (goal within 10%%)\n", spread * 100);
        ok = ok && std::fabs(spread) <= 0.10;
    }
    std::printf("%s\n", ok ? "goals met" : "goals missed");
    return 0;
}
