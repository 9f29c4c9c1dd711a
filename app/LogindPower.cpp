#include "app/LogindPower.h"

#include "platform/Foundation/NSRunLoop.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr const char *kLogin = "org.freedesktop.login1";
constexpr const char *kLoginPath = "/org/freedesktop/login1";
constexpr const char *kLoginManager = "org.freedesktop.login1.Manager";
constexpr int kCallTimeoutMs = 5000;

// The login manager's "Inhibit": the descriptor that holds the inhibitor
// while it stays open, or -1.
int TakeInhibitor(GDBusConnection *connection, const char *what, const char *why, const char *mode) {
    GUnixFDList *fds = nullptr;
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_with_unix_fd_list_sync(
        connection, kLogin, kLoginPath, kLoginManager, "Inhibit", g_variant_new("(ssss)", what, "Kestro", why, mode),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr, &error);
    int fd = -1;
    if (reply && fds) {
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        fd = g_unix_fd_list_get(fds, index, nullptr);
    }
    if (reply) g_variant_unref(reply);
    if (fds) g_object_unref(fds);
    if (error) g_error_free(error);
    return fd;
}

}  // namespace

// Everything one registration holds. The bus's thread runs the state's
// own main context; messages are handed to the registering run loop, where
// they run only while the registration lasts.
struct LogindPowerNotifier::State {
    std::weak_ptr<State> self;
    GDBusConnection *connection = nullptr;
    GMainContext *context = nullptr;
    guint subscription = 0;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> alive{true};
    Ref<NSRunLoop> loop;
    Callback callback;  // used on the loop's thread only

    std::mutex lock;  // guards the inhibitor and the sleep count
    int inhibitor = -1;
    intptr_t sleeps = 0;

    ~State() {
        if (inhibitor >= 0) ::close(inhibitor);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (context) g_main_context_unref(context);
    }

    // A delay inhibitor of sleep: the login manager waits for its descriptor
    // to close (or for its own time limit) before the system sleeps.
    void inhibit() {
        int fd = TakeInhibitor(connection, "sleep", "Photo sharing is switched off before the computer sleeps",
                               "delay");
        std::lock_guard<std::mutex> hold(lock);
        if (inhibitor >= 0) ::close(inhibitor);
        inhibitor = fd;
    }

    void release(intptr_t sleep) {
        std::lock_guard<std::mutex> hold(lock);
        if (sleep != sleeps || inhibitor < 0) return;
        ::close(inhibitor);
        inhibitor = -1;
    }

    void post(uint32_t message, intptr_t argument) {
        std::shared_ptr<State> keep = self.lock();
        if (!keep) return;
        loop->performInModes([keep, message, argument] {
            if (keep->alive && keep->callback) keep->callback(message, argument);
        });
    }

    // Before a sleep the message carries the sleep's number; after the wake a
    // new inhibitor is taken first, for the next sleep.
    static void onPrepareForSleep(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                                  GVariant *parameters, gpointer data) {
        auto *state = static_cast<State *>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
        gboolean start = false;
        g_variant_get(parameters, "(b)", &start);
        if (start) {
            intptr_t sleep;
            {
                std::lock_guard<std::mutex> hold(state->lock);
                sleep = ++state->sleeps;
            }
            state->post(kSystemWillSleep, sleep);
        } else {
            state->inhibit();
            state->post(kSystemHasPoweredOn, 0);
        }
    }

    void run() {
        g_main_context_push_thread_default(context);
        while (!stopping) g_main_context_iteration(context, true);
        g_main_context_pop_thread_default(context);
    }

    void stop() {
        alive = false;
        if (subscription) g_dbus_connection_signal_unsubscribe(connection, subscription);
        subscription = 0;
        stopping = true;
        g_main_context_wakeup(context);
        if (thread.joinable()) thread.join();
        std::lock_guard<std::mutex> hold(lock);
        if (inhibitor >= 0) ::close(inhibitor);
        inhibitor = -1;
    }
};

namespace {

GDBusConnection *SystemBus() {
    GError *error = nullptr;
    gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    GDBusConnection *connection = nullptr;
    if (address)
        connection = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
    g_free(address);
    if (error) g_error_free(error);
    return connection;
}

// The login manager's unique name on the bus: its signals are matched by it
// (no other process may speak for it, and no owner lookup races the first
// signal). Empty when it has none.
std::string LoginOwner(GDBusConnection *connection) {
    GVariant *reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kLogin),
                                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                  nullptr, nullptr);
    std::string owner;
    if (reply) {
        const gchar *name = nullptr;
        g_variant_get(reply, "(&s)", &name);
        owner = name ? name : "";
        g_variant_unref(reply);
    }
    return owner;
}

}  // namespace

LogindPowerNotifier::~LogindPowerNotifier() { deregisterForSystemPower(); }

bool LogindPowerNotifier::registerForSystemPower(Callback callback) {
    deregisterForSystemPower();
    GDBusConnection *connection = SystemBus();
    if (!connection) return false;
    auto state = std::make_shared<State>();
    state->self = state;
    state->connection = connection;
    state->loop = NSRunLoop::currentRunLoop();
    state->callback = std::move(callback);
    state->inhibit();
    {
        std::lock_guard<std::mutex> hold(state->lock);
        if (state->inhibitor < 0) return false;  // no login manager on the bus
    }
    const std::string owner = LoginOwner(connection);
    if (owner.empty()) return false;
    state->context = g_main_context_new();
    // Signals are delivered in the main context that is the thread's default
    // when subscribing: the state's own, run by its thread.
    g_main_context_push_thread_default(state->context);
    state->subscription =
        g_dbus_connection_signal_subscribe(connection, owner.c_str(), kLoginManager, "PrepareForSleep", kLoginPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, &State::onPrepareForSleep, state.get(), nullptr);
    g_main_context_pop_thread_default(state->context);
    // The bus handles a connection's messages in order: once this answer is
    // back the subscription's match rule is in force.
    if (LoginOwner(connection) != owner) {
        g_dbus_connection_signal_unsubscribe(connection, state->subscription);
        return false;
    }
    state->thread = std::thread([raw = state.get()] { raw->run(); });
    mState = std::move(state);
    return true;
}

void LogindPowerNotifier::allowPowerChange(intptr_t argument) {
    if (mState) mState->release(argument);
}

void LogindPowerNotifier::deregisterForSystemPower() {
    if (!mState) return;
    mState->stop();
    mState.reset();
}

// ---- activity -------------------------------------------------------------------

LogindActivityInhibitor::LogindActivityInhibitor(std::chrono::milliseconds linger) : mLinger(linger) {}

LogindActivityInhibitor::~LogindActivityInhibitor() {
    {
        std::lock_guard<std::mutex> hold(mLock);
        mStopping = true;
    }
    mWake.notify_all();
    if (mReleaser.joinable()) mReleaser.join();
    if (mInhibitor >= 0) ::close(mInhibitor);
}

void LogindActivityInhibitor::setLinger(std::chrono::milliseconds linger) {
    {
        std::lock_guard<std::mutex> hold(mLock);
        mLinger = linger;
    }
    mWake.notify_all();
}

std::chrono::milliseconds LogindActivityInhibitor::linger() {
    std::lock_guard<std::mutex> hold(mLock);
    return mLinger;
}

bool LogindActivityInhibitor::holding() {
    std::lock_guard<std::mutex> hold(mLock);
    return mInhibitor >= 0;
}

// The first request takes the inhibitor (at once: the answer says whether the
// system is kept awake); every request moves its end to a linger past itself.
OSErr LogindActivityInhibitor::noteActivity(uint32_t) {
    std::unique_lock<std::mutex> hold(mLock);
    mLastRequest = std::chrono::steady_clock::now();
    if (mInhibitor < 0) {
        hold.unlock();
        int fd = -1;
        if (GDBusConnection *connection = SystemBus()) {
            fd = TakeInhibitor(connection, "idle", "Photos are being shared with other computers", "block");
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (fd < 0) return OSErr(-1);
        hold.lock();
        if (mInhibitor >= 0) ::close(mInhibitor);  // another request took one meanwhile
        mInhibitor = fd;
        if (!mReleaser.joinable()) mReleaser = std::thread([this] { releaseWhenIdle(); });
    }
    hold.unlock();
    mWake.notify_all();
    return 0;
}

void LogindActivityInhibitor::releaseWhenIdle() {
    std::unique_lock<std::mutex> hold(mLock);
    while (!mStopping) {
        if (mInhibitor < 0) {
            mWake.wait(hold);
            continue;
        }
        const auto end = mLastRequest + mLinger;
        if (std::chrono::steady_clock::now() >= end) {
            ::close(mInhibitor);
            mInhibitor = -1;
            continue;
        }
        mWake.wait_until(hold, end);
    }
}
