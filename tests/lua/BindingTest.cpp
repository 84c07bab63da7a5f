/*
 * Checks how registered C++ classes look and behave from Lua scripts: fields, properties,
 * overloads, value types, containers, callbacks, object lifetime and errors. Each test gets a new
 * LuaEnv in which the globals w and g refer to the fixture's own objects, so a script's changes
 * can be checked from C++ afterwards. run() is for scripts expected to succeed and errorOf() for
 * scripts expected to fail. Scripts within one test share the environment and the objects, so the
 * order of a table's cases often matters.
 */
#include <gtest/gtest.h>

#include "engine/core/reflect/Registry.h"
#include "lua/LuaEnv.h"
#include "tests/lua/Widgets.h"

using namespace qelt;
using namespace qelt::lua;
using qelt::test::Widget;

namespace {

// Holds one environment and two objects per test. Members are destroyed in reverse order, so the
// gadget and the widget go before the environment. Static members of Widget are not part of this
// and keep their values from one test to the next.
class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        widget.Items = {10, 20, 30};
        widget.Scores = {{"a", 1}, {"b", 2}};
        env.set("w", &widget);
        // The gadget is handed over as a Widget pointer, so the inheritance cases show what a
        // script can reach on g when the C++ type at this point names only the base.
        env.set("g", static_cast<Widget*>(&gadget));
    }

    // Runs a script; the script checks its own expectations with assert.
    void run(const char* script) {
        // A LuaError becomes a non-fatal failure, so the remaining cases of a table still run. The
        // scripts pass the text of the condition as the second argument of assert, which makes the
        // failed condition part of the printed message.
        try {
            env.doString(script, "test");
        } catch (const LuaError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // The message of the error a script raises.
    std::string errorOf(const char* script) {
        try {
            env.doString(script, "test");
        } catch (const LuaError& e) {
            return e.message();
        }
        // This text matches none of the expected messages, so a script that wrongly succeeds fails
        // the search and the output shows why.
        return "(no error)";
    }

    LuaEnv env;
    Widget widget{"main"};
    test::Gadget gadget{"gadget"};
};

struct Case {
    const char* name;
    const char* script;
};

}  // namespace

// The cases run in order on the same widget and build on each other. The first sets Level to 7 and
// Tag to 'x', which is why w:Add(2) gives 9 and w:Add('y') gives 'xy' later on. The gadget keeps
// its Level of 1, so g:Add(4) gives 5. Moving or removing a case can break the ones after it.
TEST_F(Binding, ReachesRegisteredClassesFromScripts) {
    // Some rules are easy to miss here. A trailing nil counts as an argument left out, so
    // Widget.Twice(4, nil) is 8. An out parameter comes back as an extra result after the return
    // value, as with TryGet. An enum can be assigned by value or by name. The same C++ object
    // compares equal each time a script gets it, as with MakeChild and Child(0).
    const Case cases[] = {
        {"fields",
         "assert(w.Level == 1 and w.Tag == 't' and math.abs(w.Speed - 0.5) < 1e-6, [=[w.Level == 1 and w.Tag "
         "== 't' and math.abs(w.Speed - 0.5) < 1e-6]=])\n"
         "w.Level = 7; w.Tag = 'x'; w.Speed = 2\n"
         "assert(w.Level == 7 and w.Tag == 'x' and w.Speed == 2, [=[w.Level == 7 and w.Tag == 'x' and "
         "w.Speed == 2]=])"},
        {"property",
         "w.Intensity = -4; assert(w.Intensity == 0, 'w.Intensity == 0'); w.Intensity = 3; "
         "assert(w.Intensity == 3, 'w.Intensity == 3')"},
        {"inherited property",
         "assert(w.name == 'main', [=[w.name == 'main']=]); w.name = 'renamed'; assert(w.name == 'renamed', "
         "[=[w.name == 'renamed']=])"},
        {"methods",
         "assert(w:Add(2) == 9 and w:Add(2, 3) == 5 and w:Add('y') == 'xy', [=[w:Add(2) == 9 and w:Add(2, 3) "
         "== 5 and w:Add('y') == 'xy']=])"},
        {"overload by number kind", "assert(w:Add(1.5) == 15.0, 'w:Add(1.5) == 15.0')"},
        {"statics",
         "assert(Widget.Prefix == 'w-', [=[Widget.Prefix == 'w-']=]); Widget.Prefix = 'p-'; "
         "assert(Widget.Prefix == 'p-', [=[Widget.Prefix == 'p-']=])\n"
         "assert(Widget.TickCount == 100 and Widget.Twice(21) == 42, 'Widget.TickCount == 100 and "
         "Widget.Twice(21) == 42')"},
        {"static property", "assert(Widget.Count == Widget.Count + 0, 'Widget.Count == Widget.Count + 0')"},
        {"enum",
         "assert(Widget.Mood.Angry == 5, 'Widget.Mood.Angry == 5'); w.Feeling = Widget.Mood.Sleepy; "
         "assert(w.Feeling == 6, 'w.Feeling == 6')\n"
         "w.Feeling = 'Calm'; assert(w.Feeling == 0, 'w.Feeling == 0')"},
        {"namespace",
         "assert(Framework.SDK.VeySDK.Echo('a') == 'sdk:a' and Framework.SDK.VeySDK.Version == '1.0', "
         "[=[Framework.SDK.VeySDK.Echo('a') == 'sdk:a' and Framework.SDK.VeySDK.Version == '1.0']=])"},
        {"inheritance",
         "assert(g:Describe() == 'gadget:1' and g:Add(1, 2, 3) == 6 and g:Add(1, 2) == 3, [=[g:Describe() == "
         "'gadget:1' and g:Add(1, 2, 3) == 6 and g:Add(1, 2) == 3]=])\n"
         "assert(g:Add(4) == 5 and Widget.Add(g, 1, 1) == 2, 'g:Add(4) == 5 and Widget.Add(g, 1, 1) == 2')"},
        {"out value as extra result",
         "w.Items:Add(5); local ok, v = w:TryGet(0, 0); assert(ok and v == 10, 'ok and v == 10')"},
        {"identity",
         "assert(w:Child(0) == nil, 'w:Child(0) == nil'); local c = w:MakeChild('c'); assert(c == w:Child(0) "
         "and c.name == 'c', [=[c == w:Child(0) and c.name == 'c']=])"},
        {"object argument",
         "w.Partner = g; assert(w.Partner == g, 'w.Partner == g'); w.Partner = nil; assert(w.Partner == nil, "
         "'w.Partner == nil')"},
        {"bytes", "local s = '\\0\\1\\255'; assert(w:Echo(s) == s, 'w:Echo(s) == s')"},
        {"nil for none",
         "assert(w:Echo(nil) == '' and g:Add(nil) == 't', [=[w:Echo(nil) == '' and g:Add(nil) == 't']=])\n"
         "assert(g:Add(2, nil) == 3 and g:Add(1, 2, nil) == 3 and Widget.Twice(4, nil) == 8, 'g:Add(2, nil) "
         "== 3 and g:Add(1, 2, nil) == 3 and Widget.Twice(4, nil) == 8')"},
        {"records",
         "local n = Note('hi', 3); assert(n.text == 'hi' and n:Weigh(2) == 6, [=[n.text == 'hi' and "
         "n:Weigh(2) == 6]=])\n"
         "n.replies:Add(Note.new()); n.replies[0].text = 'r'; assert(n.replies[0].text == 'r', "
         "[=[n.replies[0].text == 'r']=])\n"
         "assert(#n.replies == 1 and n.replies[0] == n.replies[0], '#n.replies == 1 and n.replies[0] == "
         "n.replies[0]')"},
        {"inside a coroutine",
         "local co = coroutine.wrap(function(x)\n"
         "  local a = w:Add(2, 3); local y = coroutine.yield(a + x)\n"
         "  local ok, err = pcall(function() return g:Add({}) end)\n"
         "  assert(not ok and err ~= nil, 'not ok and err ~= nil')\n"
         "  return Widget.Twice(y) end)\n"
         "assert(co(1) == 6 and co(4) == 8, 'co(1) == 6 and co(4) == 8')"},
        {"record by plain pointer",
         "local p = w:Pinned(); assert(p.text == 'pinned', [=[p.text == 'pinned']=]); p.weight = 4; "
         "assert(w:Pinned():Weigh(2) == 8, 'w:Pinned():Weigh(2) == 8')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.script);
    }
    // Looks at the result from the C++ side. Level still has the 7 from the first case, and
    // Feeling was last set through the string 'Calm'.
    EXPECT_EQ(widget.Level, 7);
    EXPECT_EQ(widget.Feeling, Widget::Mood::Calm);
    EXPECT_EQ(Widget::Prefix, "p-");
    // The statics case expects 'w-' at its start and leaves 'p-' behind. Since the member is
    // static, it has to be put back for a repeated run in the same process.
    Widget::Prefix = "w-";
}

// Fields and properties of the usual kinds have their own readers and writers: they must convert
// exactly as the generic slot reader does, and fall back to it for everything else.
TEST_F(Binding, MembersOfTheUsualKindsConvertAsTheGenericReader) {
    // Numbers written to an integer member are cut towards zero, so 2.7 becomes 2 and -2.7 becomes
    // -2, while infinity becomes 0. Nil written to a bool is false. Lua interns strings of up to
    // 40 characters; the name joined at run time has 47, so its lookup has to go by content and
    // not by string identity. In the coroutine case the refused -1 leaves Strict at 1, which with
    // a Level of 8 gives 9.
    const Case cases[] = {
        {"integer field",
         "w.Level = 3.0; assert(math.type(w.Level) == 'integer' and w.Level == 3, [=[math.type(w.Level) == "
         "'integer' and w.Level == 3]=])\n"
         "w.Level = 2.7; assert(w.Level == 2, 'w.Level == 2'); w.Level = -2.7; assert(w.Level == -2, "
         "'w.Level == -2')\n"
         "w.Level = 1 / 0; assert(w.Level == 0, 'w.Level == 0')"},
        {"float field",
         "w.Speed = 4; assert(w.Speed == 4, 'w.Speed == 4'); w.Speed = 0.25; assert(w.Speed == 0.25, "
         "'w.Speed == 0.25')"},
        {"bool field",
         "w.Visible = false; assert(w.Visible == false, 'w.Visible == false'); w.Visible = nil; "
         "assert(w.Visible == false, 'w.Visible == false')\n"
         "w.Visible = true; assert(w.Visible == true, 'w.Visible == true')"},
        {"int property",
         "w.Strict = 4; assert(w.Strict == 4, 'w.Strict == 4'); w.Strict = 5.9; assert(w.Strict == 5, "
         "'w.Strict == 5')"},
        {"value property",
         "w.Offset = Vector3(1, 2, 3); local h = w.Home; h.x = 9\n"
         "assert(w.Home == Vector3(1, 2, 3) and not rawequal(w.Home, w.Home), 'w.Home == Vector3(1, 2, 3) "
         "and not rawequal(w.Home, w.Home)')"},
        {"object property",
         "w.Buddy = g; assert(w.Buddy == g and w.Partner == g, 'w.Buddy == g and w.Partner == g'); w.Buddy = "
         "nil; assert(w.Buddy == nil, 'w.Buddy == nil')"},
        {"name beyond the interned strings",
         "local name = 'LevelUnderANameLongerThanFortyCharacters' .. 'ForSure'\n"
         "w[name] = 12; assert(w.Level == 12 and w[name] == 12, 'w.Level == 12 and w[name] == 12')"},
        {"inside a coroutine",
         "local co = coroutine.wrap(function()\n"
         "  w.Strict = 1; coroutine.yield(); w.Level = 8; w.Buddy = g\n"
         "  local ok, err = pcall(function() w.Strict = -1 end)\n"
         "  assert(not ok and err:find('no negative'), [=[not ok and err:find('no negative')]=])\n"
         "  return w.Strict + w.Level end)\n"
         "co(); assert(co() == 9 and w.Buddy == g, 'co() == 9 and w.Buddy == g')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.script);
    }
    // The wording depends on the kind of member. A bad value for a field reads 'cannot assign',
    // while a property reports it as argument 1 of a call, since its setter is a function. The
    // text about negative values has neither form, because there the type fits and only the value
    // is refused.
    const struct {
        const char* script;
        const char* message;
    } errors[] = {
        {"w.Level = '3'", "cannot assign string to 'Widget.Level' (int32)"},
        {"w.Speed = '1'", "cannot assign string to 'Widget.Speed' (float)"},
        {"w.Visible = 1", "cannot assign number to 'Widget.Visible' (bool)"},
        {"w.Strict = -1", "Strict takes no negative value"},
        {"w.Strict = {}", "bad argument #1 to 'Widget.Strict' (int32 expected, got table)"},
        {"w.Buddy = Note()", "bad argument #1 to 'Widget.Buddy' (Widget expected, got Note)"},
        {"w.Home = Vector3()", "'Widget.Home' is read-only"},
        {"w[1] = 2", "'Widget' has no field or property '1'"},
        {"w.Add = 2", "cannot assign method 'Widget.Add'"},
    };
    for (const auto& e : errors) {
        // The search looks for a part of the message, so position prefixes do not matter. The
        // script runs a second time only when the check fails, to print what it really said.
        EXPECT_NE(errorOf(e.script).find(e.message), std::string::npos)
            << e.script << " -> " << errorOf(e.script);
    }
    // Failed assignments must leave the Lua stack as they found it. A value left behind by any of
    // the scripts above would raise the count past 1.
    EXPECT_EQ(lua_gettop(env.state()), 1);
}

TEST_F(Binding, ReportsMisuseAsLuaErrors) {
    // The messages count arguments without self, so the 3 in w:Fill(3) is argument 1 and
    // w:Echo('a', 'b') has two. A failed overload choice lists all the types it was given, self
    // included: w:Add(true) reports (Widget, boolean). With a dot in place of the colon, w.Add(1)
    // passes no object and reports just (number).
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"w.Level = 'x'", "cannot assign string to 'Widget.Level' (int32)"},
        {"w.Missing = 1", "'Widget' has no field or property 'Missing'"},
        {"w:Add(true)", "no overload of 'Widget.Add' takes (Widget, boolean)"},
        {"w.Add(1)", "no overload of 'Widget.Add' takes (number)"},
        {"Widget.Fill(3, Vector3())", "bad self for 'Widget.Fill' (Widget expected, got number)"},
        {"Widget.TickCount = 1", "'Widget.TickCount' is read-only"},
        {"w:Fill(3)", "bad argument #1 to 'Widget.Fill' (Vector3 expected to fill, got number)"},
        {"w:Echo('a', 'b')", "wrong number of arguments to 'Widget.Echo' (expected 1, got 2)"},
        {"w.Partner = Note()", "cannot assign Note to 'Widget.Partner' (Widget)"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(errorOf(c.script).find(c.message), std::string::npos)
            << c.script << " -> " << errorOf(c.script);
    }
}

// Boxed calls (message delivery, data) and scripts choose among overloads alike: the best fit,
// not the first that fits. Add(int) comes before Add(double) in Widget's registration, so a first
// fit would take 1.5 as an int.
TEST_F(Binding, ChoosesTheSameOverloadForBoxedAndScriptCalls) {
    // The expected results depend on these values: 7 + 2 is 9, and 'x' followed by 'y' is 'xy'.
    widget.Level = 7;
    widget.Tag = "x";
    // Each row gives the same call twice, as boxed arguments and as a script, with one expected
    // result for both.
    const struct {
        std::vector<Value> args;
        const char* script;
        Value expected;
    } cases[] = {
        {{Value(1.5)}, "return w:Add(1.5)", Value(15.0)},
        {{Value(2)}, "return w:Add(2)", Value(9)},
        {{Value("y")}, "return w:Add('y')", Value("xy")},
        {{Value(2), Value(3)}, "return w:Add(2, 3)", Value(5)},
    };
    const ClassInfo& info = classInfo<Widget>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // Goes through reflection alone, without Lua. The branches below make the same call
        // through the script engine.
        EXPECT_EQ(info.call(ClassInfo::self(&widget), "Add", c.args), c.expected);
        // A script result has to be fetched as a definite C++ type, so the expected value decides
        // which. Integer results are compared as doubles, which is exact for numbers this small.
        if (c.expected.isText()) {
            EXPECT_EQ(env.evaluate<std::string>(c.script), c.expected.asText());
        } else {
            EXPECT_EQ(env.evaluate<double>(c.script), c.expected.asNumber());
        }
    }
    // The integer and the floating-point overload are told apart by the script's number kind too.
    run("assert(math.type(w:Add(2)) == 'integer' and math.type(w:Add(1.5)) == 'float')");
}

// Value types read from a member are copies. Changing off.x has no effect on the widget until a
// whole vector is assigned back, and changing a copy of Vector3.zero leaves the constant alone.
// Equality is approximate, so 3.000001 equals 3. The rotation case turns (0, 0, 1) by 90 degrees
// about y and expects (1, 0, 0) within 1e-5.
TEST_F(Binding, ValueTypesHaveConstructorsArithmeticAndInlineStorage) {
    run(R"(
        local v = Vector3(1, 2, 3)
        assert(v.x == 1 and v.y == 2 and v.z == 3, 'v.x == 1 and v.y == 2 and v.z == 3')
        assert(Vector3.new(1, 2, 3) == v and Vector3.zero == Vector3(0, 0, 0), 'Vector3.new(1, 2, 3) == v and Vector3.zero == Vector3(0, 0, 0)')
        assert(v + Vector3.one == Vector3(2, 3, 4) and v - v == Vector3.zero, 'v + Vector3.one == Vector3(2, 3, 4) and v - v == Vector3.zero')
        assert(v * 2 == Vector3(2, 4, 6) and 2 * v == v * 2 and v / 2 == Vector3(0.5, 1, 1.5) and -v == v * -1, 'v * 2 == Vector3(2, 4, 6) and 2 * v == v * 2 and v / 2 == Vector3(0.5, 1, 1.5) and -v == v * -1')
        assert(Vector3(1, 2, 3.000001) == v, 'Vector3(1, 2, 3.000001) == v')                  -- the engine's approximate equality
        v.x = 5; assert(v.x == 5, 'v.x == 5')
        local z = Vector3.zero; z.x = 9; assert(Vector3.zero.x == 0, 'Vector3.zero.x == 0')   -- statics hand out copies
        assert(Vector2(1, 2).y == 2 and Vector4(1, 2, 3, 4).w == 4, 'Vector2(1, 2).y == 2 and Vector4(1, 2, 3, 4).w == 4')
        local c = Color(1, 0.5, 0, 1)
        assert(c.r == 1 and c.g == 0.5 and c.a == 1 and c * 2 == Color(2, 1, 0, 2) and Color.white == Color(1, 1, 1, 1), 'c.r == 1 and c.g == 0.5 and c.a == 1 and c * 2 == Color(2, 1, 0, 2) and Color.white == Color(1, 1, 1, 1)')
        assert(Vector3.Dot(Vector3(1, 0, 0), Vector3(0, 1, 0)) == 0 and Vector3(3, 4, 0).magnitude == 5, 'Vector3.Dot(Vector3(1, 0, 0), Vector3(0, 1, 0)) == 0 and Vector3(3, 4, 0).magnitude == 5')
        local q = Quaternion.Euler(0, 90, 0)
        local r = q * Vector3(0, 0, 1)
        assert(math.abs(r.x - 1) < 1e-5 and math.abs(r.z) < 1e-5, 'math.abs(r.x - 1) < 1e-5 and math.abs(r.z) < 1e-5')
        assert(tostring(Vector3(1, 2, 3)) == Vector3(1, 2, 3):ToString(), 'tostring(Vector3(1, 2, 3)) == Vector3(1, 2, 3):ToString()')
        assert(Matrix4x4.identity:MultiplyPoint(v) == v, 'Matrix4x4.identity:MultiplyPoint(v) == v')
        assert(Rect(0, 0, 2, 2):Contains(Vector2(1, 1)), 'Rect(0, 0, 2, 2):Contains(Vector2(1, 1))')
        -- a field of value type reads as a copy
        local off = w.Offset; off.x = 100; assert(w.Offset.x == 1, 'w.Offset.x == 1')
        w.Offset = Vector3(4, 5, 6); assert(w.Offset == Vector3(4, 5, 6), 'w.Offset == Vector3(4, 5, 6)')
    )");
    // The script assigned the whole vector last, so this shows that the assignment reached the C++
    // field and not just a copy in Lua.
    EXPECT_EQ(widget.Offset, Vector3(4, 5, 6));
}

// A method that fills a vector passed by reference has to write into the caller's Lua value.
// rawequal shows that v is still the same object, and the new numbers show that it was written to.
// A replaced object with equal contents would fail the first half.
TEST_F(Binding, FillsPassedValueInPlace) {
    widget.Offset = Vector3(7, 8, 9);
    run(R"(
        local v = Vector3(0, 0, 0)
        local before = v
        w:Fill(v)
        assert(rawequal(v, before) and v == Vector3(7, 8, 9), 'rawequal(v, before) and v == Vector3(7, 8, 9)')
    )");
}

// Unlike vectors, container members are live: what a script does to items or scores changes the
// widget. A container returned by a method, as from Doubled, is a copy.
TEST_F(Binding, ContainersAreIndexableObjects) {
    // Indices start at 0, and reading past the end gives nil. Writing at the index equal to Count
    // appends, so items[4] = 50 works once there are four elements. The list is then 10, 21, 30,
    // 40, 50, and removing the first leaves 21 in front, which Doubled returns as 42. Assigning
    // nil to a map key erases it. A plain Lua table assigned to a list moves from 1-based to
    // 0-based, so {1, 2} puts 2 at index 1.
    run(R"(
        local items = w.Items
        assert(#items == 3 and items.Count == 3 and items[0] == 10 and items[2] == 30 and items[3] == nil, '#items == 3 and items.Count == 3 and items[0] == 10 and items[2] == 30 and items[3] == nil')
        items[1] = 21; items:Add(40); items[4] = 50
        local sum = 0
        for i, v in pairs(items) do sum = sum + i * 1000 + v end
        assert(sum == (0+1+2+3+4) * 1000 + 10 + 21 + 30 + 40 + 50, 'sum == (0+1+2+3+4) * 1000 + 10 + 21 + 30 + 40 + 50')
        items:RemoveAt(0); assert(items[0] == 21 and #items == 4, 'items[0] == 21 and #items == 4')
        local scores = w.Scores
        assert(scores.a == 1 and scores['b'] == 2 and scores.c == nil and scores:ContainsKey('a'), [=[scores.a == 1 and scores['b'] == 2 and scores.c == nil and scores:ContainsKey('a')]=])
        scores.c = 3; scores.a = nil
        local keys = {}
        for k, v in pairs(scores) do keys[#keys + 1] = k .. '=' .. v end
        assert(table.concat(keys, ',') == 'b=2,c=3', [=[table.concat(keys, ',') == 'b=2,c=3']=])
        local d = w:Doubled(); assert(d[0] == 42 and #d == 4, 'd[0] == 42 and #d == 4')  -- a returned container is a copy
        d[0] = 0; assert(w.Items[0] == 21, 'w.Items[0] == 21')
        w.Items = {1, 2}; assert(#w.Items == 2 and w.Items[1] == 2, '#w.Items == 2 and w.Items[1] == 2')
    )");
    EXPECT_EQ(widget.Items, (std::vector<int>{1, 2}));
    // The key a was erased and c added through the script. The map is sorted by key, which is also
    // why the script can expect 'b=2,c=3' in that order.
    EXPECT_EQ(widget.Scores, (std::map<std::string, int>{{"b", 2}, {"c", 3}}));
    // The list holds two elements by now, so index 9 is neither an existing one nor the next free
    // one, and the write is refused.
    EXPECT_NE(errorOf("w.Items[9] = 1").find("out of range"), std::string::npos);
    EXPECT_NE(errorOf("w.Items:Add('x')").find("int32 expected, got string"), std::string::npos);
}

TEST_F(Binding, ScriptFunctionsBecomeCallablesAndHandlers) {
    // Handlers run in the order they were added. Click(1) calls both and records a1 and b1;
    // without h1, Click(2) records b2; without h2, Click(3) records nothing. Removal depends on
    // the same Lua function being recognised again, so h1 and h2 are kept in locals. An unset
    // Transform makes CallTransform return -1.
    run(R"(
        local f = function(v) return v + 1 end
        w.Transform = f
        assert(w:CallTransform(41) == 42 and w.Transform == f, 'w:CallTransform(41) == 42 and w.Transform == f')
        w.Transform = nil
        assert(w:CallTransform(1) == -1, 'w:CallTransform(1) == -1')
        seen = {}
        local h1 = function(v) seen[#seen + 1] = 'a' .. v end
        local h2 = function(v) seen[#seen + 1] = 'b' .. v end
        w.Clicked = w.Clicked + h1
        w.Clicked:Add(h2)
        assert(w.Clicked.Count == 2, 'w.Clicked.Count == 2')
        w:Click(1)
        w.Clicked = w.Clicked - h1
        w:Click(2)
        w.Clicked:Remove(h2)
        w:Click(3)
        assert(table.concat(seen, ',') == 'a1,b1,b2', [=[table.concat(seen, ',') == 'a1,b1,b2']=])
    )");
    EXPECT_EQ(widget.Clicked.size(), 0u);
    // C++ keeps the script function and calls it later.
    run("w.Transform = function(v) return v * 3 end");
    // The script that created the function has finished and keeps no reference of its own, so the
    // C++ side has to keep the function alive. It returns 5 * 3.
    EXPECT_EQ(widget.Transform(5), 15);
    run("w.Transform = function(v) error('bad ' .. v) end");
    try {
        // C++ makes this call directly, with no script around it, so the error arrives as a
        // LuaError exception that carries the Lua traceback.
        widget.Transform(2);
        ADD_FAILURE() << "no error";
    } catch (const LuaError& e) {
        EXPECT_NE(e.message().find("bad 2"), std::string::npos);
        EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
    }
}

TEST_F(Binding, DestroyedObjectsStayNonNilAndRefuseUse) {
    // c is a global on purpose: the later scripts run as separate chunks and could not see a
    // local.
    run("c = w:MakeChild('child'); assert(not IsNull(c) and not c:IsNull(), 'not IsNull(c) and not "
        "c:IsNull()')");
    // After destroy() the child still exists in memory but counts as gone. For the script it is
    // not equal to nil, yet IsNull reports true, so scripts have to test with IsNull and not by
    // comparing with nil.
    widget.Child(0)->destroy();
    run("assert(c ~= nil and IsNull(c) and c:IsNull() and IsNull(nil) and not IsNull(w), 'c ~= nil and "
        "IsNull(c) and c:IsNull() and IsNull(nil) and not IsNull(w)')");
    const char* expected =
        "The object of type 'Widget' has been destroyed but you are still trying to access it.";
    // Covers a field read, a field write, a method call and an inherited property, so that each
    // way into the object makes the check.
    for (const char* use : {"return c.Level", "c.Level = 2", "return c:Add(1)", "return c.name"}) {
        EXPECT_NE(errorOf(use).find(expected), std::string::npos) << use << " -> " << errorOf(use);
    }
    // Freed, not only destroyed: still null, still an error, no dangling access.
    widget.DestroyChild(0);
    // The object's memory is gone now, so the answer has to come from what the script's handle
    // knows, without reading the object. The same goes for the type name in the error below.
    run("assert(IsNull(c), 'IsNull(c)')");
    EXPECT_NE(errorOf("return c.Level").find(expected), std::string::npos);
}

// Errors cross the border between the languages in both directions, including a nested case where
// a script calls C++, which calls a script function that fails. In each case the original text has
// to survive, which is what the searches look for.
TEST_F(Binding, ConvertsErrorsBothWays) {
    // A C++ exception inside a call from a script becomes a Lua error the script can catch.
    run(R"(
        local ok, err = pcall(function() w:Throw('kaput') end)
        assert(not ok and err:find('kaput'), [=[not ok and err:find('kaput')]=])
    )");
    // A Lua error raised in a handler that C++ calls, inside a call from a script, reaches the script.
    run(R"(
        w.Transform = function(v) error('inner') end
        local ok, err = pcall(function() return w:CallTransform(1) end)
        assert(not ok and err:find('inner'), [=[not ok and err:find('inner')]=])
    )");
    // An error at the top becomes a LuaError with the message and the traceback.
    try {
        // The second argument names the chunk, and Lua puts that name in front of the message, so
        // an error tells which script it came from.
        env.doString("local function f() error('top level') end f()", "chunky");
        ADD_FAILURE() << "no error";
    } catch (const LuaError& e) {
        EXPECT_NE(e.message().find("chunky"), std::string::npos);
        EXPECT_NE(e.message().find("top level"), std::string::npos);
        EXPECT_NE(e.traceback().find("stack traceback:"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("top level"), std::string::npos);
    }
    // Text that does not compile is reported with the same exception type as an error at run time,
    // so a caller needs just one handler.
    EXPECT_THROW(env.doString("this is not lua"), LuaError);
    EXPECT_EQ(lua_gettop(env.state()), 1);  // only the pinned message handler
}
