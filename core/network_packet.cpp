/*
 * Sends or receives one object over an archive, encrypted when the outside library offers all its
 * entry points and plain otherwise. The first call probes for the library, and the result holds
 * for the life of the process. An encrypted object is first serialized into a separate payload
 * archive between check values, then encrypted in place; loading reverses these steps and hands
 * over the object last. One process-wide state holds the library, its functions and the packet
 * counter.
 */
#include "core/network_packet.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/alert.h"
#include "core/broadcastable.h"
#include "core/object_clone.h"
#include "platform/archive.h"
#include "platform/library.h"
#include "core/alert_queue.h"

namespace {

constexpr const uint32_t (&kMarkers)[4] = kNetworkPacketCheckWords;

constexpr char kEncryptFailed[] = "Failed to send packet, encryption failed";
constexpr char kDecryptFailed[] = "Failed to decrypt packet";
constexpr char kInvalidPacket[] = "Invalid network packet";
constexpr char kEncrypting[] = "Encrypting network data";
constexpr size_t kStreamStep = 64 * 1024;

struct SPacketState {
    // Serialises the probe and every call into the library, which need not be reentrant.
    std::mutex lock;
    bool probed = false;
    std::shared_ptr<CNamedLibrary> library; // kept loaded for the life of the process
    // These point into the loaded library, so they are valid only while it stays loaded. They are
    // set during the probe and not changed afterwards.
    SocketEEncrypt encrypt = nullptr;
    SocketEDecrypt decrypt = nullptr;
    SocketECipherSize cipherSize = nullptr;
    double counter = 0; // only grows; each stored packet takes a value of its own
};

SPacketState& State() {
    static SPacketState state;
    return state;
}

// Probes for the library on the first call; true when all three entries exist.
bool Encrypting(SPacketState& state) {
    std::lock_guard guard(state.lock);
    if (!state.probed) {
        // Set before loading, so a failed probe is not repeated and the alert below is posted at
        // most once.
        state.probed = true;
        state.library = CNamedLibrary::Load("SocketE.dll");
        if (state.library) {
            state.encrypt = state.library->Function<SocketEEncrypt>("En");
            state.decrypt = state.library->Function<SocketEDecrypt>("De");
            state.cipherSize = state.library->Function<SocketECipherSize>("CS");
        }
        if (state.encrypt && state.decrypt && state.cipherSize) PostAlertText(kEncrypting, 0, 0);
    }
    // A library that lacks one entry counts as absent. Nothing in the packet tells which form it
    // has, so both ends of a link must reach the same answer.
    return state.encrypt && state.decrypt && state.cipherSize;
}

double StoreEncrypted(SPacketState& state, CArchive& ar, CBroadcastable* object, const std::string& key) {
    double counter;
    {
        std::lock_guard guard(state.lock);
        // Taken before the size checks and the encryption, so a packet that is then refused leaves
        // a gap in the numbers.
        counter = ++state.counter;
    }
    CArchive payload;
    payload << counter;
    for (uint32_t marker : kMarkers)
        payload << marker;
    SerializeDynamicObject(payload, object);
    payload << counter;
    std::vector<uint8_t> plain = payload.TakeBytes();

    // A payload the receiver would refuse is not sent at all: a refused packet would
    // end the link, while a dropped one only loses this object.
    if (plain.size() > kMaxNetworkCipherSize) {
        PostAlert(kEncryptFailed);
        return 0;
    }
    // The limit check above keeps the size far below the 32-bit range, so the cast loses nothing.
    const auto plainSize = static_cast<uint32_t>(plain.size());
    const uint32_t cipherSize = state.cipherSize(plainSize);
    if (cipherSize == 0 || cipherSize < plainSize || cipherSize > kMaxNetworkCipherSize) {
        PostAlert(kEncryptFailed);
        return 0;
    }
    // Encryption works in place and needs the full cipher size as room. The size is at least
    // plainSize, so this never cuts the payload.
    plain.resize(cipherSize);
    int32_t encrypted;
    {
        std::lock_guard guard(state.lock);
        encrypted = state.encrypt(plain.data(), plainSize, key.data(), static_cast<uint32_t>(key.size()));
    }
    if (!encrypted) {
        PostAlert(kEncryptFailed);
        return 0;
    }
    // The first write to the link's archive: every refusal above returns with nothing sent.
    ar << cipherSize << plainSize;
    ar.Write(plain.data(), cipherSize);
    return counter;
}

double LoadEncrypted(SPacketState& state, CArchive& ar, CBroadcastable*& object, const std::string& key) {
    uint32_t cipherSize = 0;
    uint32_t plainSize = 0;
    ar >> cipherSize >> plainSize;
    // Held in 64 bits so that the sum below cannot wrap. If the overhead were 16, a plain size of
    // 100 would allow at most 117 cipher bytes.
    const uint64_t overhead = state.cipherSize(0);
    if (cipherSize == 0 || cipherSize > kMaxNetworkCipherSize || plainSize > cipherSize ||
        cipherSize > overhead + plainSize + 1)
        ThrowInvalidFile("packet header out of range");

    ar.Require(cipherSize);
    // Over a stream the announced size is not known to be there: the buffer grows only
    // as the bytes arrive.
    std::vector<uint8_t> buffer;
    // Grows by at most 64 KiB a step: 150000 bytes arrive as 65536, 65536 and 18928.
    while (buffer.size() < cipherSize) {
        const size_t have = buffer.size();
        buffer.resize(std::min<size_t>(cipherSize, have + kStreamStep));
        ar.Read(buffer.data() + have, buffer.size() - have);
    }
    int32_t decrypted;
    {
        std::lock_guard guard(state.lock);
        decrypted = state.decrypt(buffer.data(), cipherSize, key.data(), static_cast<uint32_t>(key.size()));
    }
    if (!decrypted) {
        PostAlert(kDecryptFailed);
        return 0;
    }

    // Drops what follows the plain payload. plainSize was checked against cipherSize, so this can
    // only shrink the buffer.
    buffer.resize(plainSize);
    CArchive payload(std::move(buffer));
    payload.m_pfnAllowClass = ar.m_pfnAllowClass; // the sender's classes are checked inside too
    double leading = 0;
    // Read to move past it to the markers; the answer is the counter at the payload's end.
    payload >> leading;
    for (uint32_t expected : kMarkers) {
        uint32_t marker = 0;
        payload >> marker;
        if (marker != expected) {
            PostAlert(kInvalidPacket);
            ThrowInvalidFile("packet markers differ");
        }
    }
    CBroadcastable* loaded = nullptr;
    SerializeDynamicObject(payload, loaded, KV_RUNTIME_CLASS(CBroadcastable));
    // Owns the object while the last counter is read, so a throw there frees it and leaves the
    // caller's pointer untouched.
    std::unique_ptr<CBroadcastable> owned(loaded);
    double counter = 0;
    payload >> counter;
    object = owned.release();
    return counter;
}

} // namespace

double WrapNetworkPacket(CArchive& ar, CBroadcastable*& object, const std::string& key) {
    SPacketState& state = State();
    try {
        // Probed before the direction is looked at, so sending and receiving choose the form by
        // the same test.
        const bool encrypting = Encrypting(state);
        if (ar.IsStoring()) {
            if (!encrypting) {
                SerializeDynamicObject(ar, object);
                return 0;
            }
            return StoreEncrypted(state, ar, object, key);
        }
        if (!encrypting) {
            // Loaded into a local first, so a failed read does not change the caller's pointer.
            CBroadcastable* loaded = nullptr;
            SerializeDynamicObject(ar, loaded, KV_RUNTIME_CLASS(CBroadcastable));
            object = loaded;
            return 0;
        }
        return LoadEncrypted(state, ar, object, key);
    } catch (...) {
        // Callers thus see one kind of exception, whatever was thrown inside. This path returns no
        // value, so the call must leave by throwing.
        object_clone_detail::RethrowAsInvalidFile();
    }
}
