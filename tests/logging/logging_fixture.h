#pragma once
// Shared set-up of the logging tests: a document (write cycles need one), a set whose
// writer never wakes by itself, script calls and points stamped in the past.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "document/control_doc.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "logging/logging.h"
#include "platform/archive.h"
#include "tests/support/archive_bytes.h"

// Runs a script member call or read ("AddChannel(\"In\")", "Running") on the object.
inline int Call(CExposer& object, const std::string& text, CValue* result = nullptr, std::string* error = nullptr) {
    CChannelSpecifier spec;
    spec.SetText(text);
    CValue scratch;
    std::string message;
    return object.GetMember(spec, result ? *result : scratch, error ? *error : message);
}

inline Bytes Store(CObject& object) {
    CArchive ar;
    object.Serialize(ar);
    return ar.TakeBytes();
}

// Loads the bytes into the object, which must take every one.
inline void Load(CObject& object, const Bytes& bytes) {
    CArchive ar(bytes);
    object.Serialize(ar);
    EXPECT_EQ(ar.BytesLeft(), 0u);
}

// One number with its time, passed where a value is taken.
struct Point {
    Point(double number, double time) { value.SetNumber(number, time); }
    operator const CValue&() const { return value; }
    CValue value;
};

class LoggingFixture : public testing::Test {
protected:
    void SetUp() override {
        m_set.EditSettings([](SLoggingSettings& s) {
            s.RefreshRate = 0; // the tests run the cycles themselves
            s.ExcelTime = 0;
            s.LoggingMethod = "rows only"; // no writer: the tests look at the rows
        });
    }
    void TearDown() override { m_set.StopThreads(); }

    // Files what was queued and runs one cycle on this thread; the rows it built.
    const SLoggingRows& Cycle() {
        m_set.FileQueuedPoints();
        std::string error;
        EXPECT_TRUE(m_set.WriteCycle(error)) << error;
        return m_set.GetRows();
    }

    CControlDoc m_doc;
    CLogging m_set;
};

inline std::vector<std::string> AlertTexts() {
    std::vector<std::string> texts;
    for (const SAlertEntry& entry : DrainAlertQueue())
        texts.push_back(entry.text);
    return texts;
}

struct SCell {
    double value;
    int figures;
    uint8_t kind;
    std::string text;
};

// A running set whose writers the tests call with hand-made rows.
class LoggingWritersTest : public LoggingFixture {
protected:
    void SetUp() override {
        LoggingFixture::SetUp();
        m_set.EditSettings([](SLoggingSettings& s) { s.LoggingMethod = "ASCII Delimited"; });
        // The writers look at Running. No threads: only the test touches the rows, and a
        // stop asks no writer thread for a last cycle.
        m_set.GetCore()->Running.store(1);
        DrainAlertQueue();
    }
    // The rows of one cycle: names, then cells row after row.
    void SetRows(const std::vector<std::string>& names, const std::vector<SCell>& cells) {
        SLoggingRows& rows = m_set.GetCore()->Rows;
        rows.Clear();
        rows.Names = names;
        rows.Width = static_cast<uint32_t>(names.size());
        for (const SCell& cell : cells) {
            rows.Values.push_back(cell.value);
            rows.Figures.push_back(static_cast<uint8_t>(cell.figures));
            rows.Kinds.push_back(cell.kind);
            rows.Texts.push_back(cell.text);
        }
    }
    // A new FileName is taken only once the open file is closed: these tests close it.
    void WriteNew(const std::function<void(SLoggingSettings&)>& edit) {
        m_set.GetCore()->CloseFile();
        Write(edit);
    }
    void Write(const std::function<void(SLoggingSettings&)>& edit) {
        m_set.EditSettings(edit);
        m_set.GetCore()->WriteFileRows(m_set.GetSettings(), m_set.GetName());
    }
};
