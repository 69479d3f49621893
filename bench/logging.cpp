// A logging set's intake and write cycle, next to a plain ring append in the same run:
//   - Intake: QueuePoint of one converted point (a copy into a reused slot of the point
//     queue), and the allocations per point once warm;
//   - Cycle: ten channels, points queued, filed and turned into aligned rows by one write
//     cycle, per point;
//   - RingAppend: the same point's number and time written into a ring of doubles;
//   - WriterRows: rows of a time and ten numbers through the delimited-text writer and
//     the 64-bit binary writer, per row, next to BareWrite: one write() per cycle of the
//     very bytes that writer produced, into a file kept and truncated the same way;
//   - Road: every point of many channels queued, filed, turned into aligned rows by write
//     cycles of ten thousand points and written, next to CLibrarySameBytes: the C library
//     writing the very same file (fwrite of the doubles, fprintf of the text cell by cell),
//     with the allocations per point on the whole road.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "core/clock.h"
#include "document/control_doc.h"
#include "expr/channel_specifier.h"
#include "core/number_format.h"
#include "expr/value.h"
#include "logging/logging.h"
#include "logging/text_import.h"

namespace {
// Allocations per queued point in the last Intake run.
double g_allocationsPerPoint = -1;
} // namespace

namespace {

constexpr int kChannels = 10;
constexpr int kPointsPerBatch = 1000;

const std::vector<std::string>& ChannelNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (int i = 0; i < kChannels; ++i)
            made.push_back("Chan" + std::to_string(i));
        return made;
    }();
    return names;
}

// A running set of ten channels whose writer thread never wakes by itself.
struct SBenchSet {
    SBenchSet() {
        set.EditSettings([](SLoggingSettings& s) {
            s.RefreshRate = 0;
            s.ExcelTime = 0;
            s.LoggingMethod = "rows only"; // the rows are built, no writer takes them
        });
        for (const std::string& name : ChannelNames()) {
            CChannelSpecifier spec;
            spec.SetText("AddChannel(\"" + name + "\")");
            CValue result;
            std::string error;
            set.GetMember(spec, result, error);
        }
        set.Start();
    }
    ~SBenchSet() { set.StopThreads(); }
    CControlDoc doc;
    CLogging set;
};

void RingAppend(benchmark::State& state) {
    std::vector<double> ring(2 * 16384);
    uint32_t slot = 0;
    double time = 1.0e9;
    for (auto _ : state) {
        for (int i = 0; i < kPointsPerBatch; ++i) {
            time += 0.001;
            ring[2 * slot] = time;
            ring[2 * slot + 1] = time;
            slot = (slot + 1) % 16384;
        }
        benchmark::DoNotOptimize(ring.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointsPerBatch);
}
BENCHMARK(RingAppend);

void Intake(benchmark::State& state) {
    SBenchSet bench;
    CValue point;
    double time = 1.0e9;
    uint64_t allocations = 0;
    uint64_t points = 0;
    const auto batch = [&] {
        for (int i = 0; i < kPointsPerBatch; ++i) {
            time += 0.001;
            point.SetNumber(time, time);
            bench.set.QueuePoint(ChannelNames()[static_cast<size_t>(i % kChannels)], point);
        }
    };
    for (int warm = 0; warm < 20; ++warm) {
        batch();
        bench.set.FileQueuedPoints();
        std::string error;
        bench.set.WriteCycle(error);
    }
    for (auto _ : state) {
        const uint64_t before = g_allocations.load(std::memory_order_relaxed);
        batch();
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        points += kPointsPerBatch;
        state.PauseTiming();
        bench.set.FileQueuedPoints();
        std::string error;
        bench.set.WriteCycle(error); // keeps the buffers from growing
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPointsPerBatch);
    g_allocationsPerPoint = points ? static_cast<double>(allocations) / static_cast<double>(points) : 0;
    state.counters["allocs_per_point"] = g_allocationsPerPoint;
}
BENCHMARK(Intake);

void Cycle(benchmark::State& state) {
    SBenchSet bench;
    CValue point;
    double time = 1.0e9;
    for (auto _ : state) {
        for (int i = 0; i < kPointsPerBatch; ++i) {
            // Ten channels read at the same instants: aligned rows of ten cells.
            if (i % kChannels == 0) time += 0.001;
            point.SetNumber(time, time);
            bench.set.QueuePoint(ChannelNames()[static_cast<size_t>(i % kChannels)], point);
        }
        bench.set.FileQueuedPoints();
        std::string error;
        bench.set.WriteCycle(error);
        benchmark::DoNotOptimize(bench.set.GetRows().Values.data());
    }
    state.SetItemsProcessed(state.iterations() * kPointsPerBatch);
}
BENCHMARK(Cycle);

constexpr int kWriterRows = 100;
// Cycles between truncations, so the file stays small and in memory.
constexpr int kCyclesPerFile = 1000;

// A folder for the writers' files, removed at the end.
struct SBenchFolder {
    SBenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvbench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern + "/";
    }
    ~SBenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

SBenchFolder& Folder() {
    static SBenchFolder folder;
    return folder;
}

// A running set with a cycle of rows ready for the writer of the method: a time with
// twelve decimals and ten numbers with six figures each.
struct SWriterBench {
    explicit SWriterBench(const std::string& method) {
        SLoggingRows& rows = bench.set.GetCore()->Rows;
        rows.Clear();
        rows.Width = kChannels + 1;
        rows.Names.push_back("TheTime");
        for (const std::string& name : ChannelNames())
            rows.Names.push_back(name);
        for (int r = 0; r < kWriterRows; ++r) {
            rows.Values.push_back(1700000000.125 + r * 0.01);
            rows.Figures.push_back(12);
            rows.Kinds.push_back(kCellTime);
            rows.Texts.emplace_back();
            for (int c = 0; c < kChannels; ++c) {
                rows.Values.push_back(r * 1.25 + c / 7.0);
                rows.Figures.push_back(6);
                rows.Kinds.push_back(kCellNumber);
                rows.Texts.emplace_back();
            }
        }
        bench.set.EditSettings([&](SLoggingSettings& s) {
            s.LoggingMethod = method;
            s.FileName = Folder().path + "writer.dat";
            s.OverwriteExisting = 1; // each reopening truncates
        });
        settings = bench.set.GetSettings();
    }
    void Cycle() { bench.set.GetCore()->WriteFileRows(settings, "Bench"); }
    // The bytes one cycle appends.
    std::string CycleBytes() {
        Cycle();
        const std::string path = settings.FileName;
        const auto size = std::filesystem::file_size(path);
        Cycle();
        bench.set.GetCore()->CloseFile();
        std::ifstream in(path, std::ios::binary);
        const std::string all(std::istreambuf_iterator<char>(in), {});
        return all.substr(static_cast<size_t>(size));
    }
    SBenchSet bench;
    SLoggingSettings settings;
};

void WriterRows(benchmark::State& state, const char* method) {
    SWriterBench writer(method);
    int cycles = 0;
    for (auto _ : state) {
        writer.Cycle();
        if (++cycles % kCyclesPerFile == 0) {
            state.PauseTiming();
            writer.bench.set.GetCore()->CloseFile();
            // Emptied here, so the writer's reopening does not time dropping the pages.
            std::filesystem::resize_file(writer.settings.FileName, 0);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kWriterRows);
}
BENCHMARK_CAPTURE(WriterRows, text, "ASCII Delimited");
BENCHMARK_CAPTURE(WriterRows, double, "Binary - 64 bit floating point");

void BareWrite(benchmark::State& state, const char* method) {
    const std::string bytes = SWriterBench(method).CycleBytes();
    const std::string path = Folder().path + "bare.dat";
    const auto reopen = [&path] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); };
    int fd = reopen();
    int cycles = 0;
    for (auto _ : state) {
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) state.SkipWithError("write");
        if (++cycles % kCyclesPerFile == 0) {
            state.PauseTiming();
            ::close(fd);
            fd = reopen();
            state.ResumeTiming();
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * kWriterRows);
    state.counters["bytes_per_cycle"] = static_cast<double>(bytes.size());
}
BENCHMARK_CAPTURE(BareWrite, text, "ASCII Delimited");
BENCHMARK_CAPTURE(BareWrite, double, "Binary - 64 bit floating point");

// The import preview of a file whose one line holds 32,000 fields (the preview once split
// each line again for every field), next to ReadAndSplit: the same file read whole and
// cut at every comma into reused strings.
constexpr int kWideFields = 32000;

const std::string& WideFile() {
    static const std::string path = [] {
        const std::string made = Folder().path + "wide.csv";
        std::ofstream out(made, std::ios::binary);
        for (int i = 0; i < kWideFields; ++i) out << (i ? "," : "") << i * 0.5;
        out << "\n";
        return made;
    }();
    return path;
}

void PreviewWideLine(benchmark::State& state) {
    const std::string& path = WideFile();
    std::vector<std::vector<std::string>> table;
    std::string error;
    for (auto _ : state) {
        if (!PreviewTextFile(path, {",", false, 0}, table, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(table.data());
    }
    state.SetItemsProcessed(state.iterations() * kWideFields);
}
BENCHMARK(PreviewWideLine)->Unit(benchmark::kMillisecond);

void ReadAndSplit(benchmark::State& state) {
    const std::string& path = WideFile();
    std::vector<std::string> fields(kWideFields);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        const std::string line(std::istreambuf_iterator<char>(in), {});
        size_t start = 0, k = 0;
        for (size_t end; (end = line.find(',', start)) != std::string::npos; start = end + 1)
            fields[k++ % fields.size()].assign(line, start, end - start);
        fields[k % fields.size()].assign(line, start);
        benchmark::DoNotOptimize(fields.data());
    }
    state.SetItemsProcessed(state.iterations() * kWideFields);
}
BENCHMARK(ReadAndSplit)->Unit(benchmark::kMillisecond);

// --- The whole road: points of many channels queued, filed, turned into aligned rows and
// written, next to the C library writing the very same file.

struct SRoadCase {
    const char* method;
    int channels;
    int rows;
};
constexpr SRoadCase kBinary10{"Binary - 64 bit floating point", 10, 20000};
constexpr SRoadCase kText100{"ASCII Delimited", 100, 5000};
constexpr SRoadCase kText10{"ASCII Delimited", 10, 50000};
// Points per write cycle: as many as the point queue holds even when the receiver thread
// gets no turn (one core for both threads).
constexpr int kRoadPointsPerCycle = 10000;

int RoadRowsPerCycle(const SRoadCase& c) { return kRoadPointsPerCycle / c.channels; }
// Rows well before every write cycle's cut-off, a millisecond apart; times print with
// three decimals (13 figures) and values, from 1 to 10, with six (7 figures) in both
// writers.
double RoadTime(int row) {
    static const double base = std::floor(GetClockTime()) - 100000;
    return base + row * 0.001;
}
double RoadValue(int row, int channel) { return 1.0 + ((row * 7 + channel * 13) % 9000) * 0.001; }
// The case's values, row after row, made beforehand: both sides read their numbers from
// such a table, so neither run times making them.
std::vector<double> RoadValues(const SRoadCase& c) {
    std::vector<double> values;
    values.reserve(static_cast<size_t>(c.rows) * static_cast<size_t>(c.channels));
    for (int r = 0; r < c.rows; ++r)
        for (int k = 0; k < c.channels; ++k)
            values.push_back(RoadValue(r, k));
    return values;
}
std::string RoadName(int channel) { return "Chan" + std::to_string(channel); }

std::string RoadPath(const SRoadCase& c, const char* who) {
    return Folder().path + who + "_" + std::to_string(c.channels) + (c.method[0] == 'A' ? ".csv" : ".bin");
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A running set logging the case's channels with six figures into its file, truncated at
// each opening.
struct SRoadSet {
    explicit SRoadSet(const SRoadCase& c) : road(c), values(RoadValues(c)) {
        set.EditSettings([&](SLoggingSettings& s) {
            s.RefreshRate = 0;
            s.ExcelTime = 0;
            s.LoggingMethod = c.method;
            s.FileName = RoadPath(c, "road");
        });
        for (int k = 0; k < c.channels; ++k) {
            names.push_back(RoadName(k));
            CChannelSpecifier spec;
            spec.SetText("AddChannel(\"" + names.back() + "\", 6)");
            CValue result;
            std::string error;
            set.GetMember(spec, result, error);
        }
        set.Start();
        set.EditSettings([](SLoggingSettings& s) { s.OverwriteExisting = 1; });
    }
    ~SRoadSet() { set.StopThreads(); }
    // Every row of the case through the data road and the write cycles, into a new file.
    void Run() {
        const int perCycle = RoadRowsPerCycle(road);
        for (int first = 0; first < road.rows; first += perCycle) {
            const int last = std::min(first + perCycle, road.rows);
            for (int r = first; r < last; ++r) {
                const double time = RoadTime(r);
                const double* row = values.data() + static_cast<size_t>(r) * static_cast<size_t>(road.channels);
                for (int k = 0; k < road.channels; ++k) {
                    point.SetNumber(row[k], time);
                    set.QueuePoint(names[static_cast<size_t>(k)], point);
                }
            }
            std::string error;
            set.WriteCycle(error);
        }
        set.GetCore()->CloseFile();
    }
    const SRoadCase& road;
    const std::vector<double> values;
    CControlDoc doc;
    CLogging set;
    std::vector<std::string> names;
    CValue point;
};

// The same file through the C library: the text with fprintf, cell by cell; the doubles,
// made beforehand, with one fwrite per write cycle.
struct SRoadReference {
    explicit SRoadReference(const SRoadCase& c) : road(c), values(RoadValues(c)) {
        if (c.method[0] == 'A') return;
        for (int r = 0; r < c.rows; ++r) {
            doubles.push_back(RoadTime(r));
            const double* row = values.data() + static_cast<size_t>(r) * static_cast<size_t>(c.channels);
            doubles.insert(doubles.end(), row, row + c.channels);
        }
    }
    void Run(FILE* file) const {
        const int perCycle = RoadRowsPerCycle(road);
        const size_t width = static_cast<size_t>(road.channels) + 1;
        if (road.method[0] != 'A') {
            for (int first = 0; first < road.rows; first += perCycle) {
                const int rows = std::min(perCycle, road.rows - first);
                std::fwrite(doubles.data() + static_cast<size_t>(first) * width, sizeof(double),
                            static_cast<size_t>(rows) * width, file);
            }
            return;
        }
        std::fprintf(file, "TheTime");
        for (int k = 0; k < road.channels; ++k)
            std::fprintf(file, ",Chan%d", k);
        std::fprintf(file, "\r\n");
        for (int r = 0; r < road.rows; ++r) {
            std::fprintf(file, "%.3f", RoadTime(r));
            const double* row = values.data() + static_cast<size_t>(r) * static_cast<size_t>(road.channels);
            for (int k = 0; k < road.channels; ++k)
                std::fprintf(file, ",%.6f", row[k]);
            std::fprintf(file, "\r\n");
        }
    }
    const SRoadCase& road;
    const std::vector<double> values;
    std::vector<double> doubles;
};

double g_roadAllocationsPerPoint[3] = {-1, -1, -1};
// Process CPU time (every thread of the program) of each case over all its runs, and the
// number of runs: the road's and the C library's. On a busy machine the wall time also
// holds the waits for a CPU, which shrink the ratios; CPU time does not (though the
// kernel's own threads may write some of the pages back outside it).
struct SCpu {
    double seconds = 0;
    double runs = 0;
    void Add(double more) {
        seconds += more;
        runs += 1;
    }
    double PerRun() const { return runs > 0 ? seconds / runs : 0; }
};
SCpu g_roadCpu[3];
SCpu g_referenceCpu[3];

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void Road(benchmark::State& state, const SRoadCase* c, int slot) {
    SRoadSet road(*c);
    SRoadReference reference(*c);
    // Both make the same bytes, or the comparison means nothing.
    road.Run();
    const std::string path = RoadPath(*c, "check");
    FILE* file = std::fopen(path.c_str(), "wb");
    reference.Run(file);
    std::fclose(file);
    if (ReadFile(path) != ReadFile(RoadPath(*c, "road"))) {
        state.SkipWithError("the set's file differs from the reference's");
        return;
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = g_allocations.load(std::memory_order_relaxed);
        const double cpu = ProcessCpuSeconds();
        road.Run();
        g_roadCpu[slot].Add(ProcessCpuSeconds() - cpu);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    const double points = static_cast<double>(state.iterations()) * c->rows * c->channels;
    state.SetItemsProcessed(static_cast<int64_t>(points));
    g_roadAllocationsPerPoint[slot] = static_cast<double>(allocations) / points;
    state.counters["allocs_per_point"] = g_roadAllocationsPerPoint[slot];
}
BENCHMARK_CAPTURE(Road, binary10, &kBinary10, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Road, text100, &kText100, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Road, text10, &kText10, 2)->Unit(benchmark::kMillisecond);

void CLibrarySameBytes(benchmark::State& state, const SRoadCase* c, int slot) {
    const SRoadReference reference(*c);
    const std::string path = RoadPath(*c, "clib");
    for (auto _ : state) {
        const double cpu = ProcessCpuSeconds();
        FILE* file = std::fopen(path.c_str(), "wb");
        reference.Run(file);
        std::fclose(file);
        g_referenceCpu[slot].Add(ProcessCpuSeconds() - cpu);
    }
    state.SetItemsProcessed(state.iterations() * c->rows * c->channels);
}
BENCHMARK_CAPTURE(CLibrarySameBytes, binary10, &kBinary10, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CLibrarySameBytes, text100, &kText100, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CLibrarySameBytes, text10, &kText10, 2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("Intake", 1, "RingAppend", 1, "QueuePoint / ring append, per point");
        r.Ratio("Cycle", 1, "RingAppend", 1, "queue, file and one aligned write cycle / ring append, per point");
        r.Ratio("WriterRows/text", 1, "BareWrite/text", 1, "WriteASCII / bare write of its bytes, per row");
        r.Ratio("WriterRows/double", 1, "BareWrite/double", 1, "WriteBinaryDouble / bare write of its bytes, per row");
        r.Ratio("PreviewWideLine", 1, "ReadAndSplit", 1, "import preview of one 32,000-field line / read and split it");
        const double intake = r.Seconds("Intake") / kPointsPerBatch;
        const double cycle = r.Seconds("Cycle") / kPointsPerBatch;
        if (intake > 0 && cycle > 0)
            printf("\nAbsolute: QueuePoint %.0f ns (%.2f million points/s), through a write cycle %.0f ns "
                   "(%.2f million points/s); allocations per queued point once warm %.4f\n",
                   intake * 1e9, 1e-6 / intake, cycle * 1e9, 1e-6 / cycle,
                   g_allocationsPerPoint);
        r.Ratio("Road/binary10", 1, "CLibrarySameBytes/binary10", 1,
                "binary 64-bit, 10 channels x 20,000 rows / fwrite of the same bytes");
        r.Ratio("Road/text100", 1, "CLibrarySameBytes/text100", 1,
                "text, 100 channels x 5,000 rows / fprintf of the same bytes");
        r.Ratio("Road/text10", 1, "CLibrarySameBytes/text10", 1,
                "text, 10 channels x 50,000 rows / fprintf of the same bytes");
        const double text100 = r.Seconds("Road/text100") / r.Seconds("CLibrarySameBytes/text100");
        const double text10 = r.Seconds("Road/text10") / r.Seconds("CLibrarySameBytes/text10");
        if (text100 > 0 && text10 > 0)
            printf("  %-66s %8.2f\n", "text: the ratio at 100 channels / the ratio at 10", text100 / text10);
        const char* cases[] = {"binary10", "text100", "text10"};
        double cpuRatio[3] = {0, 0, 0};
        printf("  the same by CPU time per run (all threads):");
        for (int k = 0; k < 3; ++k)
            if (g_referenceCpu[k].PerRun() > 0) {
                cpuRatio[k] = g_roadCpu[k].PerRun() / g_referenceCpu[k].PerRun();
                printf(" %s %.2f", cases[k], cpuRatio[k]);
            }
        if (cpuRatio[1] > 0 && cpuRatio[2] > 0) printf(", text 100/10 %.2f", cpuRatio[1] / cpuRatio[2]);
        printf("\n");
        printf("\nAllocations per logged point on the whole road: binary10 %.5f, text100 %.5f, text10 %.5f\n",
               g_roadAllocationsPerPoint[0], g_roadAllocationsPerPoint[1], g_roadAllocationsPerPoint[2]);
        for (const char* name : {"WriterRows/text", "WriterRows/double"}) {
            const double perRow = r.Seconds(name) / kWriterRows;
            if (perRow > 0) printf("%s: %.2f million rows/s of eleven cells\n", name, 1e-6 / perRow);
        }
    });
    return RunWithRatios(argc, argv, reporter);
}
