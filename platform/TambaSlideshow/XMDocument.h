// The themed slideshow framework: a show's document (its attributes, the
// authoring options among them, audio, looping and style), the authoring
// controller that fits slide times to the music, and the song manager that
// keeps the beats of analysed songs. The controller and the song manager
// are process-wide and may be replaced (tests put their own in).
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <map>
#include <mutex>
#include <string>

// The document attribute holding the authoring options, and option keys.
inline constexpr NSStringConstant kXMDocumentAuthoringOptions{"kXMDocumentAuthoringOptions"};
inline constexpr NSStringConstant kXMAuthoringTitleStrings{"kXMAuthoringTitleStrings"};
inline constexpr NSStringConstant kXMAuthoringTransitionList{"kXMAuthoringTransitionList"};
inline constexpr NSStringConstant kXMAuthoringTransitionDuration{"kXMAuthoringTransitionDuration"};
inline constexpr NSStringConstant kXMAuthoringCroppingMode{"kXMAuthoringCroppingMode"};
inline constexpr NSStringConstant kXMAuthoringLayerTimeScale{"kXMAuthoringLayerTimeScale"};
inline constexpr NSStringConstant kXMAuthoringAudioScalingMode{"kXMAuthoringAudioScalingMode"};
inline constexpr NSStringConstant kXMAuthoringUseTitleEffect{"kXMAuthoringUseTitleEffect"};
inline constexpr NSStringConstant kXMAuthoringImageOrderingMode{"kXMAuthoringImageOrderingMode"};
inline constexpr NSStringConstant kXMAuthoringMinimumEffectDuration{"kXMAuthoringMinimumEffectDuration"};
inline constexpr NSStringConstant kXMAuthoringUseDefaultAudio{"kXMAuthoringUseDefaultAudio"};
inline constexpr NSStringConstant kXMAuthoringSeed{"kXMAuthoringSeed"};

class XMDocument : public NSObject {
    KR_DECLARE_CLASS(XMDocument, NSObject)
public:
    XMDocument() = default;
    id documentAttributeForKey(const Ref<NSString> &key) const;
    // nil removes the attribute.
    void setDocumentAttribute(const id &value, const Ref<NSString> &key);
    // 2 repeats the show, 4 plays it once.
    int loopingMode() const { return mLoopingMode; }
    void setLoopingMode(int mode) { mLoopingMode = mode; }
    Ref<NSArray> audioPaths() const;
    void setAudioPaths(const Ref<NSArray> &paths);
    void removeAllAudioPaths() { setAudioPaths(nullptr); }
    // Lays the show out in a style with the options' seed (kXMAuthoringSeed,
    // when above 0) or a new one; answers the seed used.
    virtual long applyStyle(const Ref<NSString> &styleID);
    Ref<NSString> styleID() const { return mStyleID; }

private:
    Ref<NSMutableDictionary> mAttributes = NSMutableDictionary::dictionary();
    Ref<NSArray> mAudioPaths = NSArray::array();
    Ref<NSString> mStyleID;
    int mLoopingMode = 2;
};

class XMAuthoringController {
public:
    virtual ~XMAuthoringController() = default;
    static XMAuthoringController &sharedController();
    // Replaces the shared controller (null: the framework's own again).
    static void setSharedController(XMAuthoringController *controller);

    // What this release answers: the newer one moves slides and asks for
    // the audio length a fit needs.
    virtual bool respondsToMoveSlides() const { return true; }
    virtual bool respondsToCanDocumentFitToAudio() const { return true; }
    // Whether the slide times can follow the document's audio; a document
    // without audio cannot.
    virtual bool canDocumentFitToAudio(XMDocument *document, const Ref<NSDictionary> &options,
                                       double *requiredAudioDuration);
    virtual bool canScaleToAudioInDocument(XMDocument *document, const Ref<NSDictionary> &options);
    virtual void scaleDurationsInDocument(XMDocument *document, const Ref<NSDictionary> &options) {}
};

// The analysis's progress callback: false stops it.
using XMSongProgressCallback = bool (*)(double progress, const id &context);

class XMSongManager {
public:
    virtual ~XMSongManager() = default;
    static XMSongManager &sharedManager();
    static void setSharedManager(XMSongManager *manager);
    // The beat times (seconds) found for a song, nil before it was analysed.
    virtual Ref<NSArray> cachedBeatsForSongAtPath(const Ref<NSString> &path);
    // Analyses each song not analysed yet, asking the callback before each;
    // answers the songs' beats by path.
    virtual Ref<NSDictionary> descriptionForSongsAtPaths(const Ref<NSArray> &paths, XMSongProgressCallback progress,
                                                         const id &context);

protected:
    void setCachedBeats(const Ref<NSString> &path, const Ref<NSArray> &beats);
    // The beats of one song; this release finds none.
    virtual Ref<NSArray> analyseSong(const Ref<NSString> &path) { return NSArray::array(); }

private:
    std::mutex mLock;
    std::map<std::string, Ref<NSArray>> mBeats;
};
