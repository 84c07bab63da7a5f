// The grass field's reason to exist and its price: re-recording the draw commands of a 100 x 100-tile
// field when its visibility changes, against the plainest loop that gathers the same matrices into the
// same batches of 1023 and records the same draws; applying a weather blend to 1,000 lit objects
// (allocations counted, the goal is none); and the memory a decoded instance costs against its packed
// record. None of it waits for the GPU: recording and property blocks are CPU work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/support/AllocationCount.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "src/scene/PointLight.h"
#include "src/scene/SceneShaders.h"
#include "src/scene/TileBlockReader.h"
#include "src/scene/TileBlockWriter.h"
#include "src/scene/WeatherSystem.h"
#include "src/scene/WindBlows.h"

namespace qelt {
namespace {

using bench::AllocationCount;

constexpr int FieldEdge = 100;
constexpr int BladesPerTile = 10;  // mesh 0, material 0
constexpr int TuftsPerTile = 5;    // mesh 0, material 1
constexpr int Batch = CommandBuffer::MaxInstances;

// On a shared machine the fastest repetition is the steadiest figure to compare two loops by.
double fastest(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// 100 x 100 tiles of one unit, each with two draw calls of instances spread over the tile.
std::vector<std::uint8_t> fieldBlock() {
    std::vector<TileBlockWriter::Tile> tiles;
    tiles.reserve(FieldEdge * FieldEdge);
    for (int z = 0; z < FieldEdge; ++z)
        for (int x = 0; x < FieldEdge; ++x) {
            const Vector3 centre(float(x) - 49.5f, 0, float(z) - 49.5f);
            TileBlockWriter::Tile tile{centre, {{0, 0}, {0, 1}}, {}};
            for (int i = 0; i < BladesPerTile + TuftsPerTile; ++i)
                tile.instances.push_back(
                    {static_cast<std::uint8_t>(i < BladesPerTile ? 0 : 1),
                     centre + Vector3(float(i % 4) * 0.2f - 0.3f, 0, float(i / 4) * 0.2f - 0.3f),
                     Vector3(0, float(i) * 24.0f, 0), Vector3(0.05f, 0.4f, 1), 200});
            tiles.push_back(std::move(tile));
        }
    return TileBlockWriter::encode(tiles);
}

// Two views of the field that differ in 40 of its 100 columns; the benchmarks switch between them, so
// every iteration brings a visibility change and a full re-recording.
bool visibleInView(int tile, int view) {
    const int column = tile % FieldEdge;
    return view == 0 ? column < 70 : column >= 30;
}

struct Field {
    Engine engine{std::make_unique<ManualClock>()};
    Camera* camera = nullptr;
    WindBlows* wind = nullptr;
    int view = 0;

    Field() {
        SceneShaders::Register();
        auto* eye = GameObject::create("Camera");
        eye->transform()->setPosition(Vector3(0, 30, -60));
        camera = eye->addComponent<Camera>();
        wind = GameObject::create("Grass")->addComponent<WindBlows>();
        wind->TileDatas = fieldBlock();
        wind->SizeX = wind->SizeZ = float(FieldEdge);
        wind->PatchX = FieldEdge;
        wind->ViewDistance = 1e9f;
        wind->Meshes = {Mesh::quad()};
        auto grass = Shader::find("Qelt/Grass");
        wind->Materials = {std::make_shared<Material>(grass), std::make_shared<Material>(grass)};
        wind->Init();
        // Every tile is seen once first, so both loops below work on decoded tiles only.
        for (int i = 0; i < FieldEdge * FieldEdge; ++i) wind->StateChange({i, true, false, 0, 0});
        wind->CheckVisible(camera);
        for (int i = 0; i < FieldEdge * FieldEdge; ++i)
            if (!visibleInView(i, 0)) wind->StateChange({i, false, true, 0, 0});
        wind->CheckVisible(camera);
    }

    // The visibility group's reports for a switch to the other view.
    void switchView() {
        view = 1 - view;
        for (int i = 0; i < FieldEdge * FieldEdge; ++i)
            if (visibleInView(i, view) != visibleInView(i, 1 - view))
                wind->StateChange({i, visibleInView(i, view), visibleInView(i, 1 - view), 0, 0});
    }
};

void BM_WindBlowsRecordOnVisibilityChange(benchmark::State& state) {
    Field field;
    for (auto _ : state) {
        state.PauseTiming();
        field.switchView();
        state.ResumeTiming();
        field.wind->CheckVisible(field.camera);
        benchmark::DoNotOptimize(field.wind->commandBuffer()->sizeInCommands());
    }
    state.counters["draws"] = double(field.wind->commandBuffer()->sizeInCommands());
    state.SetItemsProcessed(state.iterations() * FieldEdge * FieldEdge * 7 / 10 *
                            (BladesPerTile + TuftsPerTile));
}
BENCHMARK(BM_WindBlowsRecordOnVisibilityChange)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);

// The same work written out by hand over the same decoded tiles: the same tests per tile, batches
// found by a direct index on the key, and the same draws recorded into a list of the same kind.
class HandGather {
public:
    explicit HandGather(const WindBlows& wind) : wind_(wind) { slotOfKey_.fill(-1); }

    const CommandBuffer& list() const noexcept { return list_; }

    void record(const Vector3& eye) {
        list_.clear();
        const float limit = wind_.ViewDistance;
        for (const TileData& tile : wind_.tiles()) {
            if (tile.v != 1 || (tile.pos - eye).sqrMagnitude() >= limit) continue;
            for (const DrawCall& dc : tile.drawcalls) {
                const auto key = static_cast<std::uint16_t>(dc.mesh * 256 + dc.mat);
                const int length = static_cast<int>(dc.matrices.size());
                if (length >= Batch) {
                    draw(key, dc.matrices, length);
                    continue;
                }
                int& slot = slotOfKey_[key];
                if (slot < 0) {
                    slot = static_cast<int>(pending_.size());
                    pending_.emplace_back();
                    pendingKeys_.push_back(key);
                }
                Pending& p = pending_[static_cast<std::size_t>(slot)];
                const int room = Batch - p.length;
                if (length > room) {
                    std::copy_n(dc.matrices.begin(), room, p.matrices.begin() + p.length);
                    draw(key, p.matrices, Batch);
                    std::copy(dc.matrices.begin() + room, dc.matrices.end(), p.matrices.begin());
                    p.length = length - room;
                } else {
                    std::copy(dc.matrices.begin(), dc.matrices.end(), p.matrices.begin() + p.length);
                    p.length += length;
                }
            }
        }
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            draw(pendingKeys_[i], pending_[i].matrices, pending_[i].length);
            pending_[i].length = 0;
        }
    }

private:
    struct Pending {
        std::vector<Matrix4x4> matrices = std::vector<Matrix4x4>(Batch);
        int length = 0;
    };

    void draw(std::uint16_t key, const std::vector<Matrix4x4>& matrices, int count) {
        const auto& meshes = wind_.Meshes;
        const auto& materials = wind_.Materials;
        const std::size_t mesh = key >> 8, mat = key & 0xFF;
        if (count < 1 || mesh >= meshes.size() || mat >= materials.size() || !meshes[mesh] || !materials[mat])
            return;
        list_.drawMeshInstanced(meshes[mesh], 0, materials[mat], 0, matrices, count);
    }

    const WindBlows& wind_;
    CommandBuffer list_{"Baseline"};
    std::vector<Pending> pending_;
    std::vector<std::uint16_t> pendingKeys_;
    std::array<int, 65536> slotOfKey_;
};

void BM_HandWrittenGatherSameBatches(benchmark::State& state) {
    Field field;
    auto gather = std::make_unique<HandGather>(*field.wind);
    const Vector3 eye = field.camera->transform()->position();
    for (auto _ : state) {
        state.PauseTiming();
        field.switchView();
        state.ResumeTiming();
        gather->record(eye);
        benchmark::DoNotOptimize(gather->list().sizeInCommands());
    }
    state.counters["draws"] = double(gather->list().sizeInCommands());
    state.SetItemsProcessed(state.iterations() * FieldEdge * FieldEdge * 7 / 10 *
                            (BladesPerTile + TuftsPerTile));
}
BENCHMARK(BM_HandWrittenGatherSameBatches)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// Both loops in turn on the same field and the same views, so a busy machine slows both alike; the
// counter is the ratio of their median times (the goal is at most 1.2).
void BM_WindBlowsAgainstHandWrittenPaired(benchmark::State& state) {
    Field field;
    auto gather = std::make_unique<HandGather>(*field.wind);
    const Vector3 eye = field.camera->transform()->position();
    std::vector<double> windTimes, handTimes;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        field.switchView();
        // Each goes first every other time, so neither always finds the tiles warm in the cache.
        auto timed = [](auto&& work) {
            const auto start = Clock::now();
            work();
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        auto wind = [&] { field.wind->CheckVisible(field.camera); };
        auto hand = [&] { gather->record(eye); };
        if (windTimes.size() % 2 == 0) {
            windTimes.push_back(timed(wind));
            handTimes.push_back(timed(hand));
        } else {
            handTimes.push_back(timed(hand));
            windTimes.push_back(timed(wind));
        }
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    if (!windTimes.empty()) {
        state.counters["windblows_us"] = median(windTimes) * 1e6;
        state.counters["hand_us"] = median(handTimes) * 1e6;
        state.counters["ratio"] = state.counters["windblows_us"] / state.counters["hand_us"];
    }
}
BENCHMARK(BM_WindBlowsAgainstHandWrittenPaired)->Unit(benchmark::kMillisecond);

// 1,000 lit quads under one weather root, four point lights and a directional light in each of two
// states; one apply blends all of them through one shared property block.
void BM_WeatherBlend1000LitObjects(benchmark::State& state) {
    Engine engine(std::make_unique<ManualClock>());
    SceneShaders::Register();
    auto* root = GameObject::create("Scene");
    auto light = [](const Vector3& at, const Color& color, float intensity, float range, Light::Type type) {
        auto* go = GameObject::create("Light");
        go->transform()->setPosition(at);
        auto* l = go->addComponent<Light>();
        l->setType(type);
        l->setColor(color);
        l->setIntensity(intensity);
        l->setRange(range);
        l->setEnabled(false);
        return l;
    };
    std::vector<Ref<Light>> day, dusk;
    for (int i = 0; i < 4; ++i) {
        day.push_back(light(Vector3(float(i), 1, 0), Color(1, 0.9f, 0.7f, 1), 0.5f, 2, Light::Type::Point));
        dusk.push_back(light(Vector3(float(i), 1, 0), Color(1, 0.5f, 0.2f, 1), 2, 3, Light::Type::Point));
    }
    Light* sun = light(Vector3(), Color(1, 1, 1, 1), 1, 0, Light::Type::Directional);
    Light* moon = light(Vector3(), Color(0.4f, 0.5f, 1, 1), 0.3f, 0, Light::Type::Directional);
    auto material = std::make_shared<Material>(Shader::find("Qelt/PointLit"));
    for (int i = 0; i < 1000; ++i) {
        auto* go = GameObject::create("Lit");
        go->transform()->setParent(root->transform());
        go->transform()->setPosition(Vector3(float(i % 40), 0, float(i / 40)));
        go->addComponent<MeshFilter>()->setSharedMesh(Mesh::quad());
        auto* renderer = go->addComponent<MeshRenderer>();
        renderer->setSharedMaterial(material);
        auto* lit = go->addComponent<PointLight>();
        lit->Renderer = renderer;
        lit->Light1 = {day[0], dusk[0]};
        lit->Light2 = {day[1], dusk[1]};
        lit->Light3 = {day[2], dusk[2]};
        lit->Light4 = {day[3], dusk[3]};
        lit->DirLights = {sun, moon};
    }
    engine.frameLoop().step();  // the lit objects start: their materials become the point-light copies
    auto* weather = root->addComponent<WeatherSystem>();
    weather->InitPointLights(root);
    MaterialPropertyBlock mpb;
    weather->LitLerpPointLights(0, 1, 0.5f, &mpb, true);  // the first apply sizes every object's block
    float t = 0;
    const std::size_t before = AllocationCount::calls();
    for (auto _ : state) {
        t = t >= 1.0f ? 0.0f : t + 0.01f;
        weather->LitLerpPointLights(0, 1, t, &mpb, true);
    }
    state.counters["allocs_per_apply"] = double(AllocationCount::calls() - before) /
                                         double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["objects"] = double(weather->pointLightsLen);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_WeatherBlend1000LitObjects)->Unit(benchmark::kMicrosecond);

// What decoding costs in memory: the bytes handed out while every tile of the field is decoded, per
// instance, against the 22 bytes of its packed record; and what an undecoded tile costs.
void BM_DecodedTileMemoryPerInstance(benchmark::State& state) {
    const std::vector<std::uint8_t> block = fieldBlock();
    const double instances = double(FieldEdge * FieldEdge * (BladesPerTile + TuftsPerTile));
    double headerBytes = 0, decodedBytes = 0;
    for (auto _ : state) {
        std::vector<TileData> tiles;
        std::string error;
        const std::size_t start = AllocationCount::bytes();
        TileBlockReader::readHeaders(block, tiles, error);
        const std::size_t headers = AllocationCount::bytes();
        for (TileData& tile : tiles) TileBlockReader::decodeInstances(block, tile);
        headerBytes = double(headers - start);
        decodedBytes = double(AllocationCount::bytes() - headers);
        benchmark::DoNotOptimize(tiles.data());
    }
    state.counters["packed_B_per_instance"] = double(block.size()) / instances;
    state.counters["header_B_per_tile"] = headerBytes / double(FieldEdge * FieldEdge);
    state.counters["decoded_B_per_instance"] = decodedBytes / instances;
    state.SetItemsProcessed(state.iterations() * std::int64_t(instances));
}
BENCHMARK(BM_DecodedTileMemoryPerInstance)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qelt

BENCHMARK_MAIN();
