// Leak-checker suppressions for the widget tests: the system font library
// keeps its configuration caches for the life of the process; they are not
// the panel's allocations. Read by the leak checker of sanitised builds.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
