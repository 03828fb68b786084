#pragma once

// Fontconfig keeps its pattern caches for the life of the process and never
// frees them; LeakSanitizer would report them at exit of any test that asks
// it for a font by family (the fixed-pitch font, say). Include in exactly
// one source file of a test program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
