// Sanitizer settings of this test program, compiled in so every way of
// running it (ctest, by hand) gets them; ASAN_OPTIONS and LSAN_OPTIONS still
// override them.
#if defined(__SANITIZE_ADDRESS__)
// Leaks of the OpenGL, X11 and D-Bus libraries the window tests load.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options() {
    return "suppressions=" SKYDIVE_SOURCE_DIR "/tests/lsan.supp";
}
#endif
