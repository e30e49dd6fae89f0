/* The program users start, `vellora`: it holds back the stop signals (SIGINT, SIGTERM, SIGHUP) and
 * runs the application, `vellora-app`, in its place.
 *
 * Before the application's first line runs, the system loader spends tens of milliseconds (more
 * on a busy machine) binding the Qt libraries, and a stop signal that came then would end the
 * process at once, its session unsaved. Held back, such a signal stays pending through exec, and
 * the application lets it through once its handler is installed, first thing in main(), so it
 * quits as asked and saves. This program uses the C library alone, so that it loads in a fraction
 * of a millisecond.
 *
 * The application lies beside this program (the build folder) or in the installed libexec folder,
 * VELLORA_LIBEXEC_FROM_BIN relative to it. */

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#ifndef VELLORA_LIBEXEC_FROM_BIN
#define VELLORA_LIBEXEC_FROM_BIN "../libexec"
#endif

static const char kApplication[] = "vellora-app";

/* This program's folder, from the kernel's record of it or else from how it was called. */
static int ownFolder(const char* argv0, char* folder, size_t size)
{
    ssize_t length = readlink("/proc/self/exe", folder, size - 1);
    if (length <= 0) {
        if (argv0 == NULL || strchr(argv0, '/') == NULL || strlen(argv0) >= size)
            return 0;
        length = (ssize_t)strlen(argv0);
        memcpy(folder, argv0, (size_t)length);
    }
    folder[length] = '\0';
    char* slash = strrchr(folder, '/');
    if (slash == NULL)
        return 0;
    *slash = '\0';
    return 1;
}

int main(int argc, char** argv)
{
    (void)argc;
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    sigprocmask(SIG_BLOCK, &stops, NULL);

    char folder[PATH_MAX];
    if (!ownFolder(argv[0], folder, sizeof folder)) {
        fprintf(stderr, "vellora: cannot tell which folder this program is in\n");
        return 127;
    }
    const char* const places[] = {"", VELLORA_LIBEXEC_FROM_BIN "/"};
    int error = ENOENT;
    for (size_t i = 0; i < sizeof places / sizeof places[0]; ++i) {
        char path[PATH_MAX];
        if (snprintf(path, sizeof path, "%s/%s%s", folder, places[i], kApplication) >= (int)sizeof path)
            continue;
        execv(path, argv);
        if (errno != ENOENT)
            error = errno;
    }
    fprintf(stderr, "vellora: cannot run %s from %s: %s\n", kApplication, folder, strerror(error));
    return 127;
}
