// KRHAnnounceEmail: the mail that announces a published album: its name,
// its address and, for a protected album, the user name and password
// visitors give. With "MailApp" set to "Mail" the gallery utilities'
// announcement template is filled (the album's texts, the pictures as
// attachments) and kept as a temporary page; this system renders no page
// into a mail, so once the user's mail handler (xdg-mime's for mailto) is
// found, the plain-text mail goes to it through the publishing host.
#pragma once

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSXMLNode.h"

#include <functional>
#include <string>

class KRPhotoInfo;
class NSColor;
class PublishedAlbum;
class ThumbnailManager;

class KRHAnnounceEmail : public NSObject {
    KR_DECLARE_CLASS(KRHAnnounceEmail, NSObject)
public:
    KRHAnnounceEmail() = default;
    // initWithAlbum: the album is not retained.
    explicit KRHAnnounceEmail(PublishedAlbum *album) : mAlbum(album) {}
    ~KRHAnnounceEmail() override { _removeTemporaryFiles(); }

    static void announceEmailForAlbum(PublishedAlbum &album);
    // Keeps the address and pictures, writes the page to a new temporary
    // file ("KestroTemp.XXXXXX.html") and sends; an alert sheet when no file can be made.
    void announceSite(const Ref<NSString> &address, const Ref<NSString> &html, const Ref<NSDictionary> &images);
    // The mail handler is looked up: a failed lookup or none found shows
    // its alert sheet; a handler gets the plain-text mail (none takes pages).
    void _sendEmail();
    // The filled template (nil: the album has no photos, or the text is no
    // page); the pictures it carries are put into `images` by content id.
    static Ref<NSXMLDocument> _populateHTMLTemplate(const Ref<NSString> &text, PublishedAlbum &album,
                                                    const Ref<NSMutableDictionary> &images);
    // An "img" whose source is read becomes an attachment object; one
    // that cannot be read goes; one without source stays.
    static void _fixupImageElement(const Ref<NSXMLElement> &element, const Ref<NSMutableDictionary> &images);

    // The key photo's framed tile, drawn on bitmaps of its own.
    // The frame picture stretched over an image of the size (its margin
    // outside it); null when no bitmap can be made. The caller releases it.
    static CGImageRef createEventFrameImage(NSSize size);
    // The shared frame of 160 by 160 points, made on first use and kept.
    static CGImageRef sharedEventFrameImage();
    // PNG bytes of the tile the size of clipRect: a grey ramp (17 at the
    // bottom row to 32 at the top, unless the thumb fills a square), the
    // photo's thumbnail in thumbFrame turned by rotation degrees, rounded
    // corners and the shared frame unless for an overview. nil when the
    // PNG cannot be written. The context is not used.
    static Ref<NSData> _drawThumbnail(KRPhotoInfo *photo, NSRect thumbFrame, CGFloat rotation,
                                      ThumbnailManager *tnManager, CGContextRef context, bool fillSquareThumb,
                                      NSRect clipRect, bool lowres, bool forOverview);
    // The rectangle filled from the start colour at its bottom to the end colour at its top.
    static void drawGradient(NSRect rect, NSColor *startColor, NSColor *endColor, CGContextRef context);

    // Subject and body from the album, handed to the composer.
    void createPlainTextEmail();
    // The texts createPlainTextEmail hands on (nil body: nothing to send).
    Ref<NSString> subject() const;
    Ref<NSString> body() const;
    // The temporary page goes when it lies in the temporary folder.
    void _removeTemporaryFiles();
    void setTempHTMLFileName(const Ref<NSString> &path) { mTempHTMLFileName = path; }

    // For tests: the program run in place of "xdg-mime", and the pictures'
    // reader (unset: only http and https sources are fetched).
    static void setMimeQueryCommand(const std::string &program);
    using SourceReader = std::function<Ref<NSData>(const Ref<NSURL> &url)>;
    static void setSourceReader(SourceReader reader);
    // The mail handler's desktop file: 0 found (path set), 1 the lookup
    // failed, 2 none is set or its file is not there.
    static int findMailHandler(std::string *path);
    Ref<NSString> defaultVisitURLString() const { return mDefaultVisitURLString; }
    Ref<NSDictionary> imageDictionary() const { return mImageDictionary; }
    Ref<NSString> tempHTMLFileName() const { return mTempHTMLFileName; }

private:
    void showFailure(const char *message);
    Ref<NSString> mTempHTMLFileName;
    Ref<NSString> mDefaultVisitURLString;
    Ref<NSDictionary> mImageDictionary;
    PublishedAlbum *mAlbum = nullptr;
};
