// Fontconfig keeps caches for the life of the process that the leak checker
// reports once text has been laid out; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
