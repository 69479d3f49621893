// libFuzzer harness for instance-link packets: the bytes arrive on a connected socket as
// a peer sends them, and the link's reader takes packets from them until they run out.
// An even first byte reads as a link server does (a password packet first, then any
// link class), an odd one as a link client does (any link class at once). Each object
// read is sent on as a packet again and read back, as the broadcast engine forwards what
// it receives. Whatever the bytes, reading ends with the archive's or the file's
// exceptions: nothing may crash, leak, run away or throw anything else, and what was
// read must cross a link again.
//
// Without the encryption library in the installation folder the packets are plain
// archived objects. `link_packet_fuzz --write-seeds=DIR` writes one packet of every link
// class into DIR, as a start for the corpus. Build and run: README.md (Fuzzing).
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "channels/value_data.h"
#include "core/broadcastable.h"
#include "core/network_packet.h"
#include "document/link_stream.h"
#include "document/password.h"
#include "expr/value.h"
#include "fuzz/fuzz_run.h"
#include "platform/archive.h"

namespace {

constexpr char kPassword[] = "fuzz";
// Larger inputs add time, not reach; this much fits a socket's buffer whole.
constexpr size_t kMaxInput = 64 * 1024;

// The object as one packet, as a writer sends it.
std::vector<uint8_t> Packet(CBroadcastable* object) {
    CArchive ar;
    ar.m_pfnAllowClass = &IsLinkClass;
    WrapNetworkPacket(ar, object, kPassword);
    return ar.TakeBytes();
}

// The object sent on and read back: it must load again, as the same class.
void SendOn(CBroadcastable* object) {
    CArchive in(Packet(object));
    in.m_pfnAllowClass = &IsLinkClass;
    CBroadcastable* again = nullptr;
    try {
        WrapNetworkPacket(in, again, kPassword);
    } catch (const CFileException& e) {
        std::fprintf(stderr, "%s does not read back: %s\n", object->GetRuntimeClass()->m_lpszClassName,
                     e.what());
        __builtin_trap();
    }
    const std::unique_ptr<CBroadcastable> owned(again);
    if (!again || again->GetRuntimeClass() != object->GetRuntimeClass()) __builtin_trap();
}

void WriteSeeds(const std::string& folder) {
    std::vector<std::unique_ptr<CBroadcastable>> objects;
    auto password = std::make_unique<CPassword>();
    password->SetPassword(kPassword);
    objects.push_back(std::move(password));
    CValue value;
    for (int row = 0; row < 3; ++row)
        value.SetNumberAt(row * 1.5, 1.7e9 + row, static_cast<uint32_t>(row), 0, 0);
    objects.push_back(std::make_unique<CValueData>("Temp", value));
    for (const CRuntimeClass* cls : CRuntimeClass::AllClasses()) {
        if (!IsLinkClass(cls)) continue;
        std::unique_ptr<CObject> made(cls->CreateObject());
        if (dynamic_cast<CBroadcastable*>(made.get()))
            objects.emplace_back(static_cast<CBroadcastable*>(made.release()));
    }
    // A server's road: the password, then each object; a client's: each object alone.
    const std::vector<uint8_t> first = Packet(objects[0].get());
    int index = 0;
    for (const auto& object : objects) {
        std::vector<uint8_t> packet;
        try {
            packet = Packet(object.get());
        } catch (const CFileException&) {
            continue; // a class whose empty object is not sent
        }
        for (const char road : {0, 1}) {
            std::string seed(1, road);
            if (road == 0) seed.append(first.begin(), first.end());
            seed.append(packet.begin(), packet.end());
            WriteSeed(folder, index++, seed);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartFuzzRun();
    WriteSeedsWhenAsked(*argc, *argv, &WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxInput) return 0;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) __builtin_trap();
    // The peer's bytes, whole, then its end of the connection.
    size_t sent = 1;
    while (sent < size) {
        const ssize_t put = ::send(ends[1], data + sent, size - sent, MSG_NOSIGNAL);
        if (put <= 0) __builtin_trap();
        sent += static_cast<size_t>(put);
    }
    ::close(ends[1]);

    const bool server = (data[0] & 1) == 0;
    CLinkStream stream(ends[0], CArchive::load);
    stream.SetPasswordOnly(server);
    try {
        for (;;) {
            std::unique_ptr<CBroadcastable> object;
            if (!stream.ReadObject(kPassword, object, "")) break;
            // A server takes any link class once the password is in; the fuzzer need not
            // find the right one first.
            stream.SetPasswordOnly(false);
            SendOn(object.get());
        }
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    }
    return 0;
}
