#pragma once
// Window texts of a library the program loads (a plug-in's or the connector's dialogs):
// such a library links nothing of the program, so it finds the program's language-pack
// lookup by its plain name at run time. Loaded by a program without it (a test), it
// shows its English texts.
#include <dlfcn.h>

// The plain name under which the program exports ResourceText.
inline constexpr char kResourceTextSymbol[] = "KvResourceText";

namespace loaded_library {

inline const char* ResourceText(int id, const char* english) {
    using Lookup = const char* (*)(int, const char*);
    static const Lookup lookup = reinterpret_cast<Lookup>(dlsym(RTLD_DEFAULT, kResourceTextSymbol));
    return lookup ? lookup(id, english) : english;
}

} // namespace loaded_library
