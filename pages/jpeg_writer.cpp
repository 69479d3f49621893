#include "pages/jpeg_writer.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <unistd.h>

#include <jpeglib.h>

// libjpeg reports errors through its error manager's exit routine, which must not return;
// ours jumps back to Compress, the only frame between the call and libjpeg that holds
// nothing with a destructor. The output grows through a destination manager of ours
// straight in the caller's vector, so a warm writer reuses its capacity.
struct SJpegWriterState {
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    std::jmp_buf failure{};
    std::vector<uint8_t>* output = nullptr;
    bool created = false;
};

namespace {

constexpr size_t kFirstOutputSize = 64 * 1024;

SJpegWriterState& StateOf(j_common_ptr info) {
    return *static_cast<SJpegWriterState*>(info->client_data);
}

[[noreturn]] void OnError(j_common_ptr info) {
    std::longjmp(StateOf(info).failure, 1);
}

// Warnings (a corrupt table, say) are libjpeg's business; nothing is printed.
void OnMessage(j_common_ptr, int) {}

void InitDestination(j_compress_ptr info) {
    SJpegWriterState& state = StateOf(reinterpret_cast<j_common_ptr>(info));
    std::vector<uint8_t>& out = *state.output;
    // Only the bytes beyond the output's present size are cleared first, so a warm output
    // that held the last image is written over as it is.
    out.resize(std::max(out.capacity(), kFirstOutputSize));
    info->dest->next_output_byte = out.data();
    info->dest->free_in_buffer = out.size();
}

boolean GrowDestination(j_compress_ptr info) {
    SJpegWriterState& state = StateOf(reinterpret_cast<j_common_ptr>(info));
    std::vector<uint8_t>& out = *state.output;
    // libjpeg calls this only with the whole buffer used.
    const size_t used = out.size();
    bool grown = true;
    try {
        out.resize(used * 2);
    } catch (...) {
        grown = false;
    }
    if (!grown) OnError(reinterpret_cast<j_common_ptr>(info));
    info->dest->next_output_byte = out.data() + used;
    info->dest->free_in_buffer = out.size() - used;
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    SJpegWriterState& state = StateOf(reinterpret_cast<j_common_ptr>(info));
    state.output->resize(state.output->size() - info->dest->free_in_buffer);
}

bool SourceIsValid(const SJpegSource& source) {
    const size_t pixelSize = source.layout == EJpegPixels::Bgra ? 4 : 3;
    static_assert(kJpegMaxSide == JPEG_MAX_DIMENSION);
    return source.pixels && source.width > 0 && source.height > 0 && source.width <= kJpegMaxSide &&
           source.height <= kJpegMaxSide && source.stride >= static_cast<size_t>(source.width) * pixelSize;
}

// Holds no object with a destructor: OnError may jump back into it.
bool Compress(SJpegWriterState& state, const SJpegSource& source, int quality, bool fastDct) {
    jpeg_compress_struct& info = state.compress;
    if (setjmp(state.failure)) {
        jpeg_abort_compress(&info);
        return false;
    }
    info.image_width = static_cast<JDIMENSION>(source.width);
    info.image_height = static_cast<JDIMENSION>(source.height);
    if (source.layout == EJpegPixels::Bgra) {
        info.input_components = 4;
        info.in_color_space = JCS_EXT_BGRX;
    } else {
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
    }
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    info.dct_method = fastDct ? JDCT_IFAST : JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(source.pixels + source.stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

CJpegWriter::CJpegWriter() : m_state(std::make_unique<SJpegWriterState>()) {}

CJpegWriter::~CJpegWriter() {
    if (m_state->created) jpeg_destroy_compress(&m_state->compress);
}

bool CJpegWriter::Write(const SJpegSource& source, int quality, bool fastDct, std::vector<uint8_t>& output) {
    if (!SourceIsValid(source)) {
        output.clear();
        return false;
    }
    SJpegWriterState& state = *m_state;
    if (!state.created) {
        state.compress.err = jpeg_std_error(&state.errors);
        state.errors.error_exit = OnError;
        state.errors.emit_message = OnMessage;
        // The error handler finds the state through client_data, which creation keeps.
        state.compress.client_data = &state;
        if (setjmp(state.failure)) { // creation ran out of memory
            output.clear();
            return false;
        }
        jpeg_create_compress(&state.compress);
        state.destination.init_destination = InitDestination;
        state.destination.empty_output_buffer = GrowDestination;
        state.destination.term_destination = TermDestination;
        state.compress.dest = &state.destination;
        state.created = true;
    }
    state.output = &output;
    const bool written = Compress(state, source, quality, fastDct);
    state.output = nullptr;
    if (!written) output.clear();
    return written;
}

bool WriteJpeg(const SJpegSource& source, int quality, bool fastDct, std::vector<uint8_t>& output) {
    CJpegWriter writer;
    return writer.Write(source, quality, fastDct, output);
}

bool WriteJpegFile(const SJpegSource& source, int quality, bool fastDct, const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!WriteJpeg(source, quality, fastDct, bytes)) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    ::unlink(path.c_str());
    return false;
}
