// The workspace tree with 5000 channels in 50 group folders, next to a plain QTreeWidget
// holding the same items, measured in the same run:
//   - placing the whole channel list (50 folders, 5000 channels) against inserting the
//     same items into a plain tree in sorted order;
//   - a flush of 1000 queued channel refreshes that change nothing (the timer's usual
//     work), and one where each of the 1000 shows a new name, against setting 1000 new
//     texts on the plain tree's items.
// The unchanged flush also reports the heap allocations the GUI thread made in it ("allocs"
// per iteration; the document's own threads left out): a warm flush makes none.
#include <benchmark/benchmark.h>

#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/document_once.h"
#include "bench/ratio_reporter.h"
#include "bench/widget_application.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/tree_item.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/document_access.h"
#include "platform/thread.h"
#include "shell/workspace_tree.h"

namespace {

constexpr int kGroups = 50, kPerGroup = 100, kChannels = kGroups * kPerGroup, kUpdates = 1000;

std::string GroupName(int group) { return "Group" + std::to_string(100 + group); }
std::string ChannelName(int group, int index) { return "Ch" + std::to_string(100 + group) + "_" + std::to_string(100 + index); }

// The application, the document with its channels and the tree, made once.
struct SSetup {
    SSetup() {
        StartBenchWidgets();
        RegisterGuiThread();
        EnsureDocument();
        GetDocument(document);
        document->GetConnectionList().FindConnection("Local", local);
        CChannelList& list = local->GetChannelList();
        for (int g = 0; g < kGroups; ++g)
            for (int i = 0; i < kPerGroup; ++i) {
                CChannel channel;
                channel.Name = ChannelName(g, i);
                channel.strGroup = GroupName(g);
                list.AddOrUpdateChannel(channel, "Local");
            }
        tree = std::make_unique<CWorkspaceTree>(*document);
        tree->Rebuild();
        tree->FlushPending();
        for (int i = 0; i < kChannels; ++i) {
            CChannel* channel = nullptr;
            list.GetChannelAt(i, channel);
            channels.push_back(channel);
        }
    }

    CControlDoc* document = nullptr;
    CConnection* local = nullptr;
    std::unique_ptr<CWorkspaceTree> tree;
    std::vector<CChannel*> channels;
};

SSetup& Setup() {
    static SSetup* setup = new SSetup();
    return *setup;
}

// Every 5th channel, so the refreshes spread over the folders.
CChannel* Updated(int i) { return Setup().channels[static_cast<size_t>(i * (kChannels / kUpdates))]; }

void BM_PlaceChannelList(benchmark::State& state) {
    SSetup& setup = Setup();
    CChannelList& list = setup.local->GetChannelList();
    for (auto _ : state) {
        setup.tree->RemoveObject(&list);
        list.UpdateTreeItem();
    }
    if (!setup.tree->FindItem(setup.channels.back())) state.SkipWithError("the channels have no nodes");
    state.SetItemsProcessed(state.iterations() * kChannels);
}

void BM_PlainTreeInsert(benchmark::State& state) {
    // The same folders and items, already in order, into a plain tree.
    std::vector<QString> groups, names;
    for (int g = 0; g < kGroups; ++g) {
        groups.push_back(QString::fromStdString(GroupName(g)));
        for (int i = 0; i < kPerGroup; ++i)
            names.push_back(QString::fromStdString(ChannelName(g, i)));
    }
    QTreeWidget plain;
    for (auto _ : state) {
        auto* top = new QTreeWidgetItem(QStringList("CHANNELS:"));
        plain.addTopLevelItem(top);
        for (int g = 0; g < kGroups; ++g) {
            auto* folder = new QTreeWidgetItem(QStringList(groups[static_cast<size_t>(g)]));
            top->addChild(folder);
            for (int i = 0; i < kPerGroup; ++i)
                folder->addChild(new QTreeWidgetItem(QStringList(names[static_cast<size_t>(g * kPerGroup + i)])));
        }
        delete top;
    }
    state.SetItemsProcessed(state.iterations() * kChannels);
}

void BM_FlushUnchanged(benchmark::State& state) {
    SSetup& setup = Setup();
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = t_allocations;
        for (int i = 0; i < kUpdates; ++i)
            Updated(i)->QueueTreeUpdate();
        setup.tree->FlushPending();
        allocations += t_allocations - before;
    }
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kUpdates);
}

void BM_FlushRenamed(benchmark::State& state) {
    SSetup& setup = Setup();
    bool suffix = false;
    for (auto _ : state) {
        state.PauseTiming();
        suffix = !suffix;
        for (int i = 0; i < kUpdates; ++i) {
            CChannel* channel = Updated(i);
            std::string name = channel->Name;
            if (suffix)
                name += "x";
            else
                name.pop_back();
            channel->Rename(name);
        }
        state.ResumeTiming();
        for (int i = 0; i < kUpdates; ++i)
            Updated(i)->QueueTreeUpdate();
        setup.tree->FlushPending();
    }
    if (suffix) {
        for (int i = 0; i < kUpdates; ++i) {
            std::string name = Updated(i)->Name;
            name.pop_back();
            Updated(i)->Rename(name);
            Updated(i)->QueueTreeUpdate();
        }
        setup.tree->FlushPending();
    }
    state.SetItemsProcessed(state.iterations() * kUpdates);
}

void BM_PlainTreeSetText(benchmark::State& state) {
    // 1000 new texts on the items of a plain tree of the same 5000 items.
    QTreeWidget plain;
    auto* top = new QTreeWidgetItem(QStringList("CHANNELS:"));
    plain.addTopLevelItem(top);
    std::vector<QTreeWidgetItem*> items;
    std::vector<std::string> names[2];
    for (int g = 0; g < kGroups; ++g) {
        auto* folder = new QTreeWidgetItem(QStringList(QString::fromStdString(GroupName(g))));
        top->addChild(folder);
        for (int i = 0; i < kPerGroup; ++i) {
            const std::string name = ChannelName(g, i);
            auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(name)));
            folder->addChild(item);
            items.push_back(item);
        }
    }
    for (int i = 0; i < kUpdates; ++i) {
        const std::string name = items[static_cast<size_t>(i * (kChannels / kUpdates))]->text(0).toStdString();
        names[0].push_back(name + "x");
        names[1].push_back(name);
    }
    int turn = 0;
    for (auto _ : state) {
        const std::vector<std::string>& texts = names[turn];
        turn ^= 1;
        for (int i = 0; i < kUpdates; ++i)
            items[static_cast<size_t>(i * (kChannels / kUpdates))]->setText(
                0, QString::fromStdString(texts[static_cast<size_t>(i)]));
    }
    state.SetItemsProcessed(state.iterations() * kUpdates);
}

BENCHMARK(BM_PlaceChannelList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTreeInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlushUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlushRenamed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTreeSetText)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Setup();
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_PlaceChannelList", 1, "BM_PlainTreeInsert", 1,
                "placing 50 folders and 5000 channels / plain sorted insertion");
        r.Ratio("BM_FlushUnchanged", 1, "BM_PlainTreeSetText", 1,
                "flush of 1000 unchanged refreshes / 1000 plain setText");
        r.Ratio("BM_FlushRenamed", 1, "BM_PlainTreeSetText", 1, "flush of 1000 renamed channels / 1000 plain setText");
    });
    return RunWithRatios(argc, argv, reporter);
}
