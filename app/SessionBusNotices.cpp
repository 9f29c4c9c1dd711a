#include "app/SessionBusNotices.h"

#include "platform/Foundation/NSLog.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

namespace {

// One connection to the session bus there is now, made again when the
// session's address changes.
class SessionBus {
public:
    GDBusConnection *connection() {
        std::string address = currentAddress();
        std::lock_guard<std::mutex> g(mMutex);
        if (address != mAddress || (mConnection && g_dbus_connection_is_closed(mConnection))) drop();
        if (!mConnection && !address.empty()) {
            mConnection = g_dbus_connection_new_for_address_sync(
                address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            if (mConnection) g_dbus_connection_set_exit_on_close(mConnection, FALSE);
            mAddress = address;
        }
        return mConnection ? G_DBUS_CONNECTION(g_object_ref(mConnection)) : nullptr;
    }

private:
    // The session bus's address: the session's own, else the user's bus
    // socket; empty when there is none (never one that would start a bus).
    static std::string currentAddress() {
        const char *given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        std::string text = given ? given : "";
        if (text.empty()) {
            const char *runtime = std::getenv("XDG_RUNTIME_DIR");
            std::string socket = runtime && *runtime ? std::string(runtime) + "/bus" : "";
            struct stat st {};
            if (!socket.empty() && ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
                gchar *escaped = g_dbus_address_escape_value(socket.c_str());
                text = std::string("unix:path=") + escaped;
                g_free(escaped);
            }
        }
        if (text.rfind("autolaunch:", 0) == 0 || !g_dbus_is_supported_address(text.c_str(), nullptr)) text.clear();
        return text;
    }
    void drop() {
        if (mConnection) g_object_unref(mConnection);
        mConnection = nullptr;
        mAddress.clear();
    }

    std::mutex mMutex;
    std::string mAddress;
    GDBusConnection *mConnection = nullptr;
};

SessionBus &Bus() {
    static SessionBus *bus = new SessionBus;  // lives as long as the process
    return *bus;
}

}  // namespace

bool SessionBusSignalForNotice(const std::string &name, SessionBusSignal &signal) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    signal.interface = name.substr(0, dot);
    signal.member = name.substr(dot + 1);
    signal.path = "/" + signal.interface;
    for (char &c : signal.path)
        if (c == '.') c = '/';
    return g_dbus_is_interface_name(signal.interface.c_str()) && g_dbus_is_member_name(signal.member.c_str()) &&
           g_variant_is_object_path(signal.path.c_str());
}

void SessionBusPostNotice(const Ref<NSString> &name) {
    SessionBusSignal signal;
    if (!name || !SessionBusSignalForNotice(name->UTF8String(), signal)) return;
    GDBusConnection *connection = Bus().connection();
    if (!connection) {
        NSLog("No session bus: the notice %@ is not sent"_ns, name);
        return;
    }
    GError *error = nullptr;
    if (!g_dbus_connection_emit_signal(connection, nullptr, signal.path.c_str(), signal.interface.c_str(),
                                       signal.member.c_str(), nullptr, &error))
        NSLog("The notice %@ could not be sent: %s"_ns, name, error ? error->message : "");
    else
        g_dbus_connection_flush(connection, nullptr, nullptr, nullptr);
    if (error) g_error_free(error);
    g_object_unref(connection);
}
