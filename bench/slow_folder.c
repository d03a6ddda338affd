/* A network folder's round trips on a local one: loaded with LD_PRELOAD, this
 * library holds up every call that touches a given folder (a path in it, or a
 * descriptor opened in it) for a set time before the call is made, as a file
 * server would answer it one round trip later. Calls on other files are not
 * held up, so a program's own start (its libraries, fonts, settings) runs at
 * the local disk's speed and only the folder's calls pay.
 *
 *   VELMIR_SLOW_FOLDER  the folder (absolute; several may be given, split by ':')
 *   VELMIR_SLOW_US      the delay of one call, in microseconds (default 0)
 *   VELMIR_SLOW_REPORT  a file to which the number of calls held up is added
 *                       at exit, one line "PID COUNT" per process
 *
 * It sees the calls a program makes through the C library's functions: open,
 * the stat family, read, write, close, fsync, fcntl, rename, unlink, access,
 * lseek, getdents64, the directory stream functions and the like. A call the
 * C library makes within another (realpath's look at each part of a path,
 * readdir's getdents) is counted with the function that made it where it
 * can be (readdir: once for its first entry and once for its end). Count
 * calls with strace -y where exactness matters; this library is for timing.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#define MAX_FOLDERS 4
#define MAX_FDS 65536

static char folders[MAX_FOLDERS][PATH_MAX];
static size_t folderLengths[MAX_FOLDERS];
static int folderCount;
static long delayNs;
static const char* reportPath;
static atomic_uchar trackedFds[MAX_FDS];
static atomic_long heldCalls;
static atomic_int ready;

/* Drops repeated and trailing slashes, so that paths compare as prefixes. */
static void tidy(char* path) {
    char* out = path;
    for (const char* in = path; *in; ++in)
        if (!(*in == '/' && out > path && out[-1] == '/'))
            *out++ = *in;
    while (out > path + 1 && out[-1] == '/')
        --out;
    *out = '\0';
}

static void report(void) {
    if (!reportPath)
        return;
    FILE* f = fopen(reportPath, "a");
    if (!f)
        return;
    fprintf(f, "%ld %ld\n", (long)getpid(), atomic_load(&heldCalls));
    fclose(f);
}

__attribute__((constructor)) static void setUp(void) {
    const char* list = getenv("VELMIR_SLOW_FOLDER");
    const char* us = getenv("VELMIR_SLOW_US");
    reportPath = getenv("VELMIR_SLOW_REPORT");
    delayNs = us ? strtol(us, NULL, 10) * 1000L : 0;
    if (list) {
        const char* p = list;
        while (*p && folderCount < MAX_FOLDERS) {
            const char* end = strchr(p, ':');
            size_t n = end ? (size_t)(end - p) : strlen(p);
            if (n > 0 && n < PATH_MAX) {
                memcpy(folders[folderCount], p, n);
                folders[folderCount][n] = '\0';
                tidy(folders[folderCount]);
                folderLengths[folderCount] = strlen(folders[folderCount]);
                ++folderCount;
            }
            p = end ? end + 1 : p + n;
        }
    }
    if (reportPath)
        atexit(report);
    atomic_store(&ready, 1);
}

static int inFolder(const char* absolute) {
    char path[PATH_MAX];
    if (strlen(absolute) >= sizeof path)
        return 0;
    strcpy(path, absolute);
    tidy(path);
    for (int i = 0; i < folderCount; ++i) {
        size_t n = folderLengths[i];
        if (strncmp(path, folders[i], n) == 0 && (path[n] == '\0' || path[n] == '/'))
            return 1;
    }
    return 0;
}

static int trackedFd(int fd) {
    return fd >= 0 && fd < MAX_FDS && atomic_load(&trackedFds[fd]);
}

static void track(int fd, int on) {
    if (fd >= 0 && fd < MAX_FDS)
        atomic_store(&trackedFds[fd], (unsigned char)on);
}

/* Whether a path, relative to dir, names something in the folder. */
static int touches(int dir, const char* path) {
    if (!atomic_load(&ready) || folderCount == 0 || !path)
        return 0;
    if (path[0] == '/')
        return inFolder(path);
    if (dir != AT_FDCWD)
        return trackedFd(dir);
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return 0;
    return inFolder(cwd);
}

static void hold(void) {
    atomic_fetch_add(&heldCalls, 1);
    if (delayNs <= 0)
        return;
    struct timespec t = {delayNs / 1000000000L, delayNs % 1000000000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) == EINTR) {
    }
}

#define REAL(name)                                                                                \
    static __typeof__(&name) real_##name;                                                         \
    if (!real_##name)                                                                             \
        real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name);

#define KEEP_ERRNO(expr)                                                                          \
    do {                                                                                          \
        int saved = errno;                                                                        \
        expr;                                                                                     \
        errno = saved;                                                                            \
    } while (0)

/* ---- opening and closing ---------------------------------------------------- */

static mode_t modeOf(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

static int opened(int fd, int slow) {
    if (fd >= 0)
        KEEP_ERRNO(track(fd, slow));
    return fd;
}

int openat(int dir, const char* path, int flags, ...) {
    REAL(openat);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeOf(flags, ap);
    va_end(ap);
    int slow = touches(dir, path);
    if (slow)
        hold();
    return opened(real_openat(dir, path, flags, mode), slow);
}

int openat64(int dir, const char* path, int flags, ...) {
    REAL(openat64);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeOf(flags, ap);
    va_end(ap);
    int slow = touches(dir, path);
    if (slow)
        hold();
    return opened(real_openat64(dir, path, flags, mode), slow);
}

int open(const char* path, int flags, ...) {
    REAL(open);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeOf(flags, ap);
    va_end(ap);
    int slow = touches(AT_FDCWD, path);
    if (slow)
        hold();
    return opened(real_open(path, flags, mode), slow);
}

int open64(const char* path, int flags, ...) {
    REAL(open64);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeOf(flags, ap);
    va_end(ap);
    int slow = touches(AT_FDCWD, path);
    if (slow)
        hold();
    return opened(real_open64(path, flags, mode), slow);
}

int close(int fd) {
    REAL(close);
    if (trackedFd(fd)) {
        hold();
        track(fd, 0);
    }
    return real_close(fd);
}

/* ---- calls on a descriptor ---------------------------------------------------- */

#define ON_FD(ret, name, params, args, fd)                                                        \
    ret name params {                                                                             \
        REAL(name);                                                                \
        if (trackedFd(fd))                                                                        \
            hold();                                                                               \
        return real_##name args;                                                                  \
    }

ON_FD(ssize_t, read, (int fd, void* buffer, size_t n), (fd, buffer, n), fd)
ON_FD(ssize_t, write, (int fd, const void* buffer, size_t n), (fd, buffer, n), fd)
ON_FD(ssize_t, pread64, (int fd, void* buffer, size_t n, off_t at), (fd, buffer, n, at), fd)
ON_FD(ssize_t, pwrite64, (int fd, const void* buffer, size_t n, off_t at), (fd, buffer, n, at), fd)
ON_FD(int, fsync, (int fd), (fd), fd)
ON_FD(int, fdatasync, (int fd), (fd), fd)
ON_FD(int, ftruncate, (int fd, off_t size), (fd, size), fd)
ON_FD(int, fchmod, (int fd, mode_t mode), (fd, mode), fd)
ON_FD(int, fchown, (int fd, uid_t uid, gid_t gid), (fd, uid, gid), fd)
ON_FD(off_t, lseek, (int fd, off_t at, int whence), (fd, at, whence), fd)
ON_FD(ssize_t, getdents64, (int fd, void* buffer, size_t n), (fd, buffer, n), fd)
ON_FD(int, fstat, (int fd, struct stat* st), (fd, st), fd)
ON_FD(int, fstat64, (int fd, struct stat64* st), (fd, st), fd)

int fcntl(int fd, int cmd, ...) {
    REAL(fcntl);
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    int slow = trackedFd(fd);
    if (slow)
        hold();
    int result = real_fcntl(fd, cmd, arg);
    if (slow && result >= 0 && (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC))
        KEEP_ERRNO(track(result, 1));
    return result;
}

/* ---- calls on a path ---------------------------------------------------------- */

#define ON_PATH(ret, name, params, args, dir, path)                                               \
    ret name params {                                                                             \
        REAL(name);                                                                \
        if (touches(dir, path))                                                                   \
            hold();                                                                               \
        return real_##name args;                                                                  \
    }

ON_PATH(int, stat, (const char* p, struct stat* st), (p, st), AT_FDCWD, p)
ON_PATH(int, lstat, (const char* p, struct stat* st), (p, st), AT_FDCWD, p)
ON_PATH(int, stat64, (const char* p, struct stat64* st), (p, st), AT_FDCWD, p)
ON_PATH(int, lstat64, (const char* p, struct stat64* st), (p, st), AT_FDCWD, p)
ON_PATH(int, access, (const char* p, int mode), (p, mode), AT_FDCWD, p)
ON_PATH(int, unlink, (const char* p), (p), AT_FDCWD, p)
ON_PATH(int, rename, (const char* from, const char* to), (from, to), AT_FDCWD, from)
ON_PATH(char*, realpath, (const char* p, char* out), (p, out), AT_FDCWD, p)
ON_PATH(ssize_t, readlink, (const char* p, char* out, size_t n), (p, out, n), AT_FDCWD, p)
ON_PATH(int, mkdir, (const char* p, mode_t mode), (p, mode), AT_FDCWD, p)

/* fstatat with an empty path and AT_EMPTY_PATH is a call on the descriptor. */
static int statAtTouches(int dir, const char* path) {
    return (path && path[0] == '\0') ? trackedFd(dir) : touches(dir, path);
}

#define ON_AT(ret, name, params, args, dir, path)                                                 \
    ret name params {                                                                             \
        REAL(name);                                                                \
        if (statAtTouches(dir, path))                                                             \
            hold();                                                                               \
        return real_##name args;                                                                  \
    }

ON_AT(int, fstatat, (int d, const char* p, struct stat* st, int f), (d, p, st, f), d, p)
ON_AT(int, fstatat64, (int d, const char* p, struct stat64* st, int f), (d, p, st, f), d, p)
ON_AT(int, statx, (int d, const char* p, int f, unsigned m, struct statx* st), (d, p, f, m, st), d,
      p)
ON_AT(int, faccessat, (int d, const char* p, int mode, int f), (d, p, mode, f), d, p)
ON_AT(int, unlinkat, (int d, const char* p, int f), (d, p, f), d, p)
ON_AT(int, renameat, (int d, const char* from, int d2, const char* to), (d, from, d2, to), d, from)
ON_AT(int, renameat2, (int d, const char* from, int d2, const char* to, unsigned f),
      (d, from, d2, to, f), d, from)
ON_AT(ssize_t, readlinkat, (int d, const char* p, char* out, size_t n), (d, p, out, n), d, p)

/* ---- directory streams ---------------------------------------------------------- */

/* A stream's first entry and its end each stand for one getdents. */
static atomic_uintptr_t firstReadOf[64];

static void expectFirstRead(DIR* dir) {
    for (int i = 0; i < 64; ++i) {
        uintptr_t none = 0;
        if (atomic_compare_exchange_strong(&firstReadOf[i], &none, (uintptr_t)dir))
            return;
    }
}

static int takeFirstRead(DIR* dir) {
    for (int i = 0; i < 64; ++i) {
        uintptr_t expected = (uintptr_t)dir;
        if (atomic_compare_exchange_strong(&firstReadOf[i], &expected, 0))
            return 1;
    }
    return 0;
}

DIR* opendir(const char* path) {
    REAL(opendir);
    int slow = touches(AT_FDCWD, path);
    if (slow) {
        hold(); /* open */
        hold(); /* fstat */
    }
    DIR* dir = real_opendir(path);
    if (dir && slow)
        KEEP_ERRNO((track(dirfd(dir), 1), expectFirstRead(dir)));
    return dir;
}

DIR* fdopendir(int fd) {
    REAL(fdopendir);
    int slow = trackedFd(fd);
    if (slow)
        hold(); /* fstat */
    DIR* dir = real_fdopendir(fd);
    if (dir && slow)
        KEEP_ERRNO(expectFirstRead(dir));
    return dir;
}

struct dirent* readdir(DIR* dir) {
    REAL(readdir);
    int slow = trackedFd(dirfd(dir));
    if (slow && takeFirstRead(dir))
        hold();
    struct dirent* entry = real_readdir(dir);
    if (slow && !entry)
        KEEP_ERRNO(hold());
    return entry;
}

int closedir(DIR* dir) {
    REAL(closedir);
    int fd = dirfd(dir);
    if (trackedFd(fd)) {
        hold();
        track(fd, 0);
        takeFirstRead(dir);
    }
    return real_closedir(dir);
}
