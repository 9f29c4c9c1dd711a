#include "Album/AlbumAppHost.h"

#include <atomic>

namespace {
AlbumAppHost gNeutral;
std::atomic<AlbumAppHost *> gHost{nullptr};
}  // namespace

void AlbumSetAppHost(AlbumAppHost *host) { gHost.store(host); }

AlbumAppHost &AlbumApp() {
    AlbumAppHost *h = gHost.load();
    return h ? *h : gNeutral;
}
