// Global variables used by several threads at once, through the script root: threads
// assign one global while others declare globals and empty them all, and readers must only
// ever see a whole value that one writer wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/object_registry.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"

namespace {

constexpr int kWriters = 2;
constexpr int kDeclarers = 2;
constexpr int kReaders = 2;
constexpr int kSteps = 3000;

TEST(VariableThreads, OneGlobalWrittenWhileOthersDeclareAndClearGlobals) {
    CObjectRegistry registry;
    CControlDoc doc;
    std::latch start(kWriters + kDeclarers + kReaders);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;

    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            CChannelSpecifier spec;
            spec.SetText("Var.Shared");
            CValue value;
            start.arrive_and_wait();
            for (int i = 0; i < kSteps; ++i) {
                value.SetNumber(w * kSteps + i);
                spec.SetSegmentIndex(0);
                std::string error;
                // Failing without a message is allowed: the global was made and emptied again
                // between the declaration and the assignment.
                if (!DocumentSetGlobalMember(doc, spec, value, error) && !error.empty()) ++failures;
            }
        });
    for (int d = 0; d < kDeclarers; ++d)
        threads.emplace_back([&, d] {
            CValue value;
            start.arrive_and_wait();
            for (int i = 0; i < kSteps; ++i) {
                std::string error;
                CChannelSpecifier spec;
                if (i % 20 == 19) {
                    spec.SetText("ClearGlobals");
                    if (!DocumentGetGlobalMember(doc, spec, value, error)) ++failures;
                    continue;
                }
                spec.SetText("declareglobal.T" + std::to_string(d) + "_" + std::to_string(i % 40));
                value.SetNumber(i);
                if (!DocumentSetGlobalMember(doc, spec, value, error)) ++failures;
            }
        });
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back([&] {
            CChannelSpecifier spec;
            spec.SetText("Var.Shared");
            CValue value;
            start.arrive_and_wait();
            for (int i = 0; i < kSteps; ++i) {
                spec.SetSegmentIndex(0);
                std::string error;
                if (!DocumentGetGlobalMember(doc, spec, value, error)) {
                    if (!error.empty()) ++failures; // absent after a clear: no message
                    continue;
                }
                if (value.GetRows() == 0) continue; // declared, not yet assigned
                const double n = value.GetNumber();
                const bool whole = value.IsSingleValue() && value.HasTimes() && n == std::trunc(n) && n >= 0 &&
                                   n < kWriters * kSteps;
                if (!whole) ++failures;
            }
        });
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(failures.load(), 0);

    // The table still works as one: the last write is the value.
    CChannelSpecifier spec;
    spec.SetText("Var.Shared");
    CValue value;
    value.SetNumber(42);
    std::string error;
    ASSERT_EQ(DocumentSetGlobalMember(doc, spec, value, error), 1) << error;
    spec.SetSegmentIndex(0);
    ASSERT_EQ(DocumentGetGlobalMember(doc, spec, value, error), 1) << error;
    EXPECT_EQ(value.GetNumber(), 42);
    doc.GetConnectionList().ClearGlobals();
}

} // namespace
