#include "Import/ICGphotoBackend.h"

#include "Import/ICDeviceExif.h"
#include "Import/ImportUtils.h"
#include "model/KRFileInfo.h"
#include "model/KRImageServices.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"

#include <gio/gio.h>
#include <gphoto2/gphoto2.h>
#include <libudev.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kDeviceListHandle = 1;
constexpr int16_t kNoObjectError = -9706, kNoThumbnailError = -9707, kNotAVolumeError = -9708;
constexpr const char *kMassStorageModel = "Mass Storage Camera";
// Volumes of these file systems are looked at for a DCIM folder.
const std::set<std::string> kRemovableFileSystems = {"vfat",  "exfat", "msdos",   "ntfs", "ntfs3",
                                                     "fuseblk", "iso9660", "udf", "hfsplus"};

int16_t deviceError(int gpResult) { return gpResult >= 0 ? 0 : int16_t(std::max(gpResult, -32768)); }

Ref<NSNumber> num(uint64_t v) { return NSNumber::numberWithUnsignedLongLong(v); }
Ref<NSString> str(const std::string &s) {
    Ref<NSString> text = NSString::stringWithUTF8String(std::string_view(s));
    return text ? text : NSString::stringWithCString(s.c_str(), NSISOLatin1StringEncoding);
}

// A mount table field with its octal escapes (\040 for a space) undone.
std::string unescapeMountField(const std::string &field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const bool octal = field[i] == '\\' && i + 3 < field.size() &&
                           std::all_of(field.begin() + long(i) + 1, field.begin() + long(i) + 4,
                                       [](char c) { return c >= '0' && c <= '7'; });
        if (octal) {
            out.push_back(char(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

struct Volume {
    std::string mountPoint, source;
};

// The removable volumes of the mount table that hold a DCIM folder.
std::vector<Volume> mountedCameraVolumes() {
    std::vector<Volume> out;
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string f; fields >> f;) parts.push_back(f);
        auto dash = std::find(parts.begin(), parts.end(), "-");
        if (parts.size() < 5 || dash == parts.end() || dash + 2 >= parts.end()) continue;
        if (!kRemovableFileSystems.count(*(dash + 1))) continue;
        Volume v{unescapeMountField(parts[4]), unescapeMountField(*(dash + 2))};
        kr::fs::Attributes st;
        if (kr::fs::attributes(v.mountPoint + "/DCIM", true, st) && st.type == kr::fs::FileType::Directory)
            out.push_back(v);
    }
    return out;
}

std::string lastComponent(const std::string &path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p.substr(p.find_last_of('/') + 1);
}

std::string joinFolder(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string deviceDateText(time_t when) {
    struct tm local {};
    char text[32];
    localtime_r(&when, &local);
    strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

// An element of a D-Bus object path: [A-Za-z0-9_] stay, others become _xx.
std::string objectPathElement(const std::string &name) {
    std::string out;
    char hex[4];
    for (unsigned char c : name) {
        if (std::isalnum(c)) out.push_back(char(c));
        else {
            snprintf(hex, sizeof hex, "_%02x", c);
            out += hex;
        }
    }
    return out;
}

GVariant *callSystemBus(GDBusConnection *bus, const std::string &path, const char *interface, const char *method,
                        GVariant *parameters) {
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(bus, "org.freedesktop.UDisks2", path.c_str(), interface, method,
                                                  parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
    if (error) g_error_free(error);
    return reply;
}

// The volume's file system unmounted and its drive ejected by udisks2.
int16_t unmountAndEject(const std::string &source) {
    if (source.rfind("/dev/", 0) != 0) return kNotAVolumeError;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus) return kNotAVolumeError;
    const std::string block = "/org/freedesktop/UDisks2/block_devices/" + objectPathElement(source.substr(5));
    GVariant *unmounted = callSystemBus(bus, block, "org.freedesktop.UDisks2.Filesystem", "Unmount",
                                        g_variant_new("(a{sv})", nullptr));
    int16_t result = unmounted ? 0 : kNotAVolumeError;
    if (unmounted) g_variant_unref(unmounted);
    GVariant *drive = unmounted ? callSystemBus(bus, block, "org.freedesktop.DBus.Properties", "Get",
                                                g_variant_new("(ss)", "org.freedesktop.UDisks2.Block", "Drive"))
                                : nullptr;
    if (drive) {
        GVariant *value = nullptr;
        g_variant_get(drive, "(v)", &value);
        const char *path = value && g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                               ? g_variant_get_string(value, nullptr)
                               : "/";
        if (std::strcmp(path, "/") != 0)
            if (GVariant *ejected = callSystemBus(bus, path, "org.freedesktop.UDisks2.Drive", "Eject",
                                                  g_variant_new("(a{sv})", nullptr)))
                g_variant_unref(ejected);
        if (value) g_variant_unref(value);
        g_variant_unref(drive);
    }
    g_object_unref(bus);
    return result;
}

// The desktop's application for camera cards ("x-content/image-dcf"); an
// empty path forgets the choice.
int16_t setCameraApplication(const std::string &path) {
    constexpr const char *kCameraContent = "x-content/image-dcf";
    GError *error = nullptr;
    if (path.empty()) {
        g_app_info_reset_type_associations(kCameraContent);
        return 0;
    }
    GAppInfo *app = g_app_info_create_from_commandline(path.c_str(), nullptr, G_APP_INFO_CREATE_NONE, &error);
    bool ok = app && g_app_info_set_as_default_for_type(app, kCameraContent, &error);
    if (error) g_error_free(error);
    if (app) g_object_unref(app);
    return ok ? 0 : kNoObjectError;
}

}  // namespace

struct ICGphotoBackend::Impl {
    enum class Kind { List, Device, Folder, File };
    struct Node {
        Kind kind = Kind::File;
        uint32_t device = 0;
        std::string folder, name;  // a file's folder; a folder's own path in folder
        std::vector<uint32_t> children;
        bool listed = false;
        static Node make(Kind kind, uint32_t device, std::string folder, std::string name) {
            Node n;
            n.kind = kind;
            n.device = device;
            n.folder = std::move(folder);
            n.name = std::move(name);
            return n;
        }
    };
    struct Device {
        std::string model, port, mountPoint, source;
        Camera *camera = nullptr;
        CameraAbilities abilities{};
    };

    std::recursive_mutex lock;
    GPContext *context = nullptr;
    CameraAbilitiesList *abilities = nullptr;
    GPPortInfoList *ports = nullptr;
    std::map<uint32_t, Node> nodes;
    std::map<uint32_t, Device> devices;
    std::map<uint32_t, std::string> propertyData;  // property handle -> its bytes
    std::map<uint32_t, ICANotifyRoutine> routines;  // by event type
    std::vector<std::string> extraVolumes;
    bool detectsUSB = true;
    uint32_t nextHandle = kDeviceListHandle + 1;
    udev *udevContext = nullptr;
    udev_monitor *monitor = nullptr;
    int mountTable = -1;
    Ref<KRRunLoopSource> udevSource, mountSource;

    Impl() { nodes[kDeviceListHandle] = Node::make(Kind::List, 0, "", ""); }

    bool loadLists() {
        if (context) return true;
        context = gp_context_new();
        gp_abilities_list_new(&abilities);
        gp_port_info_list_new(&ports);
        return gp_abilities_list_load(abilities, context) >= 0 && gp_port_info_list_load(ports) >= 0;
    }

    // ---- Devices

    struct Wanted {
        std::string model, port, mountPoint, source;
    };
    std::vector<Wanted> wantedDevices() {
        std::vector<Wanted> out;
        if (detectsUSB) {
            CameraList *list = nullptr;
            gp_list_new(&list);
            const int n = gp_camera_autodetect(list, context);
            for (int i = 0; i < n; ++i) {
                const char *model = nullptr, *port = nullptr;
                gp_list_get_name(list, i, &model);
                gp_list_get_value(list, i, &port);
                if (model && port && std::strncmp(port, "disk:", 5) != 0) out.push_back({model, port, "", ""});
            }
            gp_list_free(list);
            for (const Volume &v : mountedCameraVolumes())
                out.push_back({kMassStorageModel, "disk:" + v.mountPoint, v.mountPoint, v.source});
        }
        for (const std::string &mp : extraVolumes) out.push_back({kMassStorageModel, "disk:" + mp, mp, ""});
        return out;
    }

    Camera *openCamera(const Wanted &w, CameraAbilities &a) {
        const int model = gp_abilities_list_lookup_model(abilities, w.model.c_str());
        const int port = gp_port_info_list_lookup_path(ports, w.port.c_str());
        if (model < 0 || port < 0 || gp_abilities_list_get_abilities(abilities, model, &a) < 0) return nullptr;
        GPPortInfo info;
        Camera *camera = nullptr;
        if (gp_port_info_list_get_info(ports, port, &info) < 0 || gp_camera_new(&camera) < 0) return nullptr;
        if (gp_camera_set_abilities(camera, a) < 0 || gp_camera_set_port_info(camera, info) < 0 ||
            gp_camera_init(camera, context) < 0) {
            gp_camera_unref(camera);
            return nullptr;
        }
        return camera;
    }

    void forgetDevice(uint32_t handle) {
        Device &d = devices[handle];
        if (d.camera) {
            gp_camera_exit(d.camera, context);
            gp_camera_unref(d.camera);
        }
        devices.erase(handle);
        std::erase_if(nodes, [handle](const auto &n) { return n.second.device == handle; });
        nodes[kDeviceListHandle].children.clear();
        for (const auto &[h, dev] : devices) nodes[kDeviceListHandle].children.push_back(h);
    }

    // The devices now present against those known; the events to report.
    std::vector<std::pair<uint32_t, uint32_t>> rescan() {
        std::lock_guard<std::recursive_mutex> guard(lock);
        std::vector<std::pair<uint32_t, uint32_t>> events;
        if (!loadLists()) return events;
        const std::vector<Wanted> wanted = wantedDevices();
        std::vector<uint32_t> gone;
        for (const auto &entry : devices) {
            const std::string &port = entry.second.port;
            if (std::none_of(wanted.begin(), wanted.end(), [&](const Wanted &w) { return w.port == port; }))
                gone.push_back(entry.first);
        }
        for (uint32_t handle : gone) {
            forgetDevice(handle);
            events.push_back({ICObject::kDeviceRemoved, handle});
        }
        for (const Wanted &w : wanted) {
            if (std::any_of(devices.begin(), devices.end(), [&](const auto &d) { return d.second.port == w.port; }))
                continue;
            Device d{w.model, w.port, w.mountPoint, w.source};
            if (!(d.camera = openCamera(w, d.abilities))) continue;
            const uint32_t handle = nextHandle++;
            devices[handle] = d;
            nodes[handle] = Node::make(Kind::Device, handle, "/", "");
            nodes[kDeviceListHandle].children.push_back(handle);
            events.push_back({ICObject::kDeviceAdded, handle});
        }
        return events;
    }

    // ---- Objects

    Node *node(uint32_t handle) {
        auto it = nodes.find(handle);
        return it == nodes.end() ? nullptr : &it->second;
    }
    Camera *cameraOf(const Node &n) {
        auto it = devices.find(n.device);
        return it == devices.end() ? nullptr : it->second.camera;
    }

    uint32_t addChild(uint32_t parent, Node child) {
        const uint32_t handle = nextHandle++;
        nodes[handle] = std::move(child);
        nodes[parent].children.push_back(handle);
        return handle;
    }

    // A device's or folder's folders, then its files.
    void list(uint32_t handle) {
        Node *n = node(handle);
        Camera *camera = n ? cameraOf(*n) : nullptr;
        if (!n || n->listed || !camera) return;
        n->listed = true;
        const std::string path = n->folder;
        const uint32_t device = n->device;
        CameraList *names = nullptr;
        gp_list_new(&names);
        auto each = [&](Kind kind) {
            for (int i = 0; i < gp_list_count(names); ++i) {
                const char *name = nullptr;
                gp_list_get_name(names, i, &name);
                if (!name) continue;
                addChild(handle, Node::make(kind, device, kind == Kind::Folder ? joinFolder(path, name) : path, name));
            }
        };
        if (gp_camera_folder_list_folders(camera, path.c_str(), names, context) >= 0) each(Kind::Folder);
        gp_list_reset(names);
        if (gp_camera_folder_list_files(camera, path.c_str(), names, context) >= 0) each(Kind::File);
        gp_list_free(names);
    }

    Ref<NSArray> childEntries(uint32_t handle) {
        list(handle);
        auto data = NSMutableArray::array();
        for (uint32_t child : nodes[handle].children)
            data->addObject(NSDictionary::dictionaryWithObject(num(child), "icao"_ns));
        return data;
    }

    Ref<NSDictionary> deviceDictionary(uint32_t handle) {
        const Device &d = devices[handle];
        auto capa = NSMutableArray::array();
        if (d.abilities.file_operations & GP_FILE_OPERATION_DELETE) capa->addObject(num(ICObject::kDeleteOneMessage));
        if (!d.mountPoint.empty()) capa->addObject(num(ICObject::kEjectCapability));
        auto dict = NSMutableDictionary::dictionary();
        dict->setObject(num(handle), "icao"_ns);
        dict->setObject(num(ICObject::kCamera), "file"_ns);
        dict->setObject(str(d.mountPoint.empty() ? d.model : lastComponent(d.mountPoint)), "ifil"_ns);
        if (!d.mountPoint.empty()) dict->setObject(str(lastComponent(d.mountPoint)), "volume"_ns);
        dict->setObject(str(d.model), "Product Name"_ns);
        dict->setObject(num(uint64_t(d.abilities.usb_vendor)), "idVendor"_ns);
        dict->setObject(num(uint64_t(d.abilities.usb_product)), "idProduct"_ns);
        dict->setObject(capa, "capa"_ns);
        dict->setObject(childEntries(handle), "data"_ns);
        return dict;
    }

    uint32_t fileKind(const std::string &name) {
        const size_t dot = name.find_last_of('.');
        const uint32_t format =
            ImportUtils::getImageFormatForExtension(str(dot == std::string::npos ? "" : name.substr(dot + 1)));
        if (format == 0 || format == kKRFormatUnknown) return ICObject::kOther;
        return ImportUtils::isMovieImageFormat(format) ? ICObject::kMovie : ICObject::kImage;
    }

    ICDeviceExif exifOf(Camera *camera, const Node &n) {
        CameraFile *file = nullptr;
        ICDeviceExif exif;
        if (gp_file_new(&file) < 0) return exif;
        const char *data = nullptr;
        unsigned long size = 0;
        if (gp_camera_file_get(camera, n.folder.c_str(), n.name.c_str(), GP_FILE_TYPE_EXIF, file, context) >= 0 &&
            gp_file_get_data_and_size(file, &data, &size) >= 0)
            exif = ICReadDeviceExif(reinterpret_cast<const uint8_t *>(data), size);
        gp_file_unref(file);
        return exif;
    }

    Ref<NSDictionary> fileDictionary(uint32_t handle, const Node &n) {
        Camera *camera = cameraOf(n);
        auto dict = NSMutableDictionary::dictionary();
        dict->setObject(num(handle), "icao"_ns);
        dict->setObject(str(n.name), "ifil"_ns);
        const uint32_t kind = fileKind(n.name);
        dict->setObject(num(kind), "file"_ns);
        CameraFileInfo info{};
        if (camera && gp_camera_file_get_info(camera, n.folder.c_str(), n.name.c_str(), &info, context) >= 0) {
            if (info.file.fields & GP_FILE_INFO_SIZE) dict->setObject(num(info.file.size), "isiz"_ns);
            if (info.file.fields & GP_FILE_INFO_PERMISSIONS)
                dict->setObject(NSNumber::numberWithBool(!(info.file.permissions & GP_FILE_PERM_DELETE)), "lock"_ns);
            if ((info.file.fields & GP_FILE_INFO_WIDTH) && (info.file.fields & GP_FILE_INFO_HEIGHT) &&
                info.file.width && info.file.height) {
                dict->setObject(num(info.file.width), "0100"_ns);
                dict->setObject(num(info.file.height), "0101"_ns);
            }
        }
        ICDeviceExif exif = camera && kind == ICObject::kImage ? exifOf(camera, n) : ICDeviceExif{};
        if (!exif.dateTimeOriginal.empty()) dict->setObject(str(exif.dateTimeOriginal), "9003"_ns);
        else if (info.file.fields & GP_FILE_INFO_MTIME)
            dict->setObject(str(deviceDateText(info.file.mtime)), "9003"_ns);
        if (exif.orientation) dict->setObject(num(uint64_t(exif.orientation)), "0112"_ns);
        return dict;
    }

    Ref<NSDictionary> dictionary(uint32_t handle) {
        Node *n = node(handle);
        if (!n) return nullptr;
        switch (n->kind) {
        case Kind::List: {
            auto all = NSMutableArray::array();
            for (uint32_t device : n->children) all->addObject(deviceDictionary(device));
            return NSDictionary::dictionaryWithObject(all, "devices"_ns);
        }
        case Kind::Device: return deviceDictionary(handle);
        case Kind::Folder: {
            auto dict = NSMutableDictionary::dictionary();
            dict->setObject(num(handle), "icao"_ns);
            dict->setObject(num(ICObject::kDirectory), "file"_ns);
            dict->setObject(str(n->name), "ifil"_ns);
            dict->setObject(childEntries(handle), "data"_ns);
            return dict;
        }
        case Kind::File: return fileDictionary(handle, *n);
        }
        return nullptr;
    }

    int16_t thumbnail(uint32_t handle, Ref<NSData> *out) {
        Node *n = node(handle);
        Camera *camera = n && n->kind == Kind::File ? cameraOf(*n) : nullptr;
        if (!camera) return kNoObjectError;
        CameraFile *file = nullptr;
        if (gp_file_new(&file) < 0) return kNoThumbnailError;
        const char *data = nullptr;
        unsigned long size = 0;
        if (gp_camera_file_get(camera, n->folder.c_str(), n->name.c_str(), GP_FILE_TYPE_PREVIEW, file, context) >= 0 &&
            gp_file_get_data_and_size(file, &data, &size) >= 0 && size > 0) {
            *out = NSData::dataWithBytes(data, size);
        } else {
            // The EXIF block's own thumbnail.
            ICDeviceExif exif = exifOf(camera, *n);
            if (!exif.thumbnail.empty()) *out = NSData::dataWithVector(std::move(exif.thumbnail));
        }
        gp_file_unref(file);
        return *out ? 0 : kNoThumbnailError;
    }

    // The file written by descriptor under a name of its own in the folder
    // (never through a link); a partial file is removed.
    int16_t download(uint32_t handle, const std::string &folder, std::string *written) {
        Node *n = node(handle);
        Camera *camera = n && n->kind == Kind::File ? cameraOf(*n) : nullptr;
        Ref<NSString> name = n ? KRSafeFileName(str(n->name)) : nullptr;
        if (!camera || !name) return kNoObjectError;
        kr::fs::FileDescriptor parent = kr::fs::openFolder(folder);
        if (!parent) return kNoObjectError;
        const std::string leaf = name->UTF8String();
        const int fd = ::openat(parent.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return kNoObjectError;
        // The library closes the descriptor it is given with its file.
        CameraFile *file = nullptr;
        const int given = ::dup(fd);
        int result = given >= 0 ? gp_file_new_from_fd(&file, given) : GP_ERROR_IO;
        if (result < 0 && given >= 0) ::close(given);
        if (result >= 0)
            result = gp_camera_file_get(camera, n->folder.c_str(), n->name.c_str(), GP_FILE_TYPE_NORMAL, file, context);
        if (file) gp_file_unref(file);
        if (result >= 0 && ::fsync(fd) != 0) result = GP_ERROR_IO_WRITE;
        ::close(fd);
        if (result < 0) {
            ::unlinkat(parent.get(), leaf.c_str(), 0);
            return deviceError(result);
        }
        *written = kr::fs::joinPath(folder, leaf);
        return 0;
    }

    int16_t deleteFile(uint32_t handle) {
        Node *n = node(handle);
        Camera *camera = n && n->kind == Kind::File ? cameraOf(*n) : nullptr;
        if (!camera) return kNoObjectError;
        return deviceError(gp_camera_file_delete(camera, n->folder.c_str(), n->name.c_str(), context));
    }

    uint32_t property(uint32_t handle, uint32_t type) {
        Node *n = node(handle);
        if (!n) return 0;
        std::string value;
        if (type == ICObject::kNameProperty) value = n->name;
        else if (type == ICObject::kDateProperty) {
            Ref<NSDictionary> d = dictionary(handle);
            Ref<NSString> taken = d ? kr_cast<NSString>(d->objectForKey("9003"_ns)) : nullptr;
            if (taken) value = taken->UTF8String();
        }
        if (value.empty()) return 0;
        const uint32_t p = nextHandle++;
        propertyData[p] = value + '\0';
        return p;
    }
};

ICGphotoBackend &ICGphotoBackend::shared() {
    static ICGphotoBackend *backend = new ICGphotoBackend();  // lives for the whole run
    return *backend;
}

ICGphotoBackend::ICGphotoBackend() : mImpl(std::make_unique<Impl>()) {}

void ICGphotoBackend::setDetectsUSB(bool flag) {
    std::lock_guard<std::recursive_mutex> guard(mImpl->lock);
    mImpl->detectsUSB = flag;
}

void ICGphotoBackend::addVolume(const std::string &mountPoint) {
    {
        std::lock_guard<std::recursive_mutex> guard(mImpl->lock);
        mImpl->extraVolumes.push_back(mountPoint);
    }
    rescan();
}

void ICGphotoBackend::removeVolume(const std::string &mountPoint) {
    {
        std::lock_guard<std::recursive_mutex> guard(mImpl->lock);
        std::erase(mImpl->extraVolumes, mountPoint);
    }
    rescan();
}

void ICGphotoBackend::rescan() {
    const auto events = mImpl->rescan();
    std::map<uint32_t, ICANotifyRoutine> routines;
    {
        std::lock_guard<std::recursive_mutex> guard(mImpl->lock);
        routines = mImpl->routines;
    }
    for (const auto &[type, device] : events)
        if (auto it = routines.find(type); it != routines.end() && it->second) it->second(type, device);
}

namespace {

// Arrivals and departures: udev's USB events and changes of the mount table,
// read on the main run loop.
void startWatching(ICGphotoBackend::Impl &impl, ICGphotoBackend &backend) {
    if (impl.mountTable >= 0) return;
    impl.mountTable = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (impl.mountTable >= 0) {
        const int fd = impl.mountTable;
        impl.mountSource = KRRunLoopSource::sourceWithFileDescriptor(fd, POLLPRI, [fd, &backend](short) {
            char buffer[4096];
            ::lseek(fd, 0, SEEK_SET);
            while (::read(fd, buffer, sizeof buffer) > 0) {}
            backend.rescan();
        });
        NSRunLoop::mainRunLoop()->addSource(impl.mountSource.get(), NSRunLoopCommonModes);
    }
    impl.udevContext = udev_new();
    impl.monitor = impl.udevContext ? udev_monitor_new_from_netlink(impl.udevContext, "udev") : nullptr;
    if (impl.monitor && udev_monitor_filter_add_match_subsystem_devtype(impl.monitor, "usb", "usb_device") >= 0 &&
        udev_monitor_enable_receiving(impl.monitor) >= 0) {
        udev_monitor *monitor = impl.monitor;
        auto arrived = [monitor, &backend](short) {
            if (udev_device *device = udev_monitor_receive_device(monitor)) udev_device_unref(device);
            backend.rescan();
        };
        impl.udevSource = KRRunLoopSource::sourceWithFileDescriptor(udev_monitor_get_fd(monitor), POLLIN, arrived);
        NSRunLoop::mainRunLoop()->addSource(impl.udevSource.get(), NSRunLoopCommonModes);
    }
}

void stopWatching(ICGphotoBackend::Impl &impl) {
    if (impl.mountSource) impl.mountSource->invalidate();
    if (impl.udevSource) impl.udevSource->invalidate();
    impl.mountSource = impl.udevSource = nullptr;
    if (impl.mountTable >= 0) ::close(impl.mountTable);
    impl.mountTable = -1;
    if (impl.monitor) udev_monitor_unref(impl.monitor);
    if (impl.udevContext) udev_unref(impl.udevContext);
    impl.monitor = nullptr;
    impl.udevContext = nullptr;
}

}  // namespace

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The object tree: dictionaries, children and text properties.
void addTreeCalls(ICGphotoBackend::Impl &impl, ICAPlatformCalls &c) {
    c.copyObjectPropertyDictionary = [&impl](uint32_t object, Ref<NSDictionary> *out) -> int16_t {
        Guard guard(impl.lock);
        if (!impl.loadLists()) return kNoObjectError;
        *out = impl.dictionary(object);
        return *out ? 0 : kNoObjectError;
    };
    c.getChildCount = [&impl](uint32_t object, uint32_t *count) -> int16_t {
        Guard guard(impl.lock);
        if (!impl.node(object)) return kNoObjectError;
        impl.list(object);
        *count = uint32_t(impl.nodes[object].children.size());
        return 0;
    };
    c.getNthChild = [&impl](uint32_t parent, uint32_t index, uint32_t *child) -> int16_t {
        Guard guard(impl.lock);
        ICGphotoBackend::Impl::Node *n = impl.node(parent);
        if (!n || index >= n->children.size()) return kNoObjectError;
        *child = n->children[index];
        return 0;
    };
    c.getPropertyByType = [&impl](uint32_t object, uint32_t type, uint32_t *property,
                                  ICAPropertyInfo *info) -> int16_t {
        Guard guard(impl.lock);
        const uint32_t p = impl.property(object, type);
        if (!p) return kNoObjectError;
        *property = p;
        *info = ICAPropertyInfo{type, FourCC("TEXT"), uint32_t(impl.propertyData[p].size()), 0};
        return 0;
    };
    c.getPropertyData = [&impl](uint32_t property, uint32_t start, uint32_t size, void *data,
                                uint32_t *actual) -> int16_t {
        Guard guard(impl.lock);
        auto it = impl.propertyData.find(property);
        if (it == impl.propertyData.end()) return kNoObjectError;
        const std::string &bytes = it->second;
        if (!data) {
            *actual = uint32_t(bytes.size());
            return 0;
        }
        const size_t from = std::min<size_t>(start, bytes.size());
        const size_t n = std::min<size_t>(size, bytes.size() - from);
        std::memcpy(data, bytes.data() + from, n);
        *actual = uint32_t(n);
        return 0;
    };
}

// The files: thumbnails, downloads, deletes, ejecting, the hot-plug message.
void addFileCalls(ICGphotoBackend::Impl &impl, ICAPlatformCalls &c) {
    c.copyObjectThumbnail = [&impl](uint32_t object, uint32_t, Ref<NSData> *out) -> int16_t {
        Guard guard(impl.lock);
        return impl.thumbnail(object, out);
    };
    c.downloadFile = [&impl](uint32_t object, const std::string &folder, uint32_t, std::string *file) -> int16_t {
        Guard guard(impl.lock);
        return impl.download(object, folder, file);
    };
    c.objectSendMessage = [&impl](uint32_t object, uint32_t message, uint32_t, const void *data, uint32_t size,
                                  uint32_t) -> int16_t {
        if (message == ICObject::kHotPlugMessage)
            return setCameraApplication(data ? std::string(static_cast<const char *>(data), size) : std::string());
        Guard guard(impl.lock);
        return message == ICObject::kDeleteOneMessage ? impl.deleteFile(object) : kNoObjectError;
    };
    c.ejectDevice = [&impl](uint32_t device) -> int16_t {
        std::string source;
        {
            Guard guard(impl.lock);
            auto it = impl.devices.find(device);
            if (it == impl.devices.end() || it->second.mountPoint.empty()) return kNotAVolumeError;
            source = it->second.source;
        }
        return unmountAndEject(source);
    };
}

}  // namespace

ICAPlatformCalls ICGphotoBackend::calls() {
    Impl &impl = *mImpl;
    ICGphotoBackend &self = *this;
    ICAPlatformCalls c;
    c.getDeviceList = [&impl](uint32_t *list) -> int16_t {
        Guard guard(impl.lock);
        *list = kDeviceListHandle;
        return 0;
    };
    c.registerEventNotification = [&impl, &self](uint32_t, uint32_t type, ICANotifyRoutine notify) -> int16_t {
        bool first = false;
        {
            Guard guard(impl.lock);
            first = impl.routines.empty() && notify;
            if (notify) impl.routines[type] = std::move(notify);
            else impl.routines.erase(type);
            if (impl.routines.empty()) stopWatching(impl);
        }
        if (first) KRPerformOnMainThread([&impl, &self] { startWatching(impl, self); }, false);
        return 0;
    };
    addTreeCalls(impl, c);
    addFileCalls(impl, c);
    return c;
}
