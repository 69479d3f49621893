// The intake of readings and the document's load and save, each next to its plain
// reference measured in the same run:
//   - CChannel::NewData without a document, with one, and with a persist file, against
//     the bare history ring append (CValue::AddToHistory) and one 16-byte pwrite;
//   - loading and saving a document of 1000 channels, without and with 600-row
//     histories, against reading and writing the same bytes, and opening it over the open
//     one (which is taken down first);
//   - opening a document of 1000 channels saved as File Save saves it, the road File Open
//     and the command line take (the program's object registry, a new document, the file
//     read whole and opened over it), against reading its bytes.
// The ratios (of medians over five repetitions unless --benchmark_repetitions says
// otherwise) are printed after the table, of wall time and of the measuring thread's CPU
// time: on a shared machine the second shows the work itself, without the time the
// thread waited for a core.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "core/object_registry.h"
#include "document/l_connection.h"
#include "platform/install_folder.h"
#include "bench/ratio_reporter.h"

namespace {

// A private configuration, installation and persist folder, removed at the end.
struct SFolder {
    SFolder() {
        char pattern[] = "/tmp/kv_bench_channels_XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "/tmp";
        setenv("KELVARA_CONFIG", (path + "/config").c_str(), 1);
        std::filesystem::create_directories(path + "/install/Persist");
        std::ofstream(path + "/install/bench.dds") << "; no device\n";
        SetInstallationFolder(path + "/install/");
        SetChannelPersistPath(path + "/install/Persist/");
    }
    ~SFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

SFolder& Folder() {
    static SFolder folder;
    return folder;
}

// --- One reading ---------------------------------------------------------------------

void RingAppend(benchmark::State& state) {
    CValue history;
    CValue reading;
    double time = 1.7e9;
    for (auto _ : state) {
        time += 0.1;
        reading.SetNumber(time, time);
        benchmark::DoNotOptimize(history.AddToHistory(reading, 3600, 1, nullptr));
    }
}
BENCHMARK(RingAppend);

void Pwrite16(benchmark::State& state) {
    const std::string path = Folder().path + "/pwrite.bin";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const double point[2] = {1, 2};
    uint64_t slot = 0;
    for (auto _ : state) {
        slot = (slot + 1) % 10000;
        benchmark::DoNotOptimize(pwrite(fd, point, sizeof point, static_cast<off_t>(8 + 16 * slot)));
    }
    close(fd);
    unlink(path.c_str());
}
BENCHMARK(Pwrite16);

// Arg 0: no document; 1: a document, the channel in its Local connection; 2: the same
// with a persist file of 10000 points.
void NewData(benchmark::State& state) {
    Folder();
    const int mode = static_cast<int>(state.range(0));
    std::unique_ptr<CControlDoc> doc;
    CLConnection bare("Local", "Local", 1);
    CConnection* connection = &bare;
    CChannel loose;
    CChannel* channel = &loose;
    if (mode > 0) {
        doc = std::make_unique<CControlDoc>();
        doc->OnNewDocument();
        doc->GetConnectionList().FindConnection("Local", connection);
        CChannel settings;
        settings.Name = "Bench" + std::to_string(mode);
        settings.PersistAmount = mode == 2 ? 10000 : 0;
        connection->GetChannelList().AddOrUpdateChannel(settings, "Local");
        connection->GetChannelList().FindChannel(settings.Name, channel);
    }
    CValue reading;
    double time = 1.7e9;
    for (auto _ : state) {
        time += 0.1;
        reading.SetNumber(time, time);
        channel->NewData(reading, connection);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(NewData)->Arg(0)->Arg(1)->Arg(2);

// --- The document --------------------------------------------------------------------

// A saved document of 1000 channels (with rows of history each), made once per shape.
// Rows -1: no history, saved without histories as File Save saves.
const std::string& DocumentFile(int rows) {
    static std::map<int, std::string> files;
    auto& file = files[rows];
    if (!file.empty()) return file;
    file = Folder().path + "/doc" + std::to_string(rows) + ".ctl";
    const bool withHistory = rows >= 0;
    CControlDoc doc;
    doc.OnNewDocument();
    CConnection* local = nullptr;
    doc.GetConnectionList().FindConnection("Local", local);
    for (int i = 0; i < 1000; ++i) {
        CChannel settings;
        settings.Name = "Channel" + std::to_string(i);
        settings.Channel = static_cast<uint32_t>(i);
        local->GetChannelList().AddOrUpdateChannel(settings, "Local");
        CChannel* channel = nullptr;
        local->GetChannelList().FindChannel(settings.Name, channel);
        CValue reading;
        for (int r = 0; r < rows; ++r) {
            reading.SetNumber(r, 1.7e9 + r);
            channel->AddToHistory(reading, 0, nullptr);
        }
    }
    // Without rows the histories are empty.
    doc.SetSaveWithHistory(withHistory ? 1 : 0);
    std::string error;
    if (!doc.OnSaveDocument(file, &error)) fprintf(stderr, "save failed: %s\n", error.c_str());
    return file;
}

void LoadDocument(benchmark::State& state) {
    const std::string& file = DocumentFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CControlDoc>();
        state.ResumeTiming();
        if (!doc->OnOpenDocument(file)) state.SkipWithError("load failed");
        state.PauseTiming();
        doc->OnCloseDocument();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(LoadDocument)->Arg(0)->Arg(600)->Unit(benchmark::kMillisecond);

// The same document opened again over the open one, whose contents (and threads) go first.
void ReopenDocument(benchmark::State& state) {
    const std::string& file = DocumentFile(static_cast<int>(state.range(0)));
    CControlDoc doc;
    if (!doc.OnOpenDocument(file)) state.SkipWithError("load failed");
    for (auto _ : state)
        if (!doc.OnOpenDocument(file)) state.SkipWithError("load failed");
    doc.OnCloseDocument();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(ReopenDocument)->Arg(0)->Unit(benchmark::kMillisecond);

// The road File Open and the command line take: in the program's object registry, over a
// new document (the program always has one before a file replaces it), the file read whole
// and opened.
void OpenDocumentFile(benchmark::State& state) {
    const std::string& file = DocumentFile(static_cast<int>(state.range(0)));
    CObjectRegistry registry;
    CControlDoc doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.OnNewDocument();
        state.ResumeTiming();
        if (!doc.OnOpenDocument(file, CControlDoc::ReadDocumentFile(file))) state.SkipWithError("open failed");
    }
    doc.OnCloseDocument();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(OpenDocumentFile)->Arg(-1)->Unit(benchmark::kMillisecond);

void SaveDocument(benchmark::State& state) {
    CControlDoc doc;
    doc.OnOpenDocument(DocumentFile(static_cast<int>(state.range(0))));
    const std::string file = Folder().path + "/saved.ctl";
    for (auto _ : state) {
        doc.SetSaveWithHistory(1);
        if (!doc.OnSaveDocument(file)) state.SkipWithError("save failed");
    }
    doc.OnCloseDocument();
}
BENCHMARK(SaveDocument)->Arg(0)->Arg(600)->Unit(benchmark::kMillisecond);

// The same bytes read into memory and written to a new file (with the save's rename).
void ReadBytes(benchmark::State& state) {
    const std::string& file = DocumentFile(static_cast<int>(state.range(0)));
    std::vector<char> bytes(std::filesystem::file_size(file));
    for (auto _ : state) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(read(fd, bytes.data(), bytes.size()));
        close(fd);
    }
}
BENCHMARK(ReadBytes)->Arg(-1)->Arg(0)->Arg(600)->Unit(benchmark::kMillisecond);

void WriteBytes(benchmark::State& state) {
    const std::string& file = DocumentFile(static_cast<int>(state.range(0)));
    std::vector<char> bytes(std::filesystem::file_size(file), 'x');
    const std::string target = Folder().path + "/written.ctl";
    const std::string temporary = target + ".saving";
    for (auto _ : state) {
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
        close(fd);
        std::rename(temporary.c_str(), target.c_str());
    }
}
BENCHMARK(WriteBytes)->Arg(0)->Arg(600)->Unit(benchmark::kMillisecond);

// --- Ratios --------------------------------------------------------------------------

class CChannelRatioReporter : public benchmark::ConsoleReporter {
public:
    // The median of the repetitions where there are several, else the one run.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
                m_seconds[name] = run.GetAdjustedRealTime() / unit;
                m_cpuSeconds[name] = run.GetAdjustedCPUTime() / unit;
            } else if (run.run_type == Run::RT_Iteration && !m_seconds.count(name)) {
                m_seconds[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
                m_cpuSeconds[name] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        printf("\nRatios (same run):%*s wall      CPU\n", 56, "");
        Ratio("NewData/0", "RingAppend", "NewData without a document / ring append");
        Ratio("NewData/1", "RingAppend", "NewData with a document / ring append");
        Ratio("NewData/2", "RingAppend", "NewData with a document and a persist file / ring append");
        Ratio("NewData/2", "Pwrite16", "NewData with a document and a persist file / one pwrite");
        Ratio("LoadDocument/0", "ReadBytes/0", "load 1000 channels / read the bytes");
        Ratio("ReopenDocument/0", "ReadBytes/0", "open 1000 channels over the open document / read the bytes");
        Ratio("OpenDocumentFile/-1", "ReadBytes/-1", "open a saved file of 1000 channels (File Open) / read the bytes");
        Ratio("LoadDocument/600", "ReadBytes/600", "load 1000 channels with 600-row histories / read the bytes");
        Ratio("SaveDocument/0", "WriteBytes/0", "save 1000 channels / write the bytes");
        Ratio("SaveDocument/600", "WriteBytes/600", "save 1000 channels with 600-row histories / write the bytes");
        printf("\nAbsolute (wall / CPU): NewData with a document %.0f / %.0f ns, with a persist file "
               "%.0f / %.0f ns; load of 1000 channels %.2f / %.2f ms, over the open document %.2f / %.2f ms, "
               "opening the saved file %.2f / %.2f ms (goal 3 ms)\n",
               Seconds("NewData/1") * 1e9, Seconds("NewData/1", m_cpuSeconds) * 1e9, Seconds("NewData/2") * 1e9,
               Seconds("NewData/2", m_cpuSeconds) * 1e9, Seconds("LoadDocument/0") * 1e3,
               Seconds("LoadDocument/0", m_cpuSeconds) * 1e3, Seconds("ReopenDocument/0") * 1e3,
               Seconds("ReopenDocument/0", m_cpuSeconds) * 1e3, Seconds("OpenDocumentFile/-1") * 1e3,
               Seconds("OpenDocumentFile/-1", m_cpuSeconds) * 1e3);
    }

private:
    using Times = std::map<std::string, double>;
    double Seconds(const std::string& name) const { return Seconds(name, m_seconds); }
    static double Seconds(const std::string& name, const Times& times) {
        const auto it = times.find(name);
        return it == times.end() ? 0 : it->second;
    }
    void Ratio(const std::string& measured, const std::string& reference, const char* what) const {
        const double a = Seconds(measured);
        const double b = Seconds(reference);
        const double cpuA = Seconds(measured, m_cpuSeconds);
        const double cpuB = Seconds(reference, m_cpuSeconds);
        if (a > 0 && b > 0) printf("  %-70s %8.2f %8.2f\n", what, a / b, cpuB > 0 ? cpuA / cpuB : 0.0);
    }
    Times m_seconds;
    Times m_cpuSeconds;
};

} // namespace

int main(int argc, char** argv) {
    CChannelRatioReporter reporter;
    return RunWithRatios(argc, argv, reporter);
}
