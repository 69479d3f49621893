#pragma once
// The leak checker of sanitizer builds asks the program for this list at exit. Each entry
// is memory a system library keeps for the process's life, which nothing in the program
// can free:
// - the font configuration library keeps a cache block, which Qt never frees;
// - the message bus library keeps the read buffer of the bus connection that Qt's bus
//   thread opens on a desktop platform (for accessibility, the platform theme and its
//   file dialogs), since Qt never closes that connection at exit.
// Include once, in the program's (or test program's) main source.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
