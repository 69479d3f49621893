#pragma once
// What the operator instrument tests share: one application (the dialogs need widgets), a
// new document with the virtual connection "V" whose channels the instruments show and
// set, drawing into a picture, mouse messages for the instruments' controls and their own
// handlers, and a clock the test steps.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <string>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "core/object_registry.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "instruments/io_comp_component.h"
#include "pages/kv_dc.h"
#include "pages/window_message.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

// An instrument whose clock the test sets.
template <class T> class CSteppedClock : public T {
public:
    double m_dNow = 1000;

protected:
    double ClockTime() override { return m_dNow; }
};

// The expression's number in the current document; NaN when it fails.
inline double DocumentNumber(const std::string& text) {
    CFormulaList list;
    std::string error;
    CValue result;
    double number = std::nan("");
    if (CompileFormula(text, list, {}, {}, error) && EvaluateFormulaInDocument(&list, nullptr, result, &error))
        number = result.GetNumber();
    DeleteFormulaItems(list);
    return number;
}

// Assigns the number to the name as a script would.
inline void AssignNumber(CControlDoc& doc, const std::string& name, double number) {
    CChannelSpecifier spec;
    spec.SetText(name);
    CValue value;
    value.SetNumber(number);
    std::string error;
    ASSERT_TRUE(doc.GetConnectionList().SetOuterMember(spec, value, error)) << name << ": " << error;
}

// The application exists before the fixture's members.
struct SWithApplication : ::testing::Test {
    SWithApplication() { TestApplication(); }
};

class OperatorTest : public SWithApplication {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        CConnectionList& list = m_doc.GetConnectionList();
        CConnection* v = nullptr;
        if (!list.FindConnection("V", v)) list.AddConnection("V", "Not Used", 1, 1, "");
    }

    // A virtual channel V.<name> holding the number.
    void AddVirtual(const std::string& name, double number) {
        CVChannel channel;
        channel.Name = name;
        CConnection* v = nullptr;
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("V", v));
        ASSERT_TRUE(v->GetChannelList().AddOrUpdateChannel(channel, "V"));
        Assign("V." + name, number);
    }
    void Assign(const std::string& name, double number) { AssignNumber(m_doc, name, number); }
    static double Eval(const std::string& text) { return DocumentNumber(text); }
    // How many values V.<name> holds.
    uint32_t HistoryCount(const std::string& name) {
        CConnection* v = nullptr;
        CChannel* channel = nullptr;
        if (!m_doc.GetConnectionList().FindConnection("V", v) || !v->GetChannelList().FindChannel(name, channel))
            return 0;
        return channel->GetHistoryCount();
    }

    // One draw in the page's ordinary pass at the zoom.
    static QImage Draw(CComponent& component, double zoom = 1.0) {
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        CkvDC dc(&image);
        dc.m_dZoom = zoom;
        component.Draw(dc, false, false, nullptr);
        return image;
    }
    // A mouse message offered to the component as the page offers it (page pixels).
    static bool Offer(CComponent& component, uint32_t message, int32_t x, int32_t y, uint32_t flags = 0) {
        SWindowMessage m;
        m.message = message;
        m.x = x;
        m.y = y;
        m.flags = flags;
        return component.FilterMessage(m);
    }
    // A press and release at the point, through the instrument's forwarding.
    static void Click(CComponent& component, int32_t x, int32_t y) {
        Offer(component, kMsgLButtonDown, x, y, kMouseFlagLeftButton);
        Offer(component, kMsgLButtonUp, x, y);
    }
    // A value the component last put into its control (NaN without one or without a put).
    static double Put(CIoCompComponent& component, int32_t dispid) {
        return component.WithControl([dispid](CIoCompCtrl* control) {
            return control ? control->GetDouble(dispid, std::nan("")) : std::nan("");
        });
    }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
};
