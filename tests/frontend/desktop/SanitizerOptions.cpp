// Sanitizer settings of the desktop tests.
//
// The GL driver's LLVM keeps thread-local storage that the leak checker of g++ 12 misreads when
// glibc allocates it on demand: it takes a bogus size from the block's header and crashes while
// scanning at exit. Not intercepting __tls_get_addr avoids that; those blocks stay reachable
// through each thread's own storage, so the checker still sees every leak.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
