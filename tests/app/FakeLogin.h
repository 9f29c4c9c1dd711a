// The login manager as the sleep notifier meets it on a private system bus:
// it owns "org.freedesktop.login1", answers "Inhibit" with the write end of a
// pipe (keeping the read end, to see when the holder lets go) and sends
// "PrepareForSleep" when asked. Its bus connection runs on a thread of its own.
#pragma once

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeLogin {
public:
    explicit FakeLogin(const std::string &address) {
        mContext = g_main_context_new();
        g_main_context_push_thread_default(mContext);
        mConnection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (mConnection) {
            static const GDBusInterfaceVTable vtable = {&FakeLogin::onCall, nullptr, nullptr, {}};
            GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
            mObject = g_dbus_connection_register_object(mConnection, "/org/freedesktop/login1", node->interfaces[0],
                                                        &vtable, this, nullptr, nullptr);
            g_dbus_node_info_unref(node);
            GVariant *reply = g_dbus_connection_call_sync(
                mConnection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.login1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                5000, nullptr, nullptr);
            guint32 answer = 0;
            if (reply) g_variant_get(reply, "(u)", &answer), g_variant_unref(reply);
            owned = answer == 1;  // the primary owner
        }
        g_main_context_pop_thread_default(mContext);
        mThread = std::thread([this] {
            g_main_context_push_thread_default(mContext);
            while (!mStop) g_main_context_iteration(mContext, true);
            g_main_context_pop_thread_default(mContext);
        });
    }
    ~FakeLogin() {
        mStop = true;
        g_main_context_wakeup(mContext);
        mThread.join();
        if (mConnection) {
            if (mObject) g_dbus_connection_unregister_object(mConnection, mObject);
            g_dbus_connection_close_sync(mConnection, nullptr, nullptr);
            g_object_unref(mConnection);
        }
        g_main_context_unref(mContext);
        for (int fd : mKept) ::close(fd);
    }
    FakeLogin(const FakeLogin &) = delete;
    FakeLogin &operator=(const FakeLogin &) = delete;

    void prepareForSleep(bool start) {
        g_dbus_connection_emit_signal(mConnection, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                      "PrepareForSleep", g_variant_new("(b)", start), nullptr);
        g_dbus_connection_flush_sync(mConnection, nullptr, nullptr);
    }

    // Each "Inhibit" call's arguments, "what who why mode".
    std::vector<std::string> inhibits() {
        std::lock_guard<std::mutex> hold(mLock);
        return mInhibits;
    }
    // The latest inhibitor's holder has closed it.
    bool latestReleased() {
        std::lock_guard<std::mutex> hold(mLock);
        if (mKept.empty()) return false;
        pollfd p{mKept.back(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
    }

    bool owned = false;

private:
    static constexpr const char *kInterface =
        "<node><interface name='org.freedesktop.login1.Manager'>"
        "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='h' direction='out'/></method>"
        "<signal name='PrepareForSleep'><arg type='b'/></signal></interface></node>";

    static void onCall(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *method,
                       GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data) {
        auto *self = static_cast<FakeLogin *>(data);
        const gchar *what, *who, *why, *mode;
        g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
        int ends[2];
        if (std::string(method) != "Inhibit" || ::pipe2(ends, O_CLOEXEC) != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused");
            return;
        }
        GUnixFDList *list = g_unix_fd_list_new();
        const gint index = g_unix_fd_list_append(list, ends[1], nullptr);
        ::close(ends[1]);
        {
            std::lock_guard<std::mutex> hold(self->mLock);
            self->mInhibits.push_back(std::string(what) + " " + who + " " + why + " " + mode);
            self->mKept.push_back(ends[0]);
        }
        g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index), list);
        g_object_unref(list);
    }

    GMainContext *mContext = nullptr;
    GDBusConnection *mConnection = nullptr;
    guint mObject = 0;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::mutex mLock;
    std::vector<std::string> mInhibits;
    std::vector<int> mKept;
};
