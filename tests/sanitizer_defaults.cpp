// Sanitizer settings of the sanitizer build (-DTB_SANITIZE=ON), built into every test program so that they hold
// however the program is started: by CTest, by hand or under a debugger.
extern "C" {

// lsan.supp leaves out what third-party libraries keep for the life of the process.
const char* __lsan_default_options()
{
    return "suppressions=" TB_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

// Undefined behaviour stops the test with a stack, so the failure names the line.
const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

}
