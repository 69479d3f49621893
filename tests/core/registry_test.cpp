// The object registry: ids, references, pins, deferred and GUI-thread deletion, dispatch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/exposer.h"
#include "core/object_registry.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/thread.h"

namespace {

// Records what happens to registry objects, and lets a test wait for deletions.
struct SLifeLog {
    std::mutex lock;
    std::condition_variable changed;
    int shutdowns = 0;
    int deletions = 0;
    int calls = 0;
    bool deletedOnGuiThread = false;

    bool WaitForDeletions(int count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return deletions >= count; });
    }
    int Deletions() {
        std::lock_guard guard(lock);
        return deletions;
    }
};

class CLogged : public CExposer {
    KV_DECLARE_DYNCREATE(CLogged)

public:
    CLogged() { AddVariable("Level", kMemberDouble, &level, 1, 1, 1, 1); }
    CLogged(SLifeLog* log, bool guiOnly = false) : CLogged() {
        m_log = log;
        m_bDestroyOnGuiThread = guiOnly ? 1 : 0;
    }
    ~CLogged() override {
        if (!m_log) return;
        std::lock_guard guard(m_log->lock);
        ++m_log->deletions;
        m_log->deletedOnGuiThread = IsGuiThread();
        m_log->changed.notify_all();
    }
    void Shutdown() override {
        if (!m_log) return;
        {
            std::lock_guard guard(m_log->lock);
            ++m_log->shutdowns;
        }
        if (onShutdown) onShutdown();
    }
    int SetMemberText(const std::string& name, const std::string& text) override {
        if (m_log) {
            std::lock_guard guard(m_log->lock);
            ++m_log->calls;
        }
        return CExposer::SetMemberText(name, text);
    }
    int Notify(int code, SNotifyArgs& args) override {
        return code == 7 && args.number == 3 && args.text == "x" ? 1 : 0;
    }
    double level = 0;
    std::function<void()> onShutdown;

private:
    SLifeLog* m_log = nullptr;
};

KV_IMPLEMENT_DYNCREATE(CLogged, CExposer)

} // namespace

TEST(ObjectRegistry, IdsStartAtOneAndAreNeverReused) {
    SLifeLog log;
    CObjectRegistry registry;
    ASSERT_EQ(CObjectRegistry::Get(), &registry);
    EXPECT_EQ(registry.RegisterObject(new CLogged(&log)), 1u);
    EXPECT_EQ(registry.RegisterObject(new CLogged(&log)), 2u);
    registry.ReleaseEntry(1);
    registry.ReleaseEntry(2);
    registry.RunDeletionPass();
    EXPECT_TRUE(log.WaitForDeletions(2));
    auto* third = new CLogged(&log);
    EXPECT_EQ(registry.RegisterObject(third), 3u);
    EXPECT_EQ(third->GetId(), 3u);
}

TEST(ObjectRegistry, LastReferenceShutsDownOnceAndDefersDeletion) {
    SLifeLog log;
    CObjectRegistry registry;
    const uint64_t id = registry.RegisterObject(new CLogged(&log));
    registry.AddRef(id);
    registry.AddRef(id);
    registry.Release(id);
    EXPECT_EQ(log.shutdowns, 0) << "a count of 2 is only lowered";
    ASSERT_NE(registry.Lookup(id), nullptr);
    registry.Unpin(id);

    registry.Release(id);
    EXPECT_EQ(log.shutdowns, 1);
    EXPECT_EQ(registry.Lookup(id), nullptr) << "a released object is no longer found";
    registry.Release(id); // unknown now: nothing happens
    registry.ReleaseEntry(id);
    EXPECT_EQ(log.shutdowns, 1);
    // The housekeeping thread deletes it within about a second.
    EXPECT_TRUE(log.WaitForDeletions(1));
    EXPECT_FALSE(log.deletedOnGuiThread);
}

TEST(ObjectRegistry, HousekeepingLooksOnlyWhenAnObjectWaitsForDeletion) {
    SLifeLog log;
    CObjectRegistry registry;
    // With nothing released the thread sleeps: over one and a half of its periods (a wait
    // that would end early only if a pass ran) it makes no pass.
    {
        std::unique_lock guard(log.lock);
        EXPECT_FALSE(log.changed.wait_for(guard, std::chrono::milliseconds(1500),
                                          [&] { return registry.HousekeepingPassCount() > 0; }));
    }
    // Each release wakes it for the one pass that deletes the object.
    for (int released = 1; released <= 2; ++released) {
        registry.ReleaseEntry(registry.RegisterObject(new CLogged(&log)));
        ASSERT_TRUE(log.WaitForDeletions(released));
        EXPECT_EQ(registry.HousekeepingPassCount(), uint64_t(released));
    }
}

TEST(ObjectRegistry, PinnedObjectOutlivesItsLastReference) {
    SLifeLog log;
    CObjectRegistry registry;
    const uint64_t id = registry.RegisterObject(new CLogged(&log));
    CkvObject* pinned = registry.Lookup(id);
    ASSERT_NE(pinned, nullptr);
    registry.ReleaseEntry(id);
    registry.RunDeletionPass();
    EXPECT_EQ(log.Deletions(), 0);
    // Still usable through the pin.
    EXPECT_EQ(pinned->SetMemberText("Level", "2"), 1);
    EXPECT_EQ(registry.Unpin(id), 1) << "a pin is found in the dead table";
    EXPECT_TRUE(log.WaitForDeletions(1));
    EXPECT_EQ(registry.Unpin(id), 0);
}

TEST(ObjectRegistry, GuiObjectsDieOnlyInDeleteGuiObjects) {
    SLifeLog log;
    CObjectRegistry registry;
    const uint64_t id = registry.RegisterObject(new CLogged(&log, true));
    registry.ReleaseEntry(id);
    registry.RunDeletionPass();
    registry.RunDeletionPass();
    EXPECT_EQ(log.Deletions(), 0);
    // Another thread cannot delete them.
    std::thread([&] { registry.DeleteGuiObjects(); }).join();
    EXPECT_EQ(log.Deletions(), 0);
    registry.DeleteGuiObjects(); // the test's main thread is the GUI thread
    EXPECT_EQ(log.Deletions(), 1);
    EXPECT_TRUE(log.deletedOnGuiThread);
}

TEST(ObjectRegistry, ShutdownMayReleaseOtherObjects) {
    SLifeLog log;
    CObjectRegistry registry;
    auto* owner = new CLogged(&log);
    auto* part = new CLogged(&log);
    const uint64_t ownerId = registry.RegisterObject(owner);
    const uint64_t partId = registry.RegisterObject(part);
    // The owner's Shutdown releases its part and, through it, the owner again.
    owner->onShutdown = [&] { registry.ReleaseEntry(partId); };
    part->onShutdown = [&] { registry.ReleaseEntry(ownerId); };
    std::thread releaser([&] { registry.ReleaseEntry(ownerId); });
    releaser.join();
    EXPECT_EQ(log.shutdowns, 2) << "each Shutdown runs once";
    EXPECT_EQ(registry.Lookup(ownerId), nullptr);
    EXPECT_EQ(registry.Lookup(partId), nullptr);
    EXPECT_TRUE(log.WaitForDeletions(2));
}

TEST(ObjectRegistry, DispatchByIdReachesOnlyLiveObjects) {
    SLifeLog log;
    CObjectRegistry registry;
    auto* object = new CLogged(&log);
    object->SetName("Port1");
    const uint64_t id = registry.RegisterObject(object);

    EXPECT_EQ(CObjectRegistry::SetMemberText(id, "Level", "4"), 1);
    EXPECT_EQ(object->level, 4);
    EXPECT_EQ(CObjectRegistry::SetMemberText(id, "Missing", "4"), 0);
    double number = 0;
    std::string text;
    EXPECT_EQ(CObjectRegistry::SetMemberNumber(id, "Level", 5), 1);
    EXPECT_EQ(CObjectRegistry::GetMemberText(id, "MyName", text), 1);
    EXPECT_EQ(text, "Port1");
    CValue value;
    EXPECT_EQ(CObjectRegistry::GetValueByName(id, "Level", value), 1);
    EXPECT_EQ(value.GetNumber(), 5);
    value.SetNumber(6);
    EXPECT_EQ(CObjectRegistry::SetValueByName(id, "Level", value), 1);
    EXPECT_EQ(object->level, 6);
    SNotifyArgs notifyArgs;
    notifyArgs.number = 3;
    notifyArgs.text = "x";
    EXPECT_EQ(CObjectRegistry::Notify(id, 7, notifyArgs), 1);
    EXPECT_EQ(CObjectRegistry::GetObjectName(id), "Port1");
    CkvObject* fresh = nullptr;
    ASSERT_EQ(CObjectRegistry::NewObjectOfSameClass(id, fresh), 1);
    std::unique_ptr<CkvObject> owned(fresh);
    EXPECT_EQ(fresh->GetRuntimeClass(), KV_RUNTIME_CLASS(CLogged));
    EXPECT_EQ(fresh->GetId(), 0u) << "the new object is not registered";
    EXPECT_EQ(object->GetUseCount(), 0) << "every dispatch unpins";
    const int callsOnLive = log.calls;

    registry.ReleaseEntry(id);
    for (uint64_t gone : {id, uint64_t{0}, uint64_t{999}}) {
        SCOPED_TRACE(gone);
        EXPECT_EQ(CObjectRegistry::SetMemberText(gone, "Level", "1"), 0);
        EXPECT_EQ(CObjectRegistry::GetMemberText(gone, "MyName", text), 0);
        EXPECT_EQ(CObjectRegistry::GetValueByName(gone, "Level", value), 0);
        EXPECT_EQ(CObjectRegistry::Notify(gone, 7, notifyArgs), 0);
        EXPECT_EQ(CObjectRegistry::GetObjectName(gone), "");
        EXPECT_EQ(CObjectRegistry::NewObjectOfSameClass(gone, fresh), 0);
    }
    EXPECT_EQ(log.calls, callsOnLive) << "a released id never reaches the object";
    (void)number;
}

TEST(ObjectRegistry, DispatchWithoutRegistryAnswersZero) {
    ASSERT_EQ(CObjectRegistry::Get(), nullptr);
    CObjectRef ref(1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(CObjectRegistry::SetMemberText(1, "Level", "1"), 0);
    EXPECT_EQ(CObjectRegistry::GetObjectName(1), "");
}

TEST(ObjectRegistry, DestructionDeletesDeadAndLiveObjectsWithoutShutdown) {
    SLifeLog log;
    {
        CObjectRegistry registry;
        const uint64_t dead = registry.RegisterObject(new CLogged(&log));
        registry.RegisterObject(new CLogged(&log));
        ASSERT_NE(registry.Lookup(dead), nullptr); // pinned, yet deleted at the end
        registry.ReleaseEntry(dead);
        // A GUI-only object still waiting is freed when the GUI thread destroys the registry.
        registry.ReleaseEntry(registry.RegisterObject(new CLogged(&log, true)));
        registry.RunDeletionPass();
    }
    EXPECT_EQ(log.shutdowns, 2);
    EXPECT_EQ(log.Deletions(), 3);
    EXPECT_EQ(CObjectRegistry::Get(), nullptr);
}

TEST(ObjectRegistry, ScopedPinKeepsTheObjectAcrossARelease) {
    SLifeLog log;
    CObjectRegistry registry;
    const uint64_t id = registry.RegisterObject(new CLogged(&log));
    {
        CObjectRef ref(id);
        ASSERT_TRUE(ref);
        registry.ReleaseEntry(id);
        registry.RunDeletionPass();
        EXPECT_EQ(log.Deletions(), 0);
        EXPECT_EQ(ref->GetId(), id);
    }
    registry.RunDeletionPass();
    EXPECT_TRUE(log.WaitForDeletions(1));
}

TEST(ObjectRegistry, ATakenBackReferenceFreesASolelyHeldObjectAtOnce) {
    SLifeLog log;
    CObjectRegistry registry;
    // The only reference, nothing pinned: shut down and deleted before the call returns.
    const uint64_t sole = registry.RegisterObject(new CLogged(&log), 1);
    EXPECT_TRUE(registry.TakeBack(sole));
    EXPECT_EQ(log.shutdowns, 1);
    EXPECT_EQ(log.Deletions(), 1);
    EXPECT_EQ(registry.Lookup(sole), nullptr);
    EXPECT_FALSE(registry.TakeBack(sole)) << "an unknown id takes nothing back";

    // Another reference: the object lives on with one reference less.
    const uint64_t shared = registry.RegisterObject(new CLogged(&log), 2);
    EXPECT_FALSE(registry.TakeBack(shared));
    CkvObject* object = registry.Lookup(shared);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetReferenceCount(), 1);
    EXPECT_FALSE(CObjectRegistry::IsSolelyHeld(*object)) << "pinned";
    CObjectRegistry::Unpin(*object);
    EXPECT_TRUE(CObjectRegistry::IsSolelyHeld(*object));

    // Pinned: released, but deleted only after the pin is dropped.
    const CkvObject* pinned = registry.Lookup(shared);
    ASSERT_NE(pinned, nullptr);
    EXPECT_FALSE(registry.TakeBack(shared));
    EXPECT_EQ(registry.Lookup(shared), nullptr) << "released";
    registry.RunDeletionPass();
    EXPECT_EQ(log.Deletions(), 1);
    EXPECT_EQ(registry.Unpin(shared), 1) << "the pin is found in the dead table";
    registry.RunDeletionPass();
    EXPECT_EQ(log.Deletions(), 2);
}
