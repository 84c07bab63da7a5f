/*
 * Checks the SDK's record types without an engine or a native side: each wraps a JSON object, and
 * its accessors read and write members of it. Accessors come in pairs of one name, reading without
 * an argument and writing with one. The cases concentrate on answers of unexpected shape, which
 * must give empty or text values and not throw.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/platform/sdk/DeviceInfo.h"
#include "src/platform/sdk/OauthInfo.h"
#include "src/platform/sdk/PlatformInfo.h"
#include "src/platform/sdk/TencentLocationData.h"
#include "src/platform/sdk/VeyParam.h"
#include "src/platform/sdk/VeyResult.h"

namespace qelt {
namespace {

using Json = nlohmann::json;

TEST(Records, FieldsAreMembersOfTheJsonObjectBothWays) {
    auto info = DeviceInfo::FromJson(R"({"deviceId":"d1","deviceName":"Pixel 7","extra":{"a":1}})");
    EXPECT_EQ(info->deviceId(), "d1");
    EXPECT_EQ(info->deviceName(), "Pixel 7");
    EXPECT_EQ(info->osVersion(), "") << "absent reads as empty text";
    info->osVersion("14");
    // The member no accessor was used for survives the round trip. Both sides are parsed first, so
    // the order of the keys does not matter.
    EXPECT_EQ(Json::parse(info->toJson()),
              Json::parse(R"({"deviceId":"d1","deviceName":"Pixel 7","extra":{"a":1},"osVersion":"14"})"));
    EXPECT_TRUE(VeyParam::ToJson(nullptr).isNull()) << "an absent record gives none";
    EXPECT_EQ(VeyParam::ToJson(info), Value(info->toJson()));
}

// ok tells whether the text was a JSON object, not whether the field had the expected type. A
// number, a boolean or an object in a text field is read in its JSON form, so 7 gives "7", while
// null gives empty text. The last case fails because the byte ff is not valid UTF-8.
TEST(Records, AnswersOfTheWrongShapeGiveEmptyOrTextFormFields) {
    struct Case {
        const char* json;
        bool ok;
        const char* veypid;
    };
    for (const Case& c :
         {Case{R"({"veypid":7})", true, "7"}, Case{R"({"veypid":true})", true, "true"},
          Case{R"({"veypid":null})", true, ""}, Case{R"({"veypid":{"x":1}})", true, R"({"x":1})"},
          Case{"[1]", false, ""}, Case{"garbage", false, ""}, Case{"", false, ""},
          Case{"{\"veypid\":\"\xff\"}", false, ""}}) {
        PlatformInfo info;
        EXPECT_EQ(info.fromJson(c.json), c.ok) << c.json;
        EXPECT_EQ(info.veypid(), c.veypid) << c.json;
    }
}

// The account counts when content is an object with a uid that is not empty. The code may also be
// the text "1", as the last case shows.
TEST(Records, AnOauthResultSucceedsOnlyWithACodeOfOneAndAnAccount) {
    struct Case {
        const char* json;
        bool succ;
    };
    for (const Case& c :
         {Case{R"({"code":1,"content":{"uid":"42","name":"ann"}})", true}, Case{R"({"code":1})", false},
          Case{R"({"code":1,"content":{"uid":""}})", false}, Case{R"({"code":1,"content":"42"})", false},
          Case{R"({"code":-1,"content":{"uid":"42"}})", false},
          Case{R"({"code":"1","content":{"uid":"42"}})", true}}) {
        EXPECT_EQ(OauthInfo::FromJson(c.json)->isOauthSucc(), c.succ) << c.json;
    }
    OauthInfo info;
    auto user = std::make_shared<VeyUser>();
    user->uid("7");
    info.code(1);
    info.content(user);
    EXPECT_TRUE(info.isOauthSucc());
    EXPECT_EQ(info.content()->uid(), "7");
}

TEST(Records, ALocationCarriesItsPointsOfInterest) {
    auto fix = TencentLocationData::FromJson(
        R"({"latitude":39.9,"city":"北京","poiList":[{"name":"A","distance":"12"},7,{"name":"B"}]})");
    // The number 39.9 is read as text, like the other fields.
    EXPECT_EQ(fix->latitude(), "39.9");
    EXPECT_EQ(fix->city(), "北京");
    auto pois = fix->poiList();
    ASSERT_EQ(pois.size(), 2u) << "entries that are not objects are left out";
    EXPECT_EQ(pois[0]->distance(), "12");
    // pois is a copy, so the record changes only when the list is set again; of A and B, A
    // remains.
    pois.pop_back();
    fix->poiList(pois);
    EXPECT_EQ(Json::parse(fix->toJson())["poiList"], Json::parse(R"([{"name":"A","distance":"12"}])"));
}

TEST(Records, ParameterObjectsAndLists) {
    VeyParam param;
    param.put("n", Value(3));
    param.put("t", Value(Value::Table{{"a", Value("b")}}));
    param.putResult("done");
    EXPECT_EQ(param.getReslut(), "done");
    // Shares the member _result_ with putResult, so the array replaces "done", as the JSON below
    // shows.
    param.putResultObj(Value(Value::Array{Value(1), Value("x")}));
    EXPECT_EQ(param.getReslutObj(), Value(Value::Array{Value(1), Value("x")}));
    EXPECT_EQ(param.get("t"), Value(Value::Table{{"a", Value("b")}}));
    EXPECT_TRUE(param.get("missing").isNull());
    EXPECT_EQ(Json::parse(param.toJson()), Json::parse(R"({"n":3,"t":{"a":"b"},"_result_":[1,"x"]})"));

    // Entries keep their own kinds here, so 2 stays a number. A text that is not an array gives an
    // empty list.
    EXPECT_EQ(VeyParam::parseList(R"(["a",2])"), (std::vector<Value>{Value("a"), Value(2)}));
    EXPECT_TRUE(VeyParam::parseList(R"({"a":1})").empty());
    EXPECT_EQ(VeyParam::listToString(Value(Value::Array{Value("a"), Value(2)})), R"(["a",2])");
    EXPECT_EQ(VeyParam::listToString(Value()), "[]");
}

TEST(Records, AResultReadsCodeMessageAndData) {
    VeyResult result(R"({"_id_":5,"_api_":"x","code":-1,"msg":"bad","data":{"k":"v"},"_keep_":"TRUE"})");
    // True although the code is -1: a failed operation is told by code(), not by ok().
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.id(), "5");
    EXPECT_EQ(result.code(), -1);
    EXPECT_EQ(result.msg(), "bad");
    ASSERT_NE(result.data(), nullptr);
    EXPECT_EQ(result.data()->getString("k"), "v");
    // The flag is accepted as text and in capitals; when it is missing it reads as false.
    EXPECT_TRUE(result.keep());
    EXPECT_FALSE(VeyResult("{}").keep());
    // Missing data gives a null pointer and not an empty record, so callers have to check before
    // reading from it.
    EXPECT_EQ(VeyResult("{}").data(), nullptr);
}

}  // namespace
}  // namespace qelt
