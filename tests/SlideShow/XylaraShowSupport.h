// A themed show over given photo keys (no library), and the checks the
// themed show's tests share.
#pragma once

#include "SlideShow/KRXylaraSlideshow.h"

#include "SlideShowGLSupport.h"

#include "Album/Album.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace xylaratest {

// The characters of a string, a styled string or an effect's text.
inline std::string Text(const id &s) {
    Ref<NSString> string = kr_cast<NSString>(s);
    if (auto styled = kr_cast<NSAttributedString>(s)) string = styled->string();
    if (auto text = kr_cast<XMText>(s)) string = text->string();
    return string ? string->UTF8String() : "(nil)";
}

inline Ref<NSString> S(const char *text) { return NSString::stringWithUTF8String(text); }

// A show whose album's photos are given as keys with their full sizes.
class PhotoShow : public KRXylaraSlideshow {
public:
    std::map<int, NSSize> photos;
    std::vector<int> order;

protected:
    Ref<NSArray> _visiblePhotoAssetPaths() override {
        Ref<NSMutableArray> paths = NSMutableArray::array();
        for (int key : order) paths->addObject(_assetPathForIndex(key));
        return paths;
    }
    NSSize _fullSizeForAssetPath(const Ref<NSString> &path) override { return photos[_indexForAssetPath(path)]; }
    // "title K" and "comments K" for photo K.
    Ref<NSArray> _captionTextsForAssetPath(const Ref<NSString> &path, int type) override {
        const int key = _indexForAssetPath(path);
        Ref<NSString> title = NSString::stringWithFormat("title %d", key);
        Ref<NSString> comments = NSString::stringWithFormat("comments %d", key);
        if (type == 2) return NSArray::arrayWithObjects(title, comments);
        return NSArray::arrayWithObject(type == 1 ? comments : title);
    }
};

class XylaraDocumentTest : public slidetest::PrivateHomeTest {
protected:
    void SetUp() override {
        PrivateHomeTest::SetUp();
        album = makeRef<Album>();
        album->setName(S("Summer"));
    }
    Ref<PhotoShow> showWith(std::vector<int> keys) {
        auto show = makeRef<PhotoShow>();
        show->order = keys;
        for (int k : keys) show->photos[k] = NSMakeSize(3000, 2000);
        return show;
    }
    // The stored dictionary of a show of photos 5, 4, 6 with a pushed
    // transition of 0.5 s and its second slide keeping its duration.
    Ref<NSMutableDictionary> storedSampleShow() {
        auto show = showWith({5, 4, 6});
        show->initWithNewAlbum(album.get());
        show->setTransitionID(S("Push/ToLeft"));
        show->setTransitionDuration(0.5);
        show->_applyDefaults();
        show->xmDocument()->allSlides()[1]->setUserInfoAttribute(NSNumber::numberWithBool(true), S("keepDuration"));
        auto stored = NSMutableDictionary::dictionary();
        show->encodeWithDictionary(stored);
        return stored;
    }
    static id option(KRXylaraSlideshow *show, NSStringConstant key) {
        auto options = kr_cast<NSDictionary>(show->xmDocument()->documentAttributeForKey(kXMDocumentAuthoringOptions));
        return options ? options->objectForKey(NSString::stringWithUTF8String(key.UTF8String())) : nullptr;
    }
    static std::vector<std::string> slidePaths(KRXylaraSlideshow *show) {
        std::vector<std::string> paths;
        for (const Ref<XMSlide> &slide : show->xmDocument()->allSlides()) paths.push_back(Text(slide->path()));
        return paths;
    }
    static bool flag_(XMSlide *slide, const char *key) {
        auto n = kr_cast<NSNumber>(slide->userInfoAttributeForKey(S(key)));
        return n && n->boolValue();
    }
    Ref<Album> album;
};


}  // namespace xylaratest
