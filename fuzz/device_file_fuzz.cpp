// libFuzzer harness for the user device files (".dds") and user protocol files (".ddp"):
// the bytes after the first are written to a file of the run's folder, which is read as
// a device file when the first byte is even and as a protocol file when it is odd; what
// it declares is made and destroyed. Nothing may crash, leak or run away, whatever the
// bytes.
//
// Start the corpus from the files in tests/fixtures/devices, each behind a byte that
// picks its kind: README.md (Fuzzing) shows how, and how to build and run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "comm/device_file_reader.h"
#include "comm/protocol_list.h"
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartFuzzRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 64 * 1024) return 0;
    const bool device = (data[0] & 1) == 0;
    const std::string path = StartFuzzRun() + (device ? "input.dds" : "input.ddp");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) __builtin_trap();
    if (std::fwrite(data + 1, 1, size - 1, file) != size - 1) __builtin_trap();
    std::fclose(file);

    if (device) {
        std::vector<std::unique_ptr<CDevice>> devices;
        std::vector<std::unique_ptr<CDeviceCommand>> commands;
        if (!ReadUserDeviceFile(path, devices, commands)) __builtin_trap();
    } else {
        CProtocolList protocols;
        if (!ReadUserProtocolFile(path, protocols)) __builtin_trap();
    }
    return 0;
}
