/*
 * Gives launcher tests a whole small world: a scratch data folder, a package file, an engine
 * stepped by hand and a local web server. A test builds the package contents as a map, writes them
 * with writePackage, starts UpdateWork, and then drives frames with runUntil until a condition
 * holds. The launcher keeps its state in static members, so it is reset before and after each
 * test. Failure records are caught by a Sender hook, and requests are served from a map; each has
 * its own mutex.
 */
#include "tests/updatework/UpdateWorkFixture.h"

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
#include "src/launcher/FirstLoadingView.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/launcher/FirstLang.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/FirstUtil.h"
#include "src/luahost/MainLua.h"

namespace qelt::test {

namespace fs = std::filesystem;

// Puts the static launcher state back to fixed starting values, since it would otherwise pass from
// one test to the next within a process. Not every value is zero or empty: HotUpdateSize starts at
// 5, and IsBakHost and UseUrlType at 1. A new static member that a launch changes needs a line
// here too.
void resetLauncherState()
{
    FirstUtil::LocalFirstVersion.clear();
    FirstUtil::OutFirstVersion.clear();
    FirstUtil::PackVersion.clear();
    FirstUtil::OutVersion.clear();
    FirstUtil::ServerFirstVersion.clear();
    FirstUtil::ServerVersion.clear();
    FirstUtil::Platform.clear();
    FirstUtil::ApkId.clear();
    FirstUtil::PackageName.clear();
    FirstUtil::GameDefineDic.clear();
    FirstUtil::ServerlistUrl.reset();
    FirstUtil::UpdateUrl.reset();
    FirstUtil::LoadRootPath.reset();
    FirstUtil::FontAb.reset();
    FirstUtil::BgLoading.reset();
    FirstUtil::NoCheck = 0;
    FirstUtil::CheckYCCtr.clear();
    FirstUtil::SpcType = 0;
    FirstUtil::HotUpdateSize = 5;
    FirstUtil::CtrPara1.reset();
    FirstUtil::CtrPara2.reset();
    FirstUtil::IsTestMode = false;
    FirstUtil::PackState = 0;
    FirstUtil::IsBakHost = 1;
    FirstUtil::BakHost.clear();
    FirstUtil::LoadRootPathBakHost.reset();
    FirstUtil::CurrLang = "en";
    FirstUtil::IsMultLang = false;
    FirstUtil::Langs.reset();
    FirstUtil::DefaultLang = "cn";
    FirstUtil::CheckTxt.reset();
    FirstUtil::IsInitPack = false;
    FirstUtil::TargetPath.clear();
    FirstUtil::IsShenHe = false;
    FirstUtil::IsPcIn = false;
    FirstUtil::LoginBgTag = 0;
    FirstUtil::LoadingNum = 0;
    FirstUtil::PackType = 0;
    FirstUtil::UseIn = 0;
    FirstUtil::UseUrlType = 1;
    FirstUtil::ErrorUrlNum = 0;
    FirstUtil::CurrLangDic.clear();
    FirstUtil::XorKey = 0;
    FirstUtil::IsShowLog = true;
    FirstUtil::StepLogList.clear();
    FirstUtil::_streamingAssetPathNoTarget.reset();
    FirstUtil::_streamingAssetPath.reset();
    FirstUtil::_assetPathAbLoad.reset();
    FirstResource::UpdateUrlDic.clear();
    FirstResource::ServerListDic.clear();
    FirstResource::CheckDic.clear();
    FirstResource::SpcCheckDic.clear();
    FirstResource::HotUpdateSizeDic.clear();
    FirstResource::FirstResReplaceDic.clear();
    FirstRecordMsg::ResetState();
    FirstRecordMsg::did.clear();
    FirstLang::Clear();
    // Tests wait for an entry in this dictionary, and runUntil checks before its first frame, so a
    // leftover entry would end the wait before the launcher had run.
    MainLua::LuaDic.clear();
    UpdateWork::AddLuaHost = false;
}

void UpdateWorkFixture::SetUp()
{
    resetLauncherState();
    root_ = fs::path(::testing::TempDir()) /
            ("updatework_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    data_ = root_ / "data";
    // Only the path is fixed here; the file appears when a test calls writePackage.
    package_ = root_ / "client.apk";
    fs::create_directories(data_);
    engine_ = std::make_unique<Engine>(std::make_unique<ManualClock>());
    engine_->application().setPersistentDataPath(data_.string() + "/");
    engine_->application().setDataPath(package_.string());
    engine_->application().setIdentifier("com.qelt.test");
    SettingsStore::openCurrent(data_);
    FirstUtil::ResetOutPaths();
    // Stands in for the real sending of records. The lambda captures this, so TearDown has to
    // clear it before the fixture goes away.
    FirstRecordMsg::Sender = [this](const ApmRecord& record) {
        {
            std::lock_guard lock(mutex_);
            // Finds the second ":::" and keeps what follows it: "a:::b:::text" gives "text". A
            // message with fewer than two separators is kept whole.
            std::size_t cut = record.code_msg.find(":::", record.code_msg.find(":::") + 3);
            sent_.push_back({record.code, cut == std::string::npos ? record.code_msg : record.code_msg.substr(cut + 3)});
        }
        // Called after the inner block has released mutex_, so that a further record sent from
        // within this call could take the lock again.
        FirstRecordMsg::APMBack();
    };
}

void UpdateWorkFixture::TearDown()
{
    // The server stops first, so no request handler is still running while the rest is taken down.
    // The settings store is closed before its folder is deleted, and the static state is reset
    // once the engine is gone.
    server_.stop();
    engine_.reset();
    WebRequestDriver::instance().shutdown();
    SettingsStore::closeCurrent();
    FirstRecordMsg::Sender = nullptr;
    resetLauncherState();
    fs::remove_all(root_);
}

std::map<std::string, Bytes> UpdateWorkFixture::packageFiles(const std::string& updateUrl)
{
    Bytes lua = luaFirstBundle("First.FirstLua", "return 'built-in'");
    // firstVersion.txt holds the CRC of the bundle in its masked form, the same bytes that are
    // packed, so the two entries must change together. Callers get their own map and may alter it
    // before writePackage.
    return {
        {"firstVersion.txt", toBytes(FirstUtil::CRC32string(lua))},
        {"version.txt", toBytes("1.0.0")},
        {"gameDefine.txt", toBytes("id = Android_test\nupdate_url=" + updateUrl + "\n")},
        {"ConstDefine.txt", toBytes("# constants\nloadingNum=3\n")},
        {"lua_first.ab", lua},
    };
}

// Has to run before startLauncher. A failed ASSERT leaves only this helper; the calling test
// carries on with its failure recorded.
void UpdateWorkFixture::writePackage(const std::map<std::string, Bytes>& files)
{
    PackageWriter writer("com.qelt.test", "Test");
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(writer.addAsset(name, bytes)) << name;
    std::string error;
    ASSERT_TRUE(writer.write(package_, &error)) << error;
}

// Only creates the component; the launch moves forward as runUntil steps frames. The pointer is
// kept in work_ for infoLine and alertText, which return empty text before this call.
UpdateWork* UpdateWorkFixture::startLauncher()
{
    GameObject* go = GameObject::create("UpdateWork");
    work_ = go->addComponent<UpdateWork>();
    return work_;
}

// Adds to the given map only, so it must come between packageFiles and writePackage. The template
// is read from the source tree and the font from the system's font folder.
void UpdateWorkFixture::addLoadingScreen(std::map<std::string, Bytes>& files)
{
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    AssetBundleWriter writer;
    writer.addTemplate("FirstLoadingView",
                       toText(read(fs::path(QELT_SOURCE_DIR) / "samples/demo/ui/firstloadingview/FirstLoadingView.prefab")));
    writer.addFont("DejaVuSans", read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    files["Android/firstui/firstloadingview.ab"] = writer.writeToMemory();
    files["FirstLang.txt"] = toBytes("FIRST_MSG_1=Bad {0}\nFIRST_MSG_2=No {0}\nFIRST_MSG_4=Network error\n"
                                     "FIRST_MSG_12=Download failed:\nFIRST_MSG_13=Check failed:\n"
                                     "FIRST_MSG_20=Write failed:\n");
}

std::string UpdateWorkFixture::infoLine() const
{
    FirstLoadingView* view = work_ ? work_->GetFirstLoadingView() : nullptr;
    Text* line = view ? view->Text_loadingcr.get() : nullptr;
    return line ? line->text() : std::string{};
}

// Empty text stands for several states: no launcher, no view, a closed message box or a missing
// text node.
std::string UpdateWorkFixture::alertText() const
{
    FirstLoadingView* view = work_ ? work_->GetFirstLoadingView() : nullptr;
    if (!view || !view->isMessageBoxOpen())
        return {};
    Transform* message = view->transform()->find("FirstAlertBox/Text_msgcr");
    Text* text = message ? message->gameObject()->getComponent<Text>() : nullptr;
    return text ? text->text() : std::string{};
}

// Checks the condition before each frame and once more after the last, so a condition that already
// holds costs no frame and maxFrames of 0 is a plain check. With a condition that is never true it
// simply runs that many frames.
bool UpdateWorkFixture::runUntil(const std::function<bool()>& done, int maxFrames)
{
    for (int frame = 0; frame < maxFrames; ++frame) {
        if (done())
            return true;
        engine_->frameLoop().step();
        // Frames run far faster than a request is answered; the short sleep keeps the frame limit
        // from being used up while one is pending.
        if (WebRequestDriver::instance().pendingCount() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

std::vector<SentRecord> UpdateWorkFixture::records()
{
    // Queued records leave one a frame; drain what is left.
    for (int i = 0; i < 200 && !FirstRecordMsg::msgCacheList().empty(); ++i)
        FirstRecordMsg::Update();
    // Locked only after the draining loop, because Sender takes the same mutex when a record goes
    // out.
    std::lock_guard lock(mutex_);
    return sent_;
}

std::vector<SentRecord> UpdateWorkFixture::recordsWith(int code)
{
    std::vector<SentRecord> found;
    for (const SentRecord& record : records())
        if (record.code == code)
            found.push_back(record);
    return found;
}

void UpdateWorkFixture::startContentHost()
{
    // The handler runs on the server's own threads, hence the lock. The path is noted before the
    // lookup, so requests that end in 404 count as hits as well.
    server_.http.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(hostMutex_);
        hits_.push_back(req.path);
        auto found = files_.find(req.path);
        if (found == files_.end()) {
            res.status = 404;
            return;
        }
        res.set_content(found->second, "application/octet-stream");
    });
    server_.start();
    // Asked for once the server has started. Tests put this address into the package, so the host
    // must be up before they call packageFiles.
    updateUrl_ = server_.url("/cdnres/");
}

void UpdateWorkFixture::serve(const std::string& path, std::string body)
{
    std::lock_guard lock(hostMutex_);
    files_[path] = std::move(body);
}

// Later requests for the path answer 404 again; a path that was not served is ignored.
void UpdateWorkFixture::unserve(const std::string& path)
{
    std::lock_guard lock(hostMutex_);
    files_.erase(path);
}

std::vector<std::string> UpdateWorkFixture::hits()
{
    std::lock_guard lock(hostMutex_);
    return hits_;
}

std::vector<int> UpdateWorkFixture::recordCodes()
{
    std::vector<int> codes;
    for (const SentRecord& record : records())
        codes.push_back(record.code);
    return codes;
}

Bytes UpdateWorkFixture::luaFirstBundle(const std::string& module, const std::string& source)
{
    AssetBundleWriter writer;
    writer.addText(module, source);
    Bytes bytes = writer.writeToMemory();
    // Masks the bundle in place, so the result has the form in which the launcher receives it, and
    // a CRC taken from it covers the masked bytes.
    FirstUtil::_MaskData(bytes);
    return bytes;
}

// A missing file reads as empty text, so tests that need to tell the two apart use fs::exists.
std::string UpdateWorkFixture::readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace qelt::test
