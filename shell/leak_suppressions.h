#pragma once
// The leak checker of sanitizer builds asks the program for this list at exit: the font
// configuration library keeps a cache block for the process's life, which Qt never
// frees. Include once, in the program's (or test program's) main source.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
