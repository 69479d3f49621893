#pragma once
// What the instrument tests share: controls of the real kinds that log every put and
// paint, components that make those controls, and the log's queries.
#include <QPainter>
#include <string>
#include <utility>
#include <vector>

#include "instruments/io_comp_component.h"
#include "tests/components/component_fixture.h"

// One entry of a control's log: a put (dispid and value) or a paint (dispid 4300, the
// point it painted at as "x,y").
struct SCtrlLogEntry {
    int32_t dispid;
    CtrlValue value;
};

// The control kind C, logging.
template <class C> class CLoggingCtrl : public C {
public:
    std::vector<SCtrlLogEntry> log;
    std::vector<std::string> mouse; // "down 3,4" ...
    // Whether the next controls made refuse their creation.
    static inline bool refuseCreation = false;

    bool CreateControl() override { return !refuseCreation; }

    // The values put into the dispid, in order.
    template <class T> std::vector<T> PutsOf(int32_t dispid) const {
        std::vector<T> values;
        for (const auto& entry : log)
            if (entry.dispid == dispid)
                if (const T* v = std::get_if<T>(&entry.value)) values.push_back(*v);
        return values;
    }
    // The position of the first put of the dispid after `from` in the log; -1 when none.
    int IndexOf(int32_t dispid, int from = 0) const {
        for (int i = from; i < static_cast<int>(log.size()); ++i)
            if (log[static_cast<size_t>(i)].dispid == dispid) return i;
        return -1;
    }

protected:
    void OnPut(int32_t dispid) override {
        log.push_back({dispid, this->Get(dispid)});
        C::OnPut(dispid);
    }
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override {
        const QTransform t = painter.worldTransform();
        log.push_back({CIoCompCtrl::kDispPaintTo, std::to_string(static_cast<int>(t.dx())) + "," +
                                                      std::to_string(static_cast<int>(t.dy())) +
                                                      (transparent ? " transparent" : "")});
        C::Paint(painter, width, height, transparent);
    }
    bool OnMouse(uint32_t message, uint32_t flags, int32_t x, int32_t y) override {
        const char* kind = message == kMsgLButtonDown ? "down" : message == kMsgLButtonUp ? "up" : "move";
        mouse.push_back(std::string(kind) + " " + std::to_string(x) + "," + std::to_string(y));
        C::OnMouse(message, flags, x, y);
        return message == kMsgLButtonDown;
    }
};

// The component class K, making the logging control of kind C as its own CreateControl
// would, counting the attempts.
template <class K, class C> class CLoggedInstrument : public K {
public:
    int creations = 0;

    void CreateControl() override {
        if (this->HasControl()) return;
        ++creations;
        this->template MakeControl<CLoggingCtrl<C>>(false);
    }
    CLoggingCtrl<C>* Log() {
        return this->WithControl([](CIoCompCtrl* c) { return dynamic_cast<CLoggingCtrl<C>*>(c); });
    }
};
