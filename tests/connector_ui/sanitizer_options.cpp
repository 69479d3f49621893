// The web engine's own code trips the sanitizers on the way: a delete of a size its new
// did not give, and blocks it keeps for the process's life. Neither is the program's.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libQt6WebEngineCore.so\n";
}
