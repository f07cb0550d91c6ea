// Sanitizer settings of the sanitizer build (-DTB_SANITIZE=ON), built into every test program so that they hold
// however the program is started: by CTest, by hand or under a debugger.
extern "C" {

// The runtime's watch over __tls_get_addr (GCC up to 13) now and then takes a dynamic TLS block, such as those of
// the ImageMagick module the programs load, for an old glibc header, and LeakSanitizer's tracer then dies at exit
// ("Tracer caught signal 11") after a test that passed. Without the watch, those blocks are not scanned for
// pointers; nothing of the program's own lives only there.
const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

// lsan.supp leaves out what third-party libraries keep for the life of the process.
const char* __lsan_default_options()
{
    return "suppressions=" TB_LSAN_SUPPRESSIONS ":print_suppressions=0:intercept_tls_get_addr=0";
}

// Undefined behaviour stops the test with a stack, so the failure names the line.
const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

}
