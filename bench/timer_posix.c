/* The timer's native half: posix_spawn with a pipe on file descriptor 3,
 * on which the benchmark service writes the process's own peak resident
 * set (VmHWM, in KiB; see bench_service.c). */
#define _GNU_SOURCE
#include "timer.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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
    alarm_action.sa_handler = on_alarm; /* no SA_RESTART: waitpid must return */
    sigaction(SIGALRM, &alarm_action, NULL);

    int peak_pipe[2];
    if (pipe2(peak_pipe, O_CLOEXEC) != 0) {
        fprintf(stderr, "cannot create a pipe: %s\n", strerror(errno));
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    /* dup2 clears close-on-exec on the copy only. */
    posix_spawn_file_actions_adddup2(&actions, peak_pipe[1], 3);

    const double start = now_ms();
    pid_t child;
    const int spawn_error = posix_spawn(&child, argv[0], &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(peak_pipe[1]);
    if (spawn_error != 0) {
        close(peak_pipe[0]);
        fprintf(stderr, "cannot start %s: %s\n", argv[0], strerror(spawn_error));
        return -1;
    }
    alarm(run_limit_seconds);
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        fprintf(stderr, "%s still running after %d s: killed\n", argv[0], run_limit_seconds);
        kill(child, SIGKILL);
    }
    const double end = now_ms();
    alarm(0);
    char peak[32] = "";
    const ssize_t peak_length = read(peak_pipe[0], peak, sizeof peak - 1);
    close(peak_pipe[0]);
    if (waited < 0) {
        fprintf(stderr, "waiting for %s: %s\n", argv[0], strerror(errno));
        return -1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s did not end with status 0 (wait status %d)\n", argv[0], status);
        return -1;
    }
    if (peak_length <= 0) {
        fprintf(stderr, "%s did not report its peak memory on file descriptor 3\n", argv[0]);
        return -1;
    }
    figures->wall_ms = end - start;
    figures->peak_kib = strtoul(peak, NULL, 10);
    return 0;
}
