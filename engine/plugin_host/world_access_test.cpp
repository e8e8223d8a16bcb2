// Whole-world snapshots taken and restored by a real game plug-in through its handle, while the
// host lends it a running simulation world.
#include "engine/plugin_host/world_access.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "build_paths.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/plugin_host/host.hpp"
#include "engine/sim/full_snapshot.hpp"
#include "engine/sim/world.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_plugin_host {
namespace {

namespace fs = std::filesystem;
using engine_ecs::transform::LocalTransform;
using Bytes = std::vector<std::uint8_t>;

Bytes text_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string text(const std::optional<Bytes>& reply) {
    return reply ? std::string(reply->begin(), reply->end()) : "<none>";
}

// Only x varies; rotation is the identity and scale is one, so two transforms differ exactly when
// their x does.
LocalTransform at(float x) {
    return LocalTransform{{x, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};
}

// Gives each test a game host with the one plug-in "gamer" loaded from a temporary folder, and a
// world at tick 5 holding one entity at x = 1.
class WorldAccessTest : public testing::Test {
protected:
    engine_test_support::TempDir dir_{"world-access", ENGINE_BINARY_DIR};
    engine_sim::World world_{*engine_core::TickRate::new_(30), 7};
    engine_ecs::SnapshotRegistry registry_;
    engine_ecs::EntityId first_{};
    // Empty until SetUp has discovered the plug-in, because discovery can fail.
    std::optional<PluginHost> host_;

    void SetUp() override {
        fs::create_directories(dir_ / "plugins");
        fs::copy_file(fs::path(TEST_PLUGIN_DIR) / "game" / "engine_plugin_gamer.so",
                      dir_ / "plugins" / "engine_plugin_gamer.so");
        // The build hash is taken from this build, so the entry agrees with the library copied
        // above.
        dir_.write("plugins/plugins.ron",
                   "(plugins: [(id: \"gamer\", kind: 1, version: \"0.1.0\", "
                   "build_compat_hash: " +
                       std::to_string(ENGINE_BUILD_COMPAT_HASH) + ")])");
        testing::internal::CaptureStderr();
        auto host = PluginHost::discover_in_with_game(dir_.path(), true, {"Kalmor", "/s.ron"});
        (void)testing::internal::GetCapturedStderr();
        ASSERT_TRUE(host.has_value()) << host.error().to_text();
        host_.emplace(std::move(*host));
        install_world_callbacks(*host_);

        // Registered before the first transform is inserted; the same registry is later used for
        // the direct saves and by the plug-in's callbacks.
        ASSERT_TRUE(engine_ecs::transform::register_transform_hierarchy(world_.ecs, registry_));
        first_ = world_.ecs.spawn();
        ASSERT_TRUE(world_.ecs.insert(first_, at(1)));
        world_.tick = 5;
    }

    // With an access the call lends it for its duration; with null it takes the plain dispatch,
    // which lends nothing.
    std::optional<Bytes> call(std::string_view action, const Bytes& args, WorldAccess* access) {
        return access != nullptr ? host_->dispatch_with_world_access(action, args, access)
                                 : host_->dispatch(action, args);
    }
};

TEST_F(WorldAccessTest, APluginSnapshotsAndRestoresTheLentWorld) {
    struct Rules {
        int cost = 0;
    };
    // A resource is shared by pointer, so the test can later check that the restored world still
    // holds this very object and not an equal one.
    const auto rules = std::make_shared<const Rules>(Rules{700});
    world_.resources().set(rules);
    WorldAccess access{&world_, &registry_, {}};
    auto snapshot = call("gamer.snapshot", {}, &access);
    ASSERT_TRUE(snapshot.has_value());
    // The plug-in's reply must match a direct save byte for byte, which shows that nothing is lost
    // on the way through the view and the handle.
    EXPECT_EQ(*snapshot, *engine_sim::save_full(world_, registry_));
    // The loan ends with the call, although the access object itself lives on.
    EXPECT_EQ(host_->world_access(), nullptr);

    // The match goes on, then the plug-in puts the snapshot back.
    ASSERT_TRUE(world_.ecs.insert(first_, at(9)));
    // A second entity, absent from the snapshot: the live count has to fall from 2 back to 1 on
    // restore.
    ASSERT_TRUE(world_.ecs.insert(world_.ecs.spawn(), at(2)));
    world_.tick = 11;
    EXPECT_EQ(text(call("gamer.restore", *snapshot, &access)), "restored");
    EXPECT_EQ(world_.tick, 5u);
    EXPECT_EQ(world_.ecs.allocator().live_count(), 1u);
    ASSERT_NE(world_.ecs.get<LocalTransform>(first_), nullptr);
    EXPECT_EQ(*world_.ecs.get<LocalTransform>(first_), at(1));
    // Saving the restored world again yields the same bytes, which covers state the checks above
    // do not look at.
    EXPECT_EQ(engine_sim::save_full(world_, registry_), *snapshot);
    // The match keeps the tables it was built with.
    EXPECT_EQ(world_.resources().find<Rules>(), rules.get());

    // Bytes that do not load leave the world as it was.
    world_.tick = 12;
    // Both garbage and empty input must be refused. Tick 12 differs from the snapshot's 5, so a
    // restore that went through would show below.
    EXPECT_EQ(text(call("gamer.restore", text_bytes("not a snapshot"), &access)), "refused");
    EXPECT_EQ(text(call("gamer.restore", {}, &access)), "refused");
    EXPECT_EQ(world_.tick, 12u);
    EXPECT_EQ(world_.ecs.allocator().live_count(), 1u);
}

TEST_F(WorldAccessTest, NothingToReachAnswersTheNeutralValues) {
    // A loadable snapshot taken at tick 5, so the refusals below come from the missing access and
    // not from bad bytes, and a restore would turn tick 8 back to 5.
    const Bytes snapshot = *engine_sim::save_full(world_, registry_);
    world_.tick = 8;
    // Outside a call that lends the world, for a game without a registry, and with no world.
    WorldAccess no_registry{&world_, nullptr, {}};
    WorldAccess no_world{nullptr, &registry_, {}};
    // The cast gives the null entry the same type as the other two, which the braced list needs to
    // deduce its element type.
    for (WorldAccess* access : {static_cast<WorldAccess*>(nullptr), &no_registry, &no_world}) {
        EXPECT_EQ(text(call("gamer.snapshot", {}, access)), "");
        EXPECT_EQ(text(call("gamer.restore", snapshot, access)), "refused");
    }
    EXPECT_EQ(world_.tick, 8u);

    // An engine table has no world slots to write.
    PluginHost engine = PluginHost::empty();
    install_world_callbacks(engine);
    EXPECT_EQ(engine.table().snapshot_world, nullptr);
    EXPECT_EQ(engine.table().restore_world, nullptr);
}

TEST_F(WorldAccessTest, FrameHooksSeeTheWorldOnlyWhileItIsLent) {
    WorldAccess access{&world_, &registry_, {}};
    WorldAccess no_registry{&world_, nullptr, {}};
    testing::internal::CaptureStderr();
    // The same hook runs twice, first with a full access, then with one lacking a registry. It
    // returns 9 both times, so a warning follows each of its log lines.
    host_->run_game_frame_hooks(&access);
    host_->run_game_frame_hooks(&no_registry);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[plugin:info] frame with world\n[plugin:warn] game-frame hook 'gamer.frame' returned 9\n"
              "[plugin:info] frame without world\n[plugin:warn] game-frame hook 'gamer.frame' returned 9\n");
    EXPECT_EQ(host_->world_access(), nullptr);
}

}  // namespace
}  // namespace engine_plugin_host
