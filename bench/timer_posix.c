/* The timer's native half: posix_spawn, and wait4 for the child's peak
 * resident set (ru_maxrss, in KiB on Linux). */
#define _GNU_SOURCE
#include "timer.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

/* A launcher that does not find the benchmark service sleeps for ever; the
 * alarm interrupts the wait so that the run fails instead of hanging. */
enum { run_limit_seconds = 30 };

static void on_alarm(int signal_number) { (void)signal_number; }

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int run_program(char** argv, struct run_figures* figures)
{
    struct sigaction alarm_action;
    memset(&alarm_action, 0, sizeof alarm_action);
    alarm_action.sa_handler = on_alarm; /* no SA_RESTART: wait4 must return */
    sigaction(SIGALRM, &alarm_action, NULL);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const double start = now_ms();
    pid_t child;
    const int spawn_error = posix_spawn(&child, argv[0], &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawn_error != 0) {
        fprintf(stderr, "cannot start %s: %s\n", argv[0], strerror(spawn_error));
        return -1;
    }
    alarm(run_limit_seconds);
    int status = 0;
    struct rusage usage;
    pid_t waited;
    while ((waited = wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
        fprintf(stderr, "%s still running after %d s: killed\n", argv[0], run_limit_seconds);
        kill(child, SIGKILL);
    }
    const double end = now_ms();
    alarm(0);
    if (waited < 0) {
        fprintf(stderr, "waiting for %s: %s\n", argv[0], strerror(errno));
        return -1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s did not end with status 0 (wait status %d)\n", argv[0], status);
        return -1;
    }
    figures->wall_ms = end - start;
    figures->peak_kib = (unsigned long)usage.ru_maxrss;
    return 0;
}
