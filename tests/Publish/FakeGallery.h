// The fake gallery (tests/Publish/data/fake_gallery.py) in one mode, on a
// free loopback port, for one test; it asks for the account u / secret.
#pragma once

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Network/HTTPMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A 1 x 1 grey PNG, written by hand with zlib.
const std::string kPNG(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00\x00"
    "\x00\x00\x3a\x7e\x9b\x55\x00\x00\x00\x0a\x49\x44\x41\x54\x78\x9c\x63\x68\x00\x00\x00\x82\x00\x81\x77\xcd\x72"
    "\xb6\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    67);

// A photo added on the gallery itself, as a phone would: its folder "From
// Phone" with a preview and an image in the album folder, and its entry
// appended to the folder's album.xml by python's plistlib.
inline void addPhotoOnTheGallery(const std::string &albumFolder) {
    kr::fs::createDirectory(albumFolder + "From Phone", false);
    ASSERT_TRUE(kr::fs::writeFile(albumFolder + "From Phone/preview.jpg", kPNG.data(), kPNG.size()));
    ASSERT_TRUE(kr::fs::writeFile(albumFolder + "From Phone/image.jpg", kPNG.data(), kPNG.size()));
    const std::string script = "import plistlib,sys; p=sys.argv[1]; a=plistlib.load(open(p,'rb')); "
                               "a['photos'].append({'KRHPublicationUIDKey':'phone-1','KRHPublishPhotoUploadPath':"
                               "'From Phone','KRHPublishPhotoTitleKey':'Sent','KRHPublishPhotoExistingSizesKey':36}); "
                               "plistlib.dump(a,open(p,'wb'))";
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\" '" + albumFolder + "album.xml'").c_str()), 0);
}

class FakeGallery {
public:
    explicit FakeGallery(const std::string &mode) {
        setenv("no_proxy", "127.0.0.1", 1);  // the gallery is never reached through a proxy
        const char *tmp = std::getenv("TMPDIR");
        EXPECT_TRUE(kr::fs::makeTemporaryDirectory(tmp ? tmp : "/tmp", "gallery", mRoot));
        mLog = mRoot + "/requests.log";
        kr::fs::createDirectory(mRoot + "/dav", false);
        int out[2];
        if (pipe(out) != 0) return;
        mPid = fork();
        if (mPid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("python3", "python3", KR_SOURCE_DIR "/tests/Publish/data/fake_gallery.py", (mRoot + "/dav").c_str(),
                   mLog.c_str(), mode.c_str(), "u", "secret", (char *)nullptr);
            _exit(127);
        }
        close(out[1]);
        std::string line;
        const auto start = Clock::now();
        while (line.find('\n') == std::string::npos && secondsSince(start) < 10) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buffer[64];
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, size_t(n));
        }
        close(out[0]);
        mPort = std::atoi(line.c_str());
    }
    ~FakeGallery() {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        kr::fs::removeItem(mRoot);
    }
    int port() const { return mPort; }
    // The folder the gallery serves.
    std::string root() const { return mRoot + "/dav"; }
    std::string address(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }
    std::string log() const {
        std::string text;
        kr::fs::readFile(mLog, text);
        return text;
    }
    CFHTTPMessageRef request(const char *method, const std::string &path, const std::string &body = "") const {
        auto url = NSURL::URLWithString("http://127.0.0.1:" + std::to_string(mPort) + path);
        auto message = CFHTTPMessageCreateRequest(nullptr, NSString::stringWithUTF8String(method), url, "HTTP/1.1"_ns);
        CFHTTPMessageSetHeaderFieldValue(message, "Authorization"_ns, "Basic dTpzZWNyZXQ="_ns);  // u:secret
        if (!body.empty()) CFHTTPMessageSetBody(message, NSData::dataWithBytes(body.data(), body.size()));
        return message;
    }

private:
    std::string mRoot, mLog;
    pid_t mPid = -1;
    int mPort = 0;
};

// A feed written by python into the gallery's folder, its four images
// beside it and an item without one; the number of image items python
// counts ("4\n"), empty when it could not be written.
inline std::string writeImageFeed(const FakeGallery &gallery, const std::string &scratch) {
    const std::string script =
        "import sys\n"
        "root, base = sys.argv[1], sys.argv[2]\n"
        "png = open(sys.argv[3], 'rb').read()\n"
        "items = ''\n"
        "for i in range(4):\n"
        "    open('%s/p%d.png' % (root, i), 'wb').write(png)\n"
        "    items += '<item><title>P%d</title><guid>g%d</guid><enclosure url=\\\"%s/p%d.png\\\" "
        "type=\\\"image/png\\\" length=\\\"1\\\"/></item>' % (i, i, base, i)\n"
        "items += '<item><title>Words</title><guid>w</guid><description>none</description></item>'\n"
        "open(root + '/feed.xml', 'w').write('<?xml version=\\\"1.0\\\"?><rss version=\\\"2.0\\\"><channel>"
        "<title>Quay</title>' + items + '</channel></rss>')\n"
        "print(items.count('<enclosure'))\n";
    const std::string png = scratch + "/one.png";
    if (!kr::fs::writeFile(png, kPNG.data(), kPNG.size())) return "";
    std::string out;
    const std::string command = "python3 -c \"" + script + "\" '" + gallery.root() + "' '" + gallery.address("") +
                                "' '" + png + "'";
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

}  // namespace
