#ifndef TOVEL_MIRA_BENCH_TIMER_H
#define TOVEL_MIRA_BENCH_TIMER_H
/* One whole-process run: the platform half starts a program, waits for it
 * and reads what the system recorded about it. */

struct run_figures {
    double wall_ms;         /* from just before the start to its end */
    unsigned long peak_kib; /* the process's peak resident memory */
};

/* Runs argv[0] (a path, not searched for) with argv and without standard
 * streams of its own. Returns 0 and fills `figures` when the program ended
 * as the benchmark service ends it; otherwise prints why on stderr and
 * returns -1. */
int run_program(char** argv, struct run_figures* figures);

#endif
