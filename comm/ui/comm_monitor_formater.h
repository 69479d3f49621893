#pragma once
#include "shell/editor/generic_formater.h"

// The colouring of the serial device's parse rules: "In" and "Out" (the text coming in
// and going out), the expression functions in three spellings, the operators, and number
// literals that run over digits, ".", time units and exponents.
class CCommMonitorFormater : public CQRGenericFormater {
public:
    CCommMonitorFormater();

    uint16_t ScanNumberLiteral(const char* text, int length, int* tokenStart, int* position) override;
};
