/*
 * Builds the surroundings a launcher test runs in and reads back what the launcher did. SetUp
 * points the engine at a temporary folder and replaces the record sender. A test then writes the
 * package, starts the launcher, steps frames until a condition holds, and looks at files,
 * requests, records or screen text. Package and served files have to be ready before
 * startLauncher, since the launcher begins working at once. mutex_ guards the sent records and
 * hostMutex_ guards the served files and request list, which the host's handler also touches.
 */
#include "tests/src/launcher/updatework/UpdateWorkFixture.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/io/AssetBundleWriter.h"
#include "engine/io/PackageWriter.h"
#include "engine/io/SettingsStore.h"
#include "engine/io/WebRequestDriver.h"
#include "engine/ui/Text.h"
#include "src/content/CrcText.h"
#include "src/content/Masking.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/launcher/FirstLang.h"
#include "src/launcher/FirstLoadingView.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherLog.h"
#include "src/launcher/LauncherPaths.h"
#include "src/launcher/LauncherSettings.h"
#include "src/luahost/MainLua.h"

namespace qelt::test {

namespace fs = std::filesystem;

// These statics outlive a test within one process, so the reset runs in both SetUp and TearDown.
// Not everything goes back to empty or zero: HotUpdateSize starts at 5, IsBakHost and UseUrlType
// at 1, and IsShowLog at true.
void resetLauncherState() {
    LauncherSettings::LocalFirstVersion.clear();
    LauncherSettings::OutFirstVersion.clear();
    LauncherSettings::PackVersion.clear();
    LauncherSettings::OutVersion.clear();
    LauncherSettings::ServerFirstVersion.clear();
    LauncherSettings::ServerVersion.clear();
    LauncherSettings::Platform.clear();
    LauncherSettings::ApkId.clear();
    LauncherSettings::PackageName.clear();
    LauncherSettings::GameDefineDic.clear();
    LauncherSettings::ServerlistUrl.reset();
    LauncherSettings::UpdateUrl.reset();
    LauncherSettings::LoadRootPath.reset();
    LauncherSettings::FontAb.reset();
    LauncherSettings::BgLoading.reset();
    LauncherSettings::NoCheck = 0;
    LauncherSettings::CheckYCCtr.clear();
    LauncherSettings::SpcType = 0;
    LauncherSettings::HotUpdateSize = 5;
    LauncherSettings::CtrPara1.reset();
    LauncherSettings::CtrPara2.reset();
    LauncherSettings::IsTestMode = false;
    LauncherSettings::PackState = 0;
    LauncherSettings::IsBakHost = 1;
    LauncherSettings::BakHost.clear();
    LauncherSettings::LoadRootPathBakHost.reset();
    LauncherSettings::CurrLang = "en";
    LauncherSettings::IsMultLang = false;
    LauncherSettings::Langs.reset();
    DiagnosticsSettings::DefaultLang = "cn";
    LauncherSettings::CheckTxt.reset();
    LauncherSettings::IsInitPack = false;
    LauncherSettings::TargetPath.clear();
    DiagnosticsSettings::IsShenHe = false;
    LauncherSettings::IsPcIn = false;
    LauncherSettings::LoginBgTag = 0;
    LauncherSettings::LoadingNum = 0;
    LauncherSettings::PackType = 0;
    LauncherSettings::UseIn = 0;
    LauncherSettings::UseUrlType = 1;
    LauncherSettings::ErrorUrlNum = 0;
    LauncherSettings::CurrLangDic.clear();
    LauncherSettings::XorKey = 0;
    DiagnosticsSettings::IsShowLog = true;
    LauncherLog::StepLogList.clear();
    // Emptied so that no path belonging to one test's package is still set when the next test
    // starts.
    LauncherPaths::_streamingAssetPathNoTarget.reset();
    LauncherPaths::_streamingAssetPath.reset();
    LauncherPaths::_assetPathAbLoad.reset();
    FirstResource::UpdateUrlDic.clear();
    FirstResource::ServerListDic.clear();
    FirstResource::CheckDic.clear();
    FirstResource::SpcCheckDic.clear();
    FirstResource::HotUpdateSizeDic.clear();
    FirstResource::FirstResReplaceDic.clear();
    FirstRecordMsg::ResetState();
    FirstRecordMsg::did.clear();
    FirstLang::Clear();
    MainLua::LuaDic.clear();
    UpdateWork::AddLuaHost = false;
}

// The reset comes first, then the folders, then everything that is pointed at them: the
// application paths, the settings store and the launcher's out paths.
void UpdateWorkFixture::SetUp() {
    resetLauncherState();
    // Process id plus test name keeps test processes running side by side out of each other's
    // folders; remove_all then clears leftovers from an earlier run that had the same name.
    root_ =
        fs::path(::testing::TempDir()) / ("updatework_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    data_ = root_ / "data";
    package_ = root_ / "client.apk";
    fs::create_directories(data_);
    // Ends in a slash so that a name appended as plain text lands inside the folder.
    engine->application().setPersistentDataPath(data_.string() + "/");
    // Only the path is set here; the package itself exists once the test calls writePackage.
    engine->application().setDataPath(package_.string());
    engine->application().setIdentifier("com.qelt.test");
    SettingsStore::openCurrent(data_);
    LauncherPaths::ResetOutPaths();
    FirstRecordMsg::Sender = [this](const ApmRecord& record) {
        {
            // The inner block releases the mutex before APMBack runs, so a send started from
            // inside that call could lock it again without a deadlock.
            std::lock_guard lock(mutex_);
            // Keeps the text after the second ":::", so "a:::b:::text" is stored as "text". With
            // fewer than two separators the whole message is kept.
            std::size_t cut = record.code_msg.find(":::", record.code_msg.find(":::") + 3);
            sent_.push_back(
                {record.code, cut == std::string::npos ? record.code_msg : record.code_msg.substr(cut + 3)});
        }
        FirstRecordMsg::APMBack();
    };
}

// The host stops first because its handler uses this fixture's members. The folder goes last,
// after the settings store in it is closed.
void UpdateWorkFixture::TearDown() {
    server_.stop();
    stopEngine();
    WebRequestDriver::instance().shutdown();
    SettingsStore::closeCurrent();
    // The sender captures this fixture, which is about to be destroyed.
    FirstRecordMsg::Sender = nullptr;
    resetLauncherState();
    fs::remove_all(root_);
}

// firstVersion.txt is the CRC of the masked bundle bytes, so by default the package agrees with
// its own lua_first.ab. The spaces around "=" in the id line and the "#" line give the launcher's
// parsing something to cope with.
std::map<std::string, Bytes> UpdateWorkFixture::packageFiles(const std::string& updateUrl) {
    Bytes lua = luaFirstBundle("First.FirstLua", "return 'built-in'");
    return {
        {"firstVersion.txt", toBytes(CrcText::CRC32string(lua))},
        {"version.txt", toBytes("1.0.0")},
        {"gameDefine.txt", toBytes("id = Android_test\nupdate_url=" + updateUrl + "\n")},
        {"ConstDefine.txt", toBytes("# constants\nloadingNum=3\n")},
        {"lua_first.ab", lua},
    };
}

// A failed ASSERT leaves only this function; the calling test carries on with its next statement.
void UpdateWorkFixture::writePackage(const std::map<std::string, Bytes>& files) {
    PackageWriter writer("com.qelt.test", "Test");
    for (const auto& [name, bytes] : files) ASSERT_TRUE(writer.addAsset(name, bytes)) << name;
    std::string error;
    ASSERT_TRUE(writer.write(package_, &error)) << error;
}

UpdateWork* UpdateWorkFixture::startLauncher() {
    GameObject* go = GameObject::create("UpdateWork");
    work_ = go->addComponent<UpdateWork>();
    return work_;
}

// Call it before writePackage, as it only changes the map. The messages are short so that tests
// can compare whole lines: "Bad {0}" shows up as "Bad version.txt".
void UpdateWorkFixture::addLoadingScreen(std::map<std::string, Bytes>& files) {
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    AssetBundleWriter writer;
    writer.addTemplate(
        "FirstLoadingView",
        toText(read(fs::path(QELT_SOURCE_DIR) / "samples/demo/ui/firstloadingview/FirstLoadingView.prefab")));
    writer.addFont("DejaVuSans", read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    files["Android/firstui/firstloadingview.ab"] = writer.writeToMemory();
    files["FirstLang.txt"] = toBytes(
        "FIRST_MSG_1=Bad {0}\nFIRST_MSG_2=No {0}\nFIRST_MSG_4=Network error\n"
        "FIRST_MSG_12=Download failed:\nFIRST_MSG_13=Check failed:\n"
        "FIRST_MSG_20=Write failed:\n");
}

// Gives an empty string while the launcher, its view or the line does not exist yet, so it can be
// polled from the first frame.
std::string UpdateWorkFixture::infoLine() const {
    FirstLoadingView* view = work_ ? work_->GetFirstLoadingView() : nullptr;
    Text* line = view ? view->Text_loadingcr.get() : nullptr;
    return line ? line->text() : std::string{};
}

std::string UpdateWorkFixture::alertText() const {
    FirstLoadingView* view = work_ ? work_->GetFirstLoadingView() : nullptr;
    // A closed box counts as no alert, whatever text it still holds.
    if (!view || !view->isMessageBoxOpen()) return {};
    Transform* message = view->transform()->find("FirstAlertBox/Text_msgcr");
    Text* text = message ? message->gameObject()->getComponent<Text>() : nullptr;
    return text ? text->text() : std::string{};
}

// The condition is tested before each frame and once more after the last. A condition that is
// always false therefore just steps maxFrames frames, which tests use to show that nothing else
// happens.
bool UpdateWorkFixture::runUntil(const std::function<bool()>& done, int maxFrames) {
    for (int frame = 0; frame < maxFrames; ++frame) {
        if (done()) return true;
        engine->frameLoop().step();
        // Sleeping only while requests are pending keeps other frames fast. With 3000 frames of 2
        // ms each, a stuck request gets at least six seconds.
        if (WebRequestDriver::instance().pendingCount() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Draining happens before the lock is taken, because Update can reach the sender, which locks the
// same mutex. The limit of 200 rounds ends the loop even if the queue never empties.
std::vector<SentRecord> UpdateWorkFixture::records() {
    // Queued records leave one a frame; drain what is left.
    for (int i = 0; i < 200 && !FirstRecordMsg::msgCacheList().empty(); ++i) FirstRecordMsg::Update();
    std::lock_guard lock(mutex_);
    return sent_;
}

std::vector<SentRecord> UpdateWorkFixture::recordsWith(int code) {
    std::vector<SentRecord> found;
    for (const SentRecord& record : records())
        if (record.code == code) found.push_back(record);
    return found;
}

// The route is added before the host starts, and the address is asked for afterwards. Tests need
// updateUrl_ for packageFiles, so this has to run before the package is built.
void UpdateWorkFixture::startContentHost() {
    server_.http.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(hostMutex_);
        // Noted before the lookup, so requests answered with 404 are counted too.
        hits_.push_back(req.path);
        auto found = files_.find(req.path);
        if (found == files_.end()) {
            res.status = 404;
            return;
        }
        res.set_content(found->second, "application/octet-stream");
    });
    server_.start();
    updateUrl_ = server_.url("/cdnres/");
}

// Replaces an earlier body for the same path and may be called while the launcher is running.
void UpdateWorkFixture::serve(const std::string& path, std::string body) {
    std::lock_guard lock(hostMutex_);
    files_[path] = std::move(body);
}

void UpdateWorkFixture::unserve(const std::string& path) {
    std::lock_guard lock(hostMutex_);
    files_.erase(path);
}

std::vector<std::string> UpdateWorkFixture::hits() {
    std::lock_guard lock(hostMutex_);
    return hits_;
}

std::vector<int> UpdateWorkFixture::recordCodes() {
    std::vector<int> codes;
    for (const SentRecord& record : records()) codes.push_back(record.code);
    return codes;
}

// Masking changes the bytes in place, so a CRC taken from the result covers the masked form, the
// same bytes that are packed or served.
Bytes UpdateWorkFixture::luaFirstBundle(const std::string& module, const std::string& source) {
    AssetBundleWriter writer;
    writer.addText(module, source);
    Bytes bytes = writer.writeToMemory();
    Masking::_MaskData(bytes);
    return bytes;
}

// A missing file reads as an empty string. Binary mode keeps bundle bytes unchanged for exact
// comparison.
std::string UpdateWorkFixture::readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qelt::test
