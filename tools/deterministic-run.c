/* Makes a run repeatable for output comparisons: loaded with LD_PRELOAD, the
 * kernel's random source becomes a fixed sequence (so new UUIDs are the same
 * from run to run) and the wall clock stands still at a fixed instant (so
 * dates written do not depend on how often the clock is read). Monotonic
 * clocks are untouched.
 *   cc -shared -fPIC -O2 -o deterministic-run.so tools/deterministic-run.c
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <sys/random.h>
#include <sys/time.h>
#include <time.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static uint64_t state = 0x6b657374726f3237ull;

static uint64_t next(void)
{
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

ssize_t getrandom(void *buf, size_t len, unsigned flags)
{
    (void)flags;
    pthread_mutex_lock(&lock);
    for (size_t i = 0; i < len; i += 8) {
        uint64_t v = next();
        memcpy((char *)buf + i, &v, len - i < 8 ? len - i : 8);
    }
    pthread_mutex_unlock(&lock);
    return (ssize_t)len;
}

static int64_t now_us(void) { return 1800000000ll * 1000000; }

int clock_gettime(clockid_t id, struct timespec *ts)
{
    if (id != CLOCK_REALTIME && id != CLOCK_REALTIME_COARSE) {
        static int (*real)(clockid_t, struct timespec *);
        if (!real)
            real = (int (*)(clockid_t, struct timespec *))dlsym(RTLD_NEXT, "clock_gettime");
        return real(id, ts);
    }
    int64_t t = now_us();
    ts->tv_sec = t / 1000000;
    ts->tv_nsec = (t % 1000000) * 1000;
    return 0;
}

int gettimeofday(struct timeval *tv, void *tz)
{
    (void)tz;
    int64_t t = now_us();
    tv->tv_sec = t / 1000000;
    tv->tv_usec = t % 1000000;
    return 0;
}

time_t time(time_t *out)
{
    time_t t = (time_t)(now_us() / 1000000);
    if (out)
        *out = t;
    return t;
}
