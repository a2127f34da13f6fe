// Sanitizer settings of this test program, compiled in so every way of
// running it (ctest, by hand) gets them; ASAN_OPTIONS and LSAN_OPTIONS still
// override them.
#if defined(__SANITIZE_ADDRESS__)
// This program replaces the global operator new and delete with malloc and
// free (an allocation counter in the physics tests) but not the nothrow new
// that LLVM, under Mesa's llvmpipe, allocates with; ASan then reads every such
// pair as "operator new vs free". The replacement already hides real
// mismatches, so the check says nothing here.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "alloc_dealloc_mismatch=0";
}

// Leaks of the OpenGL, X11 and D-Bus libraries the window tests load.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options() {
    return "suppressions=" SKYDIVE_SOURCE_DIR "/tests/lsan.supp";
}
#endif
