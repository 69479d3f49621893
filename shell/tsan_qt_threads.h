#pragma once
// Under ThreadSanitizer only. Include once, in the program's (or test program's) main
// source, as it defines the process's pthread_create.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#include <dlfcn.h>
#include <pthread.h>

#include <cstring>

// The threads Qt starts for itself (its thread pool's, which split image conversions and
// scalings into bands, and the file dialog's folder reader) take their work from the
// thread that hands it over, and give it back, through Qt's own locks.
// Those are futexes in a Qt not built for the tool, so every hand-over looked like a race.
// What those threads touch is not recorded, so a race with one of them goes unseen; Qt's
// code that runs on our own threads (a QImage or QString copy of our buffers) is checked
// as ours is. No thread of ours is a QThread: every thread Qt's libraries start is Qt's.
extern "C" {
int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}

namespace {
struct SQtThreadStart {
    void* (*routine)(void*);
    void* argument;
};

void* RunQtThreadUnrecorded(void* raw) {
    const SQtThreadStart start = *static_cast<SQtThreadStart*>(raw);
    delete static_cast<SQtThreadStart*>(raw);
    __tsan_ignore_thread_begin();
    void* const result = start.routine(start.argument);
    __tsan_ignore_thread_end(); // the tool wants a thread to end as it began
    return result;
}

bool IsQtLibrary(void* address) {
    Dl_info info;
    return dladdr(address, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "/libQt6") != nullptr;
}
} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) {
    if (!IsQtLibrary(__builtin_return_address(0)))
        return __interceptor_pthread_create(thread, attributes, routine, argument);
    auto* start = new SQtThreadStart{routine, argument};
    const int result = __interceptor_pthread_create(thread, attributes, &RunQtThreadUnrecorded, start);
    if (result != 0) delete start;
    return result;
}
#endif
#endif
