// Linked into every test binary. The sanitizers cannot see inside the
// uninstrumented system libraries below, which synchronise internally.

// Fontconfig and Pango keep their font caches for the whole process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libharfbuzz.so\n"
         "leak:libglib-2.0.so\n";
}

// Pango initialises fontconfig on a thread of its own; the fake LAN device's
// server (Debian's compiled cpp-httplib) hands requests to its worker threads.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\nrace:libpangoft2-1.0.so\nrace:libpango-1.0.so\nrace:libglib-2.0.so\n"
         "race:libcpp-httplib.so\n";
}
