#include "app/ProgramMail.h"

#include "model/KRFileInfo.h"
#include "model/KRPhotoInfo.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "platform/ImageIO/ImageIO.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

ProgramMailCopier::~ProgramMailCopier()
{
    if (mFolder.empty())
        return;
    const int dir = ::open(mFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        for (const std::string &copy : mCopies)
            ::unlinkat(dir, std::filesystem::path(copy).filename().c_str(), 0);
        ::close(dir);
    }
    ::rmdir(mFolder.c_str());
}

void ProgramMailCopier::addPhotos(const std::vector<KRPhotoInfo *> &photos, uint32_t, int32_t size)
{
    mPhotos.insert(mPhotos.end(), photos.begin(), photos.end());
    mSize = size;
}

bool ProgramMailCopier::preparePhotosForEmail(const Ref<NSString> &, NSWindow *, bool includeGPS)
{
    if (mFolder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestro-mail-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return false;
        mFolder = pattern;
    }
    for (size_t i = 0; i < mPhotos.size(); ++i)
        copyPhoto(mPhotos[i], i, includeGPS);
    return !mCopies.empty();
}

// One JPEG copy of the photo's current file, its long side at most the
// chosen size (0: as it is); the location stays out unless asked for.
bool ProgramMailCopier::copyPhoto(KRPhotoInfo *photo, size_t index, bool includeGPS)
{
    Ref<NSString> path = photo ? photo->imagePath(kKRPathResolve) : nullptr;
    CGImageSourceRef source = path ? CGImageSourceCreateWithURL(path, nullptr) : nullptr;
    if (!source)
        return false;
    auto options = NSMutableDictionary::dictionary();
    options->setObject(NSNumber::numberWithBool(true), Ref<NSString>(kCGImageSourceCreateThumbnailFromImageAlways));
    if (mSize > 0)
        options->setObject(NSNumber::numberWithInt(mSize), Ref<NSString>(kCGImageSourceThumbnailMaxPixelSize));
    CGImageRef image = mSize > 0 ? CGImageSourceCreateThumbnailAtIndex(source, 0, options)
                                 : CGImageSourceCreateImageAtIndex(source, 0, nullptr);
    auto properties = NSMutableDictionary::dictionary();
    if (Ref<NSDictionary> found = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr))
        properties->addEntriesFromDictionary(found);
    if (!includeGPS)
        properties->removeObjectForKey(Ref<NSString>(kCGImagePropertyGPSDictionary));
    CGImageSourceRelease(source);
    if (!image)
        return false;
    const std::string copy = mFolder + "/" + std::to_string(index + 1) + ".jpg";
    CGImageDestinationRef destination =
        CGImageDestinationCreateWithURL(NSString::stringWithUTF8String(copy), "public.jpeg"_ns, 1, nullptr);
    bool written = false;
    if (destination) {
        CGImageDestinationAddImage(destination, image, properties);
        written = CGImageDestinationFinalize(destination);
        CGImageDestinationRelease(destination);
    }
    CGImageRelease(image);
    if (written)
        mCopies.push_back(copy);
    return written;
}

Ref<NSString> ProgramMailCopier::pathForIndex(int32_t index) const
{
    if (index < 0 || size_t(index) >= mCopies.size())
        return nullptr;
    return NSString::stringWithUTF8String(mCopies[size_t(index)]);
}

// The photos chosen in the library window; none without one.
std::vector<KRPhotoInfo *> ProgramMailHost::selectedPhotos(ArchiveDocument *document)
{
    ArchiveController *controller = document ? document->controller() : nullptr;
    return controller ? controller->selectedPhotos() : std::vector<KRPhotoInfo *>();
}

// The photos of a shared library are never open in this tool: their files are all local.
void ProgramMailHost::assureDPAPHiResImages(const std::vector<KRPhotoInfo *> &) {}

std::unique_ptr<MailPhotoCopier> ProgramMailHost::newCopier() { return std::make_unique<ProgramMailCopier>(); }
