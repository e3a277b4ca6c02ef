/*
 * Whole-process timer: runs two programs in interleaved pairs and prints,
 * for each pair and as medians, the wall time and peak memory of both and
 * the ratio second / first. Pairing cancels the drift of a shared machine:
 * both runs of a pair see the same load, and the order alternates so that
 * neither always runs on the warmer cache.
 *
 *   bench_timer ROUNDS -- FIRST [ARG...] -- SECOND [ARG...]
 */
#include "timer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Unmeasured pairs first: file cache, and under Wine the mapping of its
 * system libraries. */
enum { warm_up_rounds = 2 };

struct pair {
    struct run_figures first, second;
};

typedef double (*pair_figure)(const struct pair*);

static double first_wall(const struct pair* p) { return p->first.wall_ms; }
static double second_wall(const struct pair* p) { return p->second.wall_ms; }
static double first_peak(const struct pair* p) { return (double)p->first.peak_kib; }
static double second_peak(const struct pair* p) { return (double)p->second.peak_kib; }
static double wall_ratio(const struct pair* p) { return p->second.wall_ms / p->first.wall_ms; }
static double peak_ratio(const struct pair* p) { return (double)p->second.peak_kib / (double)p->first.peak_kib; }

static int compare_doubles(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

/* `scratch` has room for `count` values. */
static double median(const struct pair* pairs, int count, pair_figure figure, double* scratch)
{
    for (int i = 0; i < count; ++i) scratch[i] = figure(&pairs[i]);
    qsort(scratch, (size_t)count, sizeof *scratch, compare_doubles);
    return count % 2 ? scratch[count / 2] : (scratch[count / 2 - 1] + scratch[count / 2]) / 2;
}

static const char* base_name(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

static int run_pair(char** first, char** second, int second_goes_first, struct pair* pair)
{
    if (second_goes_first) {
        return run_program(second, &pair->second) || run_program(first, &pair->first) ? -1 : 0;
    }
    return run_program(first, &pair->first) || run_program(second, &pair->second) ? -1 : 0;
}

static int usage(void)
{
    fprintf(stderr, "usage: bench_timer ROUNDS -- FIRST [ARG...] -- SECOND [ARG...]\n");
    return 2;
}

int main(int argc, char** argv)
{
    if (argc < 6 || strcmp(argv[2], "--") != 0) return usage();
    const int rounds = atoi(argv[1]);
    char** first = argv + 3;
    char** second = NULL;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            argv[i] = NULL; /* ends the first program's arguments */
            second = argv + i + 1;
            break;
        }
    }
    if (rounds < 1 || second == NULL || *first == NULL || *second == NULL) return usage();

    struct pair* pairs = calloc((size_t)rounds, sizeof *pairs);
    double* values = calloc((size_t)rounds, sizeof *values);
    if (pairs == NULL || values == NULL) return 1;

    for (int i = 0; i < warm_up_rounds; ++i) {
        struct pair ignored;
        if (run_pair(first, second, i % 2, &ignored)) return 1;
    }
    const char* first_name = base_name(first[0]);
    const char* second_name = base_name(second[0]);
    printf("%-6s %12s %12s %12s %12s %8s %8s\n", "pair", "first ms", "first KiB", "second ms", "second KiB",
           "wall", "peak");
    for (int i = 0; i < rounds; ++i) {
        struct pair* p = &pairs[i];
        if (run_pair(first, second, i % 2, p)) return 1;
        printf("%-6d %12.3f %12lu %12.3f %12lu %8.3f %8.3f\n", i + 1, p->first.wall_ms, p->first.peak_kib,
               p->second.wall_ms, p->second.peak_kib, wall_ratio(p), peak_ratio(p));
    }

    printf("\nfirst: %s, second: %s, %d pairs\n", first_name, second_name, rounds);
    printf("median wall ms:    %s %.3f, %s %.3f\n", first_name, median(pairs, rounds, first_wall, values),
           second_name, median(pairs, rounds, second_wall, values));
    printf("median peak KiB:   %s %.0f, %s %.0f\n", first_name, median(pairs, rounds, first_peak, values),
           second_name, median(pairs, rounds, second_peak, values));
    printf("median wall ratio: %.3f\n", median(pairs, rounds, wall_ratio, values));
    printf("median peak ratio: %.3f\n", median(pairs, rounds, peak_ratio, values));
    free(values);
    free(pairs);
    return 0;
}
