/*
 * The least a launcher can do: load the service library by its bare name,
 * resolve start_service, call it with two fixed strings and sleep for ever.
 * No options, no logging, no error reports. tovel_mira's start-up is
 * measured against this program, so it must stay this small. The root is
 * the working directory, so that each test that hosts a service here gets
 * a folder of its own.
 */
#include <tovel_mira/service.h>

#if defined(_WIN32)
#include <windows.h>

int main(void)
{
    HMODULE library = LoadLibraryExW(L"tovel_mira.dll", NULL, 0);
    if (library != NULL) {
        start_service_fn start = (start_service_fn)(void (*)(void))GetProcAddress(library, "start_service");
        if (start != NULL) start(".", "Unknown");
    }
    for (;;) Sleep(1000);
}

#else
#include <dlfcn.h>
#include <time.h>

int main(void)
{
    void* library = dlopen("libtovel_mira.so", RTLD_NOW);
    if (library != NULL) {
        start_service_fn start;
        /* dlsym returns an object pointer; POSIX guarantees the conversion. */
        *(void**)&start = dlsym(library, "start_service");
        if (start != NULL) start(".", "Unknown");
    }
    for (;;) {
        struct timespec second = {1, 0};
        nanosleep(&second, NULL);
    }
}
#endif
