// Fontconfig keeps its configuration for the life of the process and frees it
// only at FcFini, which Qt never calls: LeakSanitizer would report it for
// every test that draws text.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
