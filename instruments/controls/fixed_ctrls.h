#pragma once
// The controls of the fixed-look instruments, shown in their own default state: the
// odometer (six wheels reading 000000, the last one light), the seven-segment display
// (four digits reading 0, the unlit segments dimmed), the sliding compass (a strip of
// headings round north under a fixed red mark), the sliding scale (a strip of values round
// 0 beside a fixed pointer), the tank (a cylinder half full), the thermometer (a tube and
// bulb with the column at 50 of 0 to 100) and the pipe, which has no paint method and so
// shows nothing. Each has its own dispids for size, the call after creation and (where it
// has one) the back colour; nothing else is put into them.
//
// Paints allocate nothing once warm: the label texts are made once for the program.
#include <QFont>

#include "instruments/controls/io_comp_ctrl.h"

class CiOdometerX : public CIoCompCtrl {
public:
    enum EDispid : int32_t { kEnableUpdates = 1, kAfterCreate = 17, kBackColor = 30, kWidth = 31, kHeight = 32 };
    CiOdometerX();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;

private:
    QFont m_font;
};

// The pipe: its paint draws nothing.
class CiPipeX : public CIoCompCtrl {
public:
    enum EDispid : int32_t { kAfterCreate = 49, kWidth = 82, kHeight = 83 };
    CiPipeX();

protected:
    void Paint(QPainter&, int32_t, int32_t, bool) override {}
};

class CiSevenSegmentX : public CIoCompCtrl {
public:
    enum EDispid : int32_t { kEnableUpdates = 6, kBackColor = 14, kAfterCreate = 23, kWidth = 32, kHeight = 33 };
    static constexpr int kDigits = 4;
    CiSevenSegmentX();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};

class CiSlidingCompassX : public CIoCompCtrl {
public:
    enum EDispid : int32_t { kBackColor = 50, kWidth = 61, kHeight = 62, kAfterCreate = 83 };
    CiSlidingCompassX();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;

private:
    QFont m_font;
};

class CiSlidingScaleX : public CIoCompCtrl {
public:
    enum EDispid : int32_t { kBackColor = 44, kWidth = 55, kHeight = 56, kAfterCreate = 77 };
    CiSlidingScaleX();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;

private:
    QFont m_font;
};

class CiTankX : public CIoCompCtrl {
public:
    enum EDispid : int32_t { kBackColor = 5, kAfterCreate = 30, kWidth = 48, kHeight = 49 };
    CiTankX();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};

class CiThermometerX : public CIoCompCtrl {
public:
    enum EDispid : int32_t { kBackColor = 9, kAfterCreate = 76, kWidth = 93, kHeight = 94 };
    CiThermometerX();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;

private:
    QFont m_font;
};
