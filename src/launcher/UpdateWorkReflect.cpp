/*
 * Registers UpdateWork with the reflection system, so that scripts can call it by name. Methods
 * whose types suit scripts are registered directly; the others go through lambdas that convert
 * arguments on the way in and results on the way out. Script functions are wrapped into the
 * callback types UpdateWork expects, tables become web forms, and loaded data becomes a Value.
 * Objects handed to scripts are also stored in a list on the UpdateWork instance, which shares
 * their ownership.
 */
#include "src/launcher/UpdateWork.h"

#include "engine/assets/Texture2D.h"
#include "engine/core/reflect/ClassBuilder.h"
#include "engine/core/reflect/Registry.h"
#include "engine/core/reflect/Value.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/WebForm.h"
#include "engine/io/WebRequest.h"
#include "src/launcher/FirstLoadingView.h"

// What the scripts see of UpdateWork.

namespace qelt {

// ---- script access --------------------------------------------------------------------------------

namespace {

// Converts whichever alternative data holds into one script value. Objects cross as a reference
// made from a plain pointer, so their shared pointer is added to held, which keeps them alive
// after data itself is gone.
Value scriptValue(UpdateWork& work, const UpdateWork::WebData& data,
                  std::vector<std::shared_ptr<Object>>& held) {
    (void)work;
    return std::visit(
        [&held](const auto& item) -> Value {
            using T = std::decay_t<decltype(item)>;
            // The branches are chosen at compile time, once for each alternative. The last one
            // takes whatever is left and compiles only for shared pointers to Object types, so a
            // new alternative of another kind needs its own branch.
            if constexpr (std::is_same_v<T, std::monostate>) {
                return Value();
            } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
                return Value(item);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                return Value(toText(item));  // byte arrays cross to scripts as byte strings
            } else {
                // A null pointer becomes an empty Value and is not added to held.
                if (!item) return Value();
                held.push_back(item);
                return Value(Ref<Object>(item.get()));
            }
        },
        data);
}

// Builds a form from a script table, one field per entry. A value that is not a table, such as an
// empty one, gives a form without fields.
WebForm formOf(const Value& fields) {
    WebForm form;
    if (fields.kind() == Value::Kind::Table) {
        for (const auto& [name, value] : fields.asTable()) {
            // Integers use the numeric overload of addField. Text goes in as it is, and other
            // kinds in their toString form.
            if (value.kind() == Value::Kind::Integer)
                form.addField(name, static_cast<long long>(value.asInteger()));
            else
                form.addField(name, value.isText() ? value.asText() : value.toString());
        }
    }
    return form;
}

// Adapts a script function that takes its text by value. An empty function has to stay empty:
// wrapped in the lambda it would look like a set callback and throw std::bad_function_call when
// called.
UpdateWork::TextCallback textCallback(std::function<void(std::string)> fn) {
    if (!fn) return {};
    return [fn = std::move(fn)](const std::string& text) { fn(text); };
}

// Like textCallback, but hands the script a plain pointer. The shared pointer stays with the
// caller, so the script function gets no share in the bundle's ownership, and a null bundle
// arrives as a null pointer.
UpdateWork::BundleCallback bundleCallback(std::function<void(AssetBundle*)> fn) {
    if (!fn) return {};
    return [fn = std::move(fn)](const std::shared_ptr<AssetBundle>& bundle) { fn(bundle.get()); };
}

}  // namespace

// Gives the lambdas below their way to _scriptHeld. It stands outside the unnamed namespace
// because a class in another file can name it as a friend only there.
struct UpdateWorkAccess {
    static std::vector<std::shared_ptr<Object>>& held(UpdateWork& work) { return work._scriptHeld; }
};

// Names registered here are what scripts use, so renaming one breaks the scripts that call it.
// Where a name is registered twice, the two forms differ in their number of arguments, because C++
// default arguments are not part of a function's type.
QELT_REFLECT(UpdateWork) {
    using LT = UpdateWork::LoadType;
    cls.base<Behaviour>();
    reflectSingletonBehaviour(cls);
    cls.enumeration<LT>("LoadType", {{"Text", LT::Text},
                                     {"TextOrNull", LT::TextOrNull},
                                     {"Texture", LT::Texture},
                                     {"Bundle", LT::Bundle},
                                     {"Lua", LT::Lua},
                                     {"Byte", LT::Byte},
                                     {"OriginBytes", LT::OriginBytes}});
    cls.constant("ABExtension", std::string(UpdateWork::ABExtension));
    cls.field("UICamera", &UpdateWork::UICamera);
    cls.field("UIParent", &UpdateWork::UIParent);
    cls.property("FirstLoadingView", &UpdateWork::GetFirstLoadingView, &UpdateWork::SetFirstLoadingView);
    cls.property("ProcessPercent", &UpdateWork::ProcessPercent, &UpdateWork::SetProcessPercent);
    // Can be written but not usefully read: reading gives an empty text, and writing passes the
    // text to SetInfoTips.
    cls.property(
        "InfoTips", [](const UpdateWork&) { return std::string{}; },
        [](UpdateWork& work, const std::string& text) { work.SetInfoTips(text); });

    cls.method("StartInitInfos", &UpdateWork::StartInitInfos);
    cls.method("ResetInitPack", &UpdateWork::ResetInitPack);
    cls.method("WriteOutText", &UpdateWork::WriteOutText);
    // Needs a lambda only to turn the script's diskFull function into a TextCallback; the other
    // arguments pass straight through.
    cls.method("WriteOutFile", [](UpdateWork& work, const std::string& path, const Bytes& buf,
                                  std::function<void(std::string)> diskFull, bool isPlatform) {
        return work.WriteOutFile(path, buf, textCallback(std::move(diskFull)), isPlatform);
    });
    cls.method("WriteTmpFile", [](UpdateWork& work, const std::string& path, const Bytes& buf,
                                  std::function<void(std::string)> diskFull) {
        return work.WriteTmpFile(path, buf, textCallback(std::move(diskFull)));
    });
    cls.method("DeleteFile", &UpdateWork::DeleteFile);
    cls.method("DeleteRootFile", &UpdateWork::DeleteRootFile);
    cls.method("RemoveDir", &UpdateWork::RemoveDir);
    cls.method("DeleteDir", &UpdateWork::DeleteDir);
    cls.method("GetPathNoTarget", &UpdateWork::GetPathNoTarget);
    cls.method("GetAbPath", &UpdateWork::GetAbPath);
    cls.method("GetWebRequest", &UpdateWork::GetWebRequest);
    // The result is a variant, which scriptValue turns into a Value, adding any loaded object to
    // the held list.
    cls.method("GetWebData", [](UpdateWork& work, const std::shared_ptr<WebRequest>& www, LT loadType,
                                bool isXor, int msgType) {
        return scriptValue(work, work.GetWebData(www, loadType, isXor, msgType),
                           UpdateWorkAccess::held(work));
    });

    // The short form starts the same load with no function to call at its end.
    cls.method("LoadKeyTxt", [](UpdateWork& work, const std::string& path, bool isRoot) {
        work.StartLoadKeyTxt(path, isRoot, nullptr);
    });
    cls.method("LoadKeyTxt",
               [](UpdateWork& work, const std::string& path, bool isRoot, std::function<void()> done) {
                   work.StartLoadKeyTxt(path, isRoot, std::move(done));
               });
    // The lambda's deduced return type is never a reference, so the script receives a value of its
    // own.
    cls.method("GetKeyTxtResult", [](const UpdateWork& work) { return work.GetKeyTxtResult(); });
    cls.method("SetKeyTxtNull", &UpdateWork::SetKeyTxtNull);
    cls.method("CheckTxtFile", &UpdateWork::CheckTxtFile);
    cls.method("SetCmdUpdateUrl", &UpdateWork::SetCmdUpdateUrl);
    cls.method("LoadAgain", &UpdateWork::LoadAgain);
    cls.method("ChangePath", [](UpdateWork& work, const std::string& fileName, const std::string& version,
                                bool isBakHost) { return work.ChangePath(fileName, version, isBakHost); });
    cls.method("WriteHttpAsset",
               [](UpdateWork& work, const std::shared_ptr<WebRequest>& www, const std::string& path,
                  const std::string& needCRC, std::function<void(std::string)> diskFull, bool isTmp,
                  std::function<void(AssetBundle*)> callback, bool isPlatform) {
                   return work.WriteHttpAsset(www, path, needCRC, textCallback(std::move(diskFull)), isTmp,
                                              bundleCallback(std::move(callback)), isPlatform);
               });
    cls.method("WriteHttpOutAsset",
               [](UpdateWork& work, const std::shared_ptr<WebRequest>& www, const std::string& path,
                  const std::string& needCRC, std::function<void(std::string)> diskFull,
                  std::function<void(AssetBundle*)> callback) {
                   return work.WriteHttpOutAsset(www, path, needCRC, textCallback(std::move(diskFull)),
                                                 bundleCallback(std::move(callback)));
               });
    cls.method("WriteHttpOutAssetAsync", [](UpdateWork& work, const std::shared_ptr<WebRequest>& www,
                                            const std::string& path, const std::string& needCRC,
                                            std::function<void(std::string)> diskFull,
                                            std::function<void(int)> done) {
        work.WriteHttpOutAssetAsync(www, path, needCRC, textCallback(std::move(diskFull)), std::move(done));
    });
    // The longer form adds downloaded, a second function without arguments, next to done, which
    // takes an int.
    cls.method("WriteHttpOutAssetAsync",
               [](UpdateWork& work, const std::shared_ptr<WebRequest>& www, const std::string& path,
                  const std::string& needCRC, std::function<void(std::string)> diskFull,
                  std::function<void(int)> done, std::function<void()> downloaded) {
                   work.WriteHttpOutAssetAsync(www, path, needCRC, textCallback(std::move(diskFull)),
                                               std::move(done), std::move(downloaded));
               });
    cls.method("CopyOutTmpFile", &UpdateWork::CopyOutTmpFile);
    cls.method("LoadHttpAssetByWWW", [](UpdateWork& work, const std::string& path, int loadType,
                                        std::function<void(Value, std::string)> callback) {
        // A plain pointer, not a share in ownership: the UpdateWork must still exist when the load
        // calls back.
        UpdateWork* self = &work;
        work.LoadHttpAssetByWWW(path, loadType,
                                [self, callback](const UpdateWork::WebData& data, const std::string& p) {
                                    // The test comes before the conversion, so without a script
                                    // function no object is added to the held list.
                                    if (callback)
                                        callback(scriptValue(*self, data, UpdateWorkAccess::held(*self)), p);
                                });
    });
    cls.method("WebPost", [](UpdateWork& work, const std::string& url, const Value& form,
                             std::function<void(Value)> callback) {
        // A null text reaches the script as an empty Value, which keeps it distinct from an answer
        // that is an empty string.
        work.WebPost(url, formOf(form), [callback](const std::string* text) {
            if (callback) callback(text ? Value(*text) : Value());
        });
    });
    cls.method("GetCDNFilterString", [](UpdateWork& work, const std::string& url,
                                        std::function<void(int, std::string, Value)> callback,
                                        const std::string& savePath, const std::string& eTag) {
        // Stays empty when the script gives no function, so GetCDNFilterString itself sees that
        // there is none.
        UpdateWork::CdnCallback cb;
        if (callback)
            cb = [callback](int code, const std::string& text, const std::optional<std::string>& tag) {
                // A missing tag becomes an empty Value rather than an empty string, so scripts can
                // tell the two apart.
                callback(code, text, tag ? Value(*tag) : Value());
            };
        work.GetCDNFilterString(url, std::move(cb), savePath, eTag);
    });
    cls.method("GetLocalCDNFilterString", [](UpdateWork& work, const std::string& savePath,
                                             std::function<void(int, std::string)> callback) {
        // Here the wrapper is passed on in either case, and the test for a script function happens
        // when the result arrives.
        work.GetLocalCDNFilterString(savePath, [callback](int code, const std::string& text) {
            if (callback) callback(code, text);
        });
    });
}

}  // namespace qelt
