#include "Import/ImportPhotoCD.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/ImageIO/ImageIO.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ImportPhotoCD {

namespace {

uint8_t clamp(double v) { return uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

// Kodak's 8-bit YCC to RGB.
void toRGB(uint8_t y, uint8_t c1, uint8_t c2, uint8_t *out) {
    const double l = 1.3584 * y, b = 2.2179 * (double(c1) - 156), r = 1.8215 * (double(c2) - 137);
    out[0] = clamp(l + r);
    out[1] = clamp(l - 0.194 * b - 0.509 * r);
    out[2] = clamp(l + b);
}

// The picture turned by quarter turns counter-clockwise.
Picture turned(const Picture &in, int quarters) {
    if (quarters % 4 == 0) return in;
    Picture out;
    const bool swap = quarters % 2 == 1;
    out.width = swap ? in.height : in.width;
    out.height = swap ? in.width : in.height;
    out.rgb.resize(in.rgb.size());
    for (uint32_t y = 0; y < in.height; ++y)
        for (uint32_t x = 0; x < in.width; ++x) {
            uint32_t nx = x, ny = y;
            if (quarters % 4 == 1) nx = y, ny = in.width - 1 - x;
            else if (quarters % 4 == 2) nx = in.width - 1 - x, ny = in.height - 1 - y;
            else nx = in.height - 1 - y, ny = x;
            std::memcpy(&out.rgb[(size_t(ny) * out.width + nx) * 3], &in.rgb[(size_t(y) * in.width + x) * 3], 3);
        }
    return out;
}

bool equalsIgnoringCase(const std::string &a, const char *b) {
    return a.size() == strlen(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) { return std::toupper(uint8_t(x)) == y; });
}

// The entry of a folder whose name matches in any letter case.
std::string entryNamed(int folder, const char *upper) {
    std::vector<std::string> names;
    if (!kr::fs::listDirectoryAt(folder, names)) return {};
    for (const std::string &n : names)
        if (equalsIgnoringCase(n, upper)) return n;
    return {};
}

bool isPackName(const std::string &name) {
    if (name.size() != 11) return false;
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return upper.compare(0, 3, "IMG") == 0 && upper.compare(7, 4, ".PCD") == 0 &&
           std::all_of(upper.begin() + 3, upper.begin() + 7, [](unsigned char c) { return std::isdigit(c); });
}

bool readFully(int fd, size_t offset, uint8_t *into, size_t length) {
    while (length > 0) {
        const ssize_t n = ::pread(fd, into, length, off_t(offset));
        if (n <= 0) return false;
        into += n;
        offset += size_t(n);
        length -= size_t(n);
    }
    return true;
}

}  // namespace

bool readBaseImage(const uint8_t *pack, size_t length, Picture &out) {
    if (!pack || length < kBaseOffset + kBaseBytes || std::memcmp(pack + kSignatureOffset, "PCD_IPI", 7) != 0)
        return false;
    Picture base;
    base.width = kBaseWidth;
    base.height = kBaseHeight;
    base.rgb.resize(size_t(kBaseWidth) * kBaseHeight * 3);
    const size_t w = kBaseWidth;
    for (uint32_t pair = 0; pair < kBaseHeight / 2; ++pair) {
        const uint8_t *rows = pack + kBaseOffset + size_t(pair) * w * 3;
        const uint8_t *c1 = rows + 2 * w, *c2 = c1 + w / 2;
        for (uint32_t line = 0; line < 2; ++line)
            for (size_t x = 0; x < w; ++x)
                toRGB(rows[line * w + x], c1[x / 2], c2[x / 2], &base.rgb[((size_t(pair) * 2 + line) * w + x) * 3]);
    }
    out = turned(base, pack[kRotationOffset] & 3);
    return true;
}

bool readBaseImageAtPath(const std::string &path, Picture &out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    std::vector<uint8_t> pack;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) >= kBaseOffset + kBaseBytes;
    if (ok) {
        // Only the sectors the base picture needs are read.
        pack.assign(kBaseOffset + kBaseBytes, 0);
        ok = readFully(fd, 0, pack.data(), kRotationOffset + 1) &&
             readFully(fd, kBaseOffset, pack.data() + kBaseOffset, kBaseBytes);
    }
    ::close(fd);
    return ok && readBaseImage(pack.data(), pack.size(), out);
}

std::vector<std::string> discImagePaths(const std::string &mountPoint) {
    std::vector<std::string> out;
    kr::fs::FileDescriptor root = kr::fs::openFolder(mountPoint);
    const std::string disc = root ? entryNamed(root.get(), "PHOTO_CD") : std::string();
    kr::fs::FileDescriptor discFolder =
        disc.empty() ? kr::fs::FileDescriptor() : kr::fs::openFolderAt(root.get(), disc);
    const std::string images = discFolder ? entryNamed(discFolder.get(), "IMAGES") : std::string();
    kr::fs::FileDescriptor imagesFolder =
        images.empty() ? kr::fs::FileDescriptor() : kr::fs::openFolderAt(discFolder.get(), images);
    std::vector<std::string> names;
    if (!imagesFolder || !kr::fs::listDirectoryAt(imagesFolder.get(), names)) return out;
    for (const std::string &name : names)
        if (isPackName(name)) out.push_back(mountPoint + "/" + disc + "/" + images + "/" + name);
    return out;
}

int32_t exportToPath(const Ref<NSString> &pack, const Ref<NSString> &path) {
    Picture picture;
    if (!pack || !path || !readBaseImageAtPath(pack->UTF8String(), picture)) return -1;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGDataProviderRef provider = KRDataProviderCreateWithBytes(std::move(picture.rgb));
    CGImageRef image = CGImageCreate(picture.width, picture.height, 8, 24, size_t(picture.width) * 3, space,
                                     kCGImageAlphaNone, provider, nullptr, false, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
    bool written = false;
    if (image) {
        if (CGImageDestinationRef destination = CGImageDestinationCreateWithURL(path, "public.jpeg"_ns, 1, nullptr)) {
            CGImageDestinationAddImage(destination, image, nullptr);
            written = CGImageDestinationFinalize(destination);
            CGImageDestinationRelease(destination);
        }
        CGImageRelease(image);
    }
    return written ? 0 : -2;
}

}  // namespace ImportPhotoCD
