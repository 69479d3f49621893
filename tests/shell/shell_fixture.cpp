/*
 * Points descriptor 2 at a file in the object's own temporary folder, keeps a duplicate of the old
 * target, and puts it back on destruction.
 */
#include "tests/shell/shell_fixture.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "shell/leak_suppressions.h"

CStandardErrorCapture::CStandardErrorCapture() {
    // Flushed first, so text buffered earlier still reaches the old target.
    std::fflush(stderr);
    m_saved = dup(2);
    const int file = open((m_dir.Path() + "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    close(file);
}

CStandardErrorCapture::~CStandardErrorCapture() {
    std::fflush(stderr);
    dup2(m_saved, 2);
    close(m_saved);
}

std::string CStandardErrorCapture::Text() const {
    std::fflush(stderr);
    std::ifstream file(m_dir.Path() + "stderr");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
