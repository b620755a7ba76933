// The options every test program and fuzz target of a sanitizer build starts
// with, so that it judges its own run however it is started: by ctest alone,
// by hand, or by tools/fuzz.sh. Any report that is not suppressed ends the
// program with a failure. Options in ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS
// or TSAN_OPTIONS still override these one by one.
//
// Undefined behaviour stays recoverable in the compiled code so that the
// suppressions (which only name code in JUCE) keep working; halt_on_error
// makes every report that is not suppressed fatal instead.
//
// The runtime calls these before anything else is set up; this file is built
// without instrumentation (cmake/SanitizerOptions.cmake).

#ifndef VONTA_SANITIZER_FILES
 #error "VONTA_SANITIZER_FILES names the folder of the suppression files"
#endif

// A program that needs more options than the others is built with a copy of
// this file that appends them (its VONTA_ASAN_OPTIONS property in CMake).
#ifndef VONTA_PROGRAM_ASAN_OPTIONS
 #define VONTA_PROGRAM_ASAN_OPTIONS ""
#endif

#define VONTA_SANITIZER_DEFAULTS extern "C" __attribute__ ((visibility ("default"), used)) const char*

// The runtime's own record of each thread's dynamic thread-local blocks (those
// of loaded bundles) is left off: for a block that starts 16 bytes into a page
// it reads the allocator's chunk header as the block's bounds, and the leak
// check dies scanning them. The blocks are still scanned: this C library takes
// them from the heap and lists them in the thread's descriptor, which the check
// reaches from the thread's stack and from the loader's own records.
VONTA_SANITIZER_DEFAULTS __asan_default_options()
{
    return "detect_leaks=1:intercept_tls_get_addr=0" VONTA_PROGRAM_ASAN_OPTIONS;
}

VONTA_SANITIZER_DEFAULTS __lsan_default_options()
{
    return "suppressions=" VONTA_SANITIZER_FILES "/lsan.supp:print_suppressions=0";
}

VONTA_SANITIZER_DEFAULTS __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" VONTA_SANITIZER_FILES "/ubsan.supp";
}

VONTA_SANITIZER_DEFAULTS __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1";
}
