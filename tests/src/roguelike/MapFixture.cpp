/*
 * Gives each map test a project folder of its own in the temporary directory and puts the
 * process-wide map state back to known values before and after it. The application's data path
 * points into that folder, so what a test writes there is what the table loaders read.
 */
#include "tests/src/roguelike/MapFixture.h"

#include <unistd.h>

#include <fstream>

#include "engine/core/Application.h"
#include "src/roguelike/Block.h"
#include "src/roguelike/BrickMag.h"
#include "src/roguelike/DecorationMag.h"
#include "src/roguelike/DynamicBlock.h"
#include "src/roguelike/EditorAssetLoader.h"
#include "src/roguelike/EventMag.h"
#include "src/roguelike/RogueLikeDefine.h"
#include "src/roguelike/RoguelikeBlock.h"
#include "src/roguelike/RoguelikeDecoration.h"
#include "src/roguelike/RoguelikeEvent.h"

namespace qelt::test {

void MapFixture::resetProcessState() {
    // Tables load once per process, so a cache kept from one test would stop the next from reading
    // its own files.
    RoguelikeBlock::RBrickConfigs.drop();
    RoguelikeEvent::REventConfigs.drop();
    RoguelikeDecoration::REventConfigs.drop();
    BrickMag::brickDir.reset();
    EventMag::eventDir.reset();
    DecorationMag::decorationDir.reset();
    DecorationMag::decorationDir2.reset();
    EditorAssetLoader::Unbind();
    RogueLikeDefine::CurMapId = 101;
    RogueLikeDefine::CurBrickId = 10001;
    Block::SCALE = DynamicBlock::SCALE = 0.5f;
    Block::_scale = DynamicBlock::_scale = 2.0f;
}

void MapFixture::SetUp() {
    static int counter = 0;
    // The process id keeps parallel test processes apart and the counter keeps tests of one
    // process apart.
    project = std::filesystem::temp_directory_path() /
              ("qelt-maps-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(project / "game" / "client" / "Assets");
    engine->application().setDataPath((project / "game" / "client" / "Assets").string());
    resetProcessState();
    frame();
}

void MapFixture::TearDown() {
    env.reset();
    stopEngine();
    resetProcessState();
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(project, ignored);
}

void MapFixture::table(const std::string& fileName, const std::string& text) const {
    projectFile("game/GameLua/Config/Excel/" + fileName, text);
}

void MapFixture::projectFile(const std::string& relative, const std::string& bytes) const {
    const auto path = project / relative;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends such as \r\n exactly as the test gives them.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> MapFixture::errorLines() const {
    std::vector<std::string> out;
    for (const auto& [type, text] : logLines())
        if (type == LogType::Error) out.push_back(text);
    return out;
}

void MapFixture::run(const std::string& script) {
    // Later calls in the same test share this environment and its globals.
    if (!env) env = std::make_unique<lua::LuaEnv>();
    // An error inside the coroutine only comes back as resume's false result, so the assert raises
    // it again.
    env->doString("local co = coroutine.create(function()\n" + script +
                  "\nend)\nlocal ok, err = coroutine.resume(co)\nassert(ok, err)");
}

}  // namespace qelt::test
