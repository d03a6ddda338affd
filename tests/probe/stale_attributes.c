/* A network client's attribute cache, for tests: loaded with LD_PRELOAD, this
 * library answers a stat of one file (stat, lstat, fstatat, statx by its
 * absolute path) from a copy of its attributes that it takes again only
 * every VELMIR_STALE_SECONDS seconds, unless the file has been opened by that
 * path since the copy was taken. So an NFS client with its default mount
 * options answers a stat for seconds after another computer replaced the
 * file, and checks with the server at every open (close-to-open).
 *
 *   VELMIR_STALE_FILE     the file (absolute path)
 *   VELMIR_STALE_SECONDS  how long a copy of its attributes is used (default 30)
 *
 * A stat of the open descriptor (fstat) is not held back: the open has just
 * checked with the server.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>

static char file[PATH_MAX];
static long seconds = 30;

static pthread_mutex_t cacheMutex = PTHREAD_MUTEX_INITIALIZER;
static int cached;
static struct stat copy;
static int copyResult;
static int copyErrno;
static time_t copiedAt;

__attribute__((constructor)) static void setUp(void) {
    const char* f = getenv("VELMIR_STALE_FILE");
    const char* s = getenv("VELMIR_STALE_SECONDS");
    if (f && strlen(f) < sizeof file)
        strcpy(file, f);
    if (s)
        seconds = strtol(s, NULL, 10);
}

#define REAL(name)                                                                                \
    static __typeof__(&name) real_##name;                                                         \
    if (!real_##name)                                                                             \
        real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name);

static int isTheFile(int dir, const char* path) {
    (void)dir;
    return file[0] && path && path[0] == '/' && strcmp(path, file) == 0;
}

static time_t now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec;
}

/* The attributes as the cache holds them, taken again when the copy is too
 * old (or there is none). */
static int cachedStat(struct stat* out) {
    REAL(fstatat);
    pthread_mutex_lock(&cacheMutex);
    if (!cached || now() - copiedAt >= seconds) {
        copyResult = real_fstatat(AT_FDCWD, file, &copy, 0);
        copyErrno = copyResult == 0 ? 0 : errno;
        copiedAt = now();
        cached = 1;
    }
    int result = copyResult;
    if (result == 0)
        *out = copy;
    else
        errno = copyErrno;
    pthread_mutex_unlock(&cacheMutex);
    return result;
}

static void forget(void) {
    pthread_mutex_lock(&cacheMutex);
    cached = 0;
    pthread_mutex_unlock(&cacheMutex);
}

int stat(const char* path, struct stat* st) {
    REAL(stat);
    return isTheFile(AT_FDCWD, path) ? cachedStat(st) : real_stat(path, st);
}

int lstat(const char* path, struct stat* st) {
    REAL(lstat);
    return isTheFile(AT_FDCWD, path) ? cachedStat(st) : real_lstat(path, st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
    REAL(fstatat);
    return isTheFile(dir, path) ? cachedStat(st) : real_fstatat(dir, path, st, flags);
}

int statx(int dir, const char* path, int flags, unsigned mask, struct statx* st) {
    REAL(statx);
    if (!isTheFile(dir, path))
        return real_statx(dir, path, flags, mask, st);
    struct stat s;
    if (cachedStat(&s) != 0)
        return -1;
    memset(st, 0, sizeof *st);
    st->stx_mask = STATX_BASIC_STATS;
    st->stx_mode = (unsigned short)s.st_mode;
    st->stx_ino = s.st_ino;
    st->stx_size = (unsigned long long)s.st_size;
    st->stx_nlink = (unsigned)s.st_nlink;
    st->stx_uid = s.st_uid;
    st->stx_gid = s.st_gid;
    st->stx_mtime.tv_sec = s.st_mtim.tv_sec;
    st->stx_mtime.tv_nsec = (unsigned)s.st_mtim.tv_nsec;
    st->stx_ctime.tv_sec = s.st_ctim.tv_sec;
    st->stx_ctime.tv_nsec = (unsigned)s.st_ctim.tv_nsec;
    st->stx_dev_major = major(s.st_dev);
    st->stx_dev_minor = minor(s.st_dev);
    return 0;
}

/* An open checks with the server: the next stat takes the attributes anew. */
static int opened(int dir, const char* path, int fd) {
    if (fd >= 0 && isTheFile(dir, path))
        forget();
    return fd;
}

static mode_t modeOf(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
    REAL(open);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeOf(flags, ap);
    va_end(ap);
    return opened(AT_FDCWD, path, real_open(path, flags, mode));
}

int openat(int dir, const char* path, int flags, ...) {
    REAL(openat);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeOf(flags, ap);
    va_end(ap);
    return opened(dir, path, real_openat(dir, path, flags, mode));
}
