#pragma once
// The switch controls: the toggle, lever and rocker switches show an on or off state and
// flip it when pressed (while enabled), raising the change event; the three-way rocker and
// the quad switch spring back to the centre and report a push as a position of one step
// up or down (left or right), again at each repeat while the operator holds them.
#include "instruments/controls/io_comp_ctrl.h"

// A switch with a state (true = on) that a press flips while the switch is enabled.
class CTwoStateSwitchCtrl : public CIoCompCtrl {
public:
    static constexpr int32_t kState = 1;
    static constexpr int32_t kWidth = 20;
    static constexpr int32_t kHeight = 21;
    static constexpr int32_t kAfterCreate = 22;

    bool State() const { return GetBool(kState, false); }
    // The shown-state method: the state becomes the value (no change event).
    void ShowState(bool on) { PutBool(kState, on); }

protected:
    // enabledDispid -1: the switch is always enabled.
    CTwoStateSwitchCtrl(int32_t backColorDispid, int32_t enabledDispid);
    bool OnMouse(uint32_t message, uint32_t flags, int32_t x, int32_t y) override;

private:
    int32_t m_nEnabledDispid;
};

class CToggleSwitchCtrl : public CTwoStateSwitchCtrl {
public:
    enum EDispid : int32_t { kSetting = 5, kSwitchHeight = 6, kHorizontal = 7, kShowState = 11 };
    CToggleSwitchCtrl();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};

class CLeverSwitchCtrl : public CTwoStateSwitchCtrl {
public:
    enum EDispid : int32_t { kEnabled = 6, kShowState = 7, kBackColor = 23 };
    CLeverSwitchCtrl();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};

class CRockerSwitchCtrl : public CTwoStateSwitchCtrl {
public:
    enum EDispid : int32_t { kLEDColor = 4, kEnabled = 9, kShowState = 10, kBackColor = 23 };
    CRockerSwitchCtrl();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};

// A switch that reports pushes while held and springs back: `Held` is the push under way
// (0 none), `Repeat` reports it once more.
class CHeldSwitchCtrl : public CIoCompCtrl {
public:
    static constexpr int32_t kWidth = 20;
    static constexpr int32_t kHeight = 21;
    static constexpr int32_t kAfterCreate = 22;
    static constexpr int32_t kBackColor = 23;

    // Whether a push is held.
    bool Held() const { return m_nHeldX != 0 || m_nHeldY != 0; }
    // The held push reported again: its positions put back and true; false when none.
    bool Repeat();
    // The control's timing in milliseconds: the first repeat after the delay, then one
    // every rate.
    virtual int32_t RepeatDelay() const = 0;
    virtual int32_t RepeatRate() const = 0;

protected:
    explicit CHeldSwitchCtrl(const SIoCompDispids& dispids) : CIoCompCtrl(dispids) {}
    bool OnMouse(uint32_t message, uint32_t flags, int32_t x, int32_t y) override;
    // The push at the point (-1, 0 or 1 per axis); the enabled flag; the positions.
    virtual void PushAt(int32_t x, int32_t y, int32_t& dx, int32_t& dy) const = 0;
    virtual bool Enabled() const = 0;
    virtual void PutPush(int32_t dx, int32_t dy) = 0;

    int32_t m_nHeldX = 0;
    int32_t m_nHeldY = 0;
};

class CThreeWayRockerCtrl : public CHeldSwitchCtrl {
public:
    enum EDispid : int32_t { kRepeatDelay = 4, kRepeatRate = 5, kPosition = 6, kStep = 7, kEnabled = 11, kRecentre = 12 };
    CThreeWayRockerCtrl();

    double Position() const { return GetDouble(kPosition, 0.0); }
    // The centring method: the position becomes the value.
    void Recentre(double value) { PutDouble(kPosition, value); }
    int32_t RepeatDelay() const override { return GetInt(kRepeatDelay, 500); }
    int32_t RepeatRate() const override { return GetInt(kRepeatRate, 50); }

protected:
    void PushAt(int32_t x, int32_t y, int32_t& dx, int32_t& dy) const override;
    bool Enabled() const override { return GetBool(kEnabled, true); }
    void PutPush(int32_t dx, int32_t dy) override;
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};

class CQuadSwitchCtrl : public CHeldSwitchCtrl {
public:
    enum EDispid : int32_t {
        kRepeatDelay = 2,
        kRepeatRate = 3,
        kPositionX = 4,
        kPositionY = 5,
        kStepX = 6,
        kStepY = 7,
        kEnabled = 10,
        kRecentreX = 11,
        kRecentreY = 12,
    };
    CQuadSwitchCtrl();

    double PositionX() const { return GetDouble(kPositionX, 0.0); }
    double PositionY() const { return GetDouble(kPositionY, 0.0); }
    void RecentreX(double value) { PutDouble(kPositionX, value); }
    void RecentreY(double value) { PutDouble(kPositionY, value); }
    int32_t RepeatDelay() const override { return GetInt(kRepeatDelay, 500); }
    int32_t RepeatRate() const override { return GetInt(kRepeatRate, 50); }

protected:
    // Right and up are positive; the axis the point lies nearer to wins.
    void PushAt(int32_t x, int32_t y, int32_t& dx, int32_t& dy) const override;
    bool Enabled() const override { return GetBool(kEnabled, true); }
    void PutPush(int32_t dx, int32_t dy) override;
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};
