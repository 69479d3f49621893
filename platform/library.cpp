#include "platform/library.h"

#include <dlfcn.h>

#include "platform/install_folder.h"

std::string CNamedLibrary::MapFileName(std::string_view name) {
    // Only a plain file name: anything that could reach outside the installation
    // folder is refused.
    if (name.empty() || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
        name.find("..") != std::string_view::npos)
        return {};
    std::string file(name);
    if (file.size() > 4) {
        std::string suffix = file.substr(file.size() - 4);
        for (char& c : suffix)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (suffix == ".dll") file.replace(file.size() - 4, 4, ".so");
    }
    return file;
}

std::shared_ptr<CNamedLibrary> CNamedLibrary::Load(std::string_view name, std::string* why) {
    const std::string file = MapFileName(name);
    if (file.empty()) {
        if (why) *why = "\"" + std::string(name) + "\" is not a plain library file name";
        return nullptr;
    }
    const std::string folder = GetInstallationFolder();
    if (folder.empty()) {
        if (why) *why = "the installation folder is not known";
        return nullptr;
    }
    std::string path = folder + file;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        if (why) *why = error ? error : "\"" + path + "\" cannot be loaded";
        // A second call frees the calling thread's error record, which would otherwise
        // live until the thread ends, after a worker thread has announced its end.
        ::dlerror();
        return nullptr;
    }
    return std::shared_ptr<CNamedLibrary>(new CNamedLibrary(handle, std::move(path)));
}

CNamedLibrary::~CNamedLibrary() {
    if (m_handle) ::dlclose(m_handle);
}

void* CNamedLibrary::Symbol(const char* name) const {
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}
