#pragma once
#include <cstdint>

#include "core/exposer.h"

// A number truncated toward zero into a 64-bit two's-complement integer. NaN, the
// infinities and anything outside the 64-bit range become INT64_MIN (low bytes 0) instead
// of an undefined conversion.
int64_t TruncateTo64(double number);

// "From": numbers into the bytes of a binary encoding (one array element per byte, 0 to
// 255), and rows of bit flags into numbers. Stateless; members run on the caller's thread.
class CFromObject : public CExposer {
public:
    CFromObject();
    ~CFromObject() override;
};

// "To": rows of bytes back into numbers, and numbers into rows of bits. Each member reads
// back exactly what the "From" member of the same name writes.
class CToObject : public CExposer {
public:
    CToObject();
    ~CToObject() override;
};
