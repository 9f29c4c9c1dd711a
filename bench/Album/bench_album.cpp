// Albums, each against a baseline measured in the same run (timing and lines
// as in bench/BenchTiming.h):
// - a smart-album pass over 100,000 synthetic photos with four conditions
//   (match all), against a hand loop over the same prepared match functions;
// - "AlbumData2.xml" for 20,000 photos in 200 albums, against libxml2's
//   xmlTextWriter writing the same document.
//   album <case> ours_ms=.. baseline=<name> baseline_ms=.. ratio=..
#include "Album/AlbumXML.h"
#include "Album/FilterSet.h"
#include "bench/BenchTiming.h"
#include "platform/Foundation/NSBundle.h"

#include <libxml/xmlwriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

volatile size_t gSink;

void Report(const char *name, const char *baseline, const std::function<void()> &ours, const std::function<void()> &plain) {
    // Both sides take milliseconds: many interleaved runs keep the medians steady.
    const auto [o, p] = bench::Interleaved(ours, plain, 41);
    std::printf("album %s ours_ms=%.2f baseline=%s baseline_ms=%.2f ratio=%.4g\n", name, o * 1e3, baseline, p * 1e3, o / p);
    std::fflush(stdout);
}

std::vector<FilterPhotoValues> syntheticPhotos(size_t n) {
    std::vector<FilterPhotoValues> photos(n);
    for (size_t i = 0; i < n; ++i) {
        auto &p = photos[i];
        p.key = static_cast<Key>(i + 1);
        p.date = 2000 + double(i % 3000) + 0.5;
        p.rating = int32_t(i % 6);
        p.iso = int16_t(100 * (1 + i % 16));
        p.keywordKeys = {Key(i % 7), Key(10 + i % 3)};
    }
    return photos;
}

void SmartAlbumPass() {
    const auto photos = syntheticPhotos(100000);
    std::vector<Ref<Filter>> filters = {
        Filter::rankingFilterWithOperation(5, 2, 0),
        Filter::exifISOFilterWithOperation(6, 200, 1200),
        Filter::dateFilterWithOperation(6, 2300, 4500),
        Filter::keywordFilterWithOperation(1, NSArray::arrayWithObjects(NSNumber::numberWithInt(3), NSNumber::numberWithInt(5))),
    };
    FilterSet set(filters, true);
    set.prepare(nullptr);
    std::vector<FilterMatchFunc> funcs;
    for (auto &f : filters) funcs.push_back(f->filterFuncForFilter());
    Report("smart_album_pass_100000x4", "hand_loop",
           [&] {
               size_t taken = 0;
               for (const auto &p : photos) taken += set.matches(p);
               gSink = taken;
           },
           [&] {
               size_t taken = 0;
               for (const auto &p : photos) {
                   bool all = true;
                   for (size_t i = 0; i < funcs.size() && all; ++i) all = funcs[i](*filters[i], p);
                   taken += all;
               }
               gSink = taken;
           });
}

AlbumXMLDocument syntheticDocument() {
    AlbumXMLDocument doc;
    doc.bundleVersion = "8.0"_ns;
    doc.rootPath = "/Users/me/Library"_ns;
    doc.archiveId = 7;
    for (Key a = 0; a < 200; ++a) {
        AlbumXMLAlbum album;
        album.key = 1000 + a;
        album.name = NSString::stringWithFormat("Album %u", a);
        album.albumType = "Regular"_ns;
        for (Key k = 0; k < 100; ++k) album.newStyleKeys.push_back(a * 100 + k + 1);
        doc.albums.push_back(std::move(album));
    }
    for (Key e = 0; e < 200; ++e) {
        AlbumXMLEvent event{5000 + e, NSString::stringWithFormat("Event %u", e), 1000.0 * e, e * 100 + 1, {}, nullptr};
        for (Key k = 0; k < 100; ++k) event.keys.push_back(e * 100 + k + 1);
        doc.events.push_back(std::move(event));
    }
    for (Key k = 1; k <= 20; ++k) doc.keywords.emplace_back(k, NSString::stringWithFormat("Keyword %u", k));
    return doc;
}

void xmlKey(xmlTextWriterPtr w, const char *key) { xmlTextWriterWriteElement(w, BAD_CAST "key", BAD_CAST key); }
void xmlString(xmlTextWriterPtr w, const std::string &s) { xmlTextWriterWriteElement(w, BAD_CAST "string", BAD_CAST s.c_str()); }
void xmlInteger(xmlTextWriterPtr w, long v) { xmlTextWriterWriteFormatElement(w, BAD_CAST "integer", "%ld", v); }

void xmlBool(xmlTextWriterPtr w, bool v) { xmlTextWriterWriteElement(w, BAD_CAST(v ? "true" : "false"), nullptr); }
std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

// The slide-show settings every album entry ends with.
void xmlAlbumEnd(xmlTextWriterPtr w, const AlbumXMLAlbumEnd &e) {
    xmlKey(w, "PlayMusic"), xmlString(w, e.backgroundMusicEnabled ? "YES" : "NO");
    xmlKey(w, "RepeatSlideShow"), xmlString(w, e.repeatSlideShow ? "YES" : "NO");
    xmlKey(w, "SecondsPerSlide"), xmlInteger(w, e.secondsPerSlide);
    xmlKey(w, "SlideShowUseTitles"), xmlBool(w, e.slideShowUseTitles);
    xmlKey(w, "SongPath"), xmlString(w, text(e.songPath));
    xmlKey(w, "TransitionDirection"), xmlInteger(w, e.transitionDirection);
    xmlKey(w, "TransitionName"), xmlString(w, text(e.transitionIdentifier));
    xmlKey(w, "TransitionSpeed"), xmlTextWriterWriteFormatElement(w, BAD_CAST "real", "%g", e.transitionSpeed);
    xmlKey(w, "AutoPanAndZoom"), xmlString(w, e.autoPanAndZoom ? "YES" : "NO");
    xmlKey(w, "ShuffleSlides"), xmlBool(w, e.randomSlideShow);
}

// The same document as the album export writer makes (checked with plistlib
// when the bench is run with KEEP=1, which keeps both files).
void WriteWithLibxml(const AlbumXMLDocument &doc, const std::string &path) {
    xmlTextWriterPtr w = xmlNewTextWriterFilename(path.c_str(), 0);
    xmlTextWriterStartDocument(w, nullptr, "UTF-8", nullptr);
    xmlTextWriterStartElement(w, BAD_CAST "plist");
    xmlTextWriterWriteAttribute(w, BAD_CAST "version", BAD_CAST "1.0");
    xmlTextWriterStartElement(w, BAD_CAST "dict");
    xmlKey(w, "Application Version"), xmlString(w, doc.bundleVersion->UTF8String());
    xmlKey(w, "Archive Path"), xmlString(w, doc.rootPath->UTF8String());
    xmlKey(w, "ArchiveId"), xmlString(w, std::to_string(doc.archiveId));
    xmlKey(w, "List of Albums");
    xmlTextWriterStartElement(w, BAD_CAST "array");
    for (const auto &a : doc.albums) {
        xmlTextWriterStartElement(w, BAD_CAST "dict");
        xmlKey(w, "AlbumId"), xmlInteger(w, a.key);
        xmlKey(w, "AlbumName"), xmlString(w, a.name->UTF8String());
        xmlKey(w, "KeyListString"), xmlString(w, AlbumXMLKeyListText(a.newStyleKeys));
        xmlKey(w, "Album Type"), xmlString(w, a.albumType->UTF8String());
        xmlKey(w, "PhotoCount"), xmlInteger(w, long(a.newStyleKeys.size()));
        xmlAlbumEnd(w, a.end);
        xmlTextWriterEndElement(w);
    }
    xmlTextWriterEndElement(w);
    xmlKey(w, "List of Rolls");
    xmlTextWriterStartElement(w, BAD_CAST "array");
    for (const auto &e : doc.events) {
        xmlTextWriterStartElement(w, BAD_CAST "dict");
        xmlKey(w, "RollID"), xmlInteger(w, e.key);
        xmlKey(w, "RollName"), xmlString(w, e.name->UTF8String());
        xmlKey(w, "RollDateAsTimerInterval"), xmlTextWriterWriteFormatElement(w, BAD_CAST "real", "%f", e.date);
        xmlKey(w, "KeyPhotoKey"), xmlString(w, std::to_string(e.keyPhoto));
        xmlKey(w, "KeyListString"), xmlString(w, AlbumXMLKeyListText(e.keys));
        xmlKey(w, "PhotoCount"), xmlInteger(w, long(e.keys.size()));
        xmlTextWriterEndElement(w);
    }
    xmlTextWriterEndElement(w);
    xmlKey(w, "List of Keywords");
    xmlTextWriterStartElement(w, BAD_CAST "dict");
    for (const auto &[k, t] : doc.keywords) xmlKey(w, std::to_string(k).c_str()), xmlString(w, t->UTF8String());
    xmlTextWriterEndElement(w);
    xmlKey(w, "Movie Photo Keys"), xmlString(w, AlbumXMLKeyListText(doc.movieKeys));
    xmlKey(w, "Hidden Photo Keys"), xmlString(w, AlbumXMLKeyListText(doc.hiddenKeys));
    xmlTextWriterEndDocument(w);
    xmlFreeTextWriter(w);
}

void ExportFile() {
    NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(KR_SOURCE_DIR "/resources"));
    const std::string folder = (std::filesystem::temp_directory_path() / "bench-album-export").string();
    std::filesystem::create_directories(folder);
    const AlbumXMLDocument doc = syntheticDocument();
    Report("albumdata2_20000_photos_200_albums", "libxml2_xmlTextWriter",
           [&] {
               AlbumXMLFile file(folder + "/AlbumData2.xml");
               file.open();
               AlbumXMLWriter writer(file, true);
               writer.writeDocument(doc);
               gSink = file.commit();
           },
           [&] { WriteWithLibxml(doc, folder + "/baseline.xml"); });
    if (!std::getenv("KEEP")) std::filesystem::remove_all(folder);
}

}  // namespace

int main() {
    SmartAlbumPass();
    ExportFile();
    return 0;
}
