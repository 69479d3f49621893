#pragma once
#include <cstdint>
#include <string>

class CArchive;
class CBroadcastable;

// The outside encryption library "SocketE.dll" (SocketE.so in the installation folder),
// C calling convention:
//   CS(n)                 the buffer size needed to encrypt n bytes (at least n; 0: cannot
//                         encrypt); CS(0) is the fixed overhead a receiver allows.
//   En(buf, n, key, len)  encrypts the n plain bytes at buf's start in place (buf holds
//                         CS(n) bytes); non-zero on success.
//   De(buf, k, key, len)  decrypts k cipher bytes in place, the plain payload at buf's
//                         start; non-zero on success.
extern "C" {
using SocketECipherSize = uint32_t (*)(uint32_t size);
using SocketEEncrypt = int32_t (*)(uint8_t* buffer, uint32_t size, const char* key, uint32_t keyLength);
using SocketEDecrypt = int32_t (*)(uint8_t* buffer, uint32_t size, const char* key, uint32_t keyLength);
}

// The four words after the leading counter of every encrypted payload: fixed, the same
// in every instance; they show that the payload was decrypted with the right key.
inline constexpr uint32_t kNetworkPacketCheckWords[4] = {0x4B564C4Eu, 0x9E3779B9u, 0x2545F491u, 0x6C078965u};

// Receivers refuse a packet whose cipher text is larger than this.
inline constexpr uint32_t kMaxNetworkCipherSize = 1048576;

// Sends (storing archive) or receives (loading archive) one object over an instance link.
//
// Without the encryption library the packet is the object in the dynamic-object form and
// the answer is 0. With it (probed once per process, on the first call) the packet is
// the cipher size, the plain size and the cipher text of: the packet counter, four marker
// words, the object, the counter again. Storing takes the next value of the process-wide
// counter (the first packet carries 1) and answers it; loading answers the counter read
// from the end of the payload.
//
// A received object must be a CBroadcastable; it is handed over in `object` only on
// success (the pointer is untouched otherwise). An encryption or decryption that the
// library refuses posts an alert and answers 0 (a refused received packet has still been
// read whole, so the link stays in step). A malformed packet, a payload whose markers
// are wrong (posting "Invalid network packet") or any archive failure raises the
// invalid-file exception.
double WrapNetworkPacket(CArchive& ar, CBroadcastable*& object, const std::string& key);
