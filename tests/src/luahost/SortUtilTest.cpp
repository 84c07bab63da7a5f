/*
 * Sorts lists of reflected C++ records from Lua by textual keys and compares the resulting order
 * as joined names. A key names a member, possibly a nested one such as 'Info.Name'; a leading '!'
 * reverses it and '#' asks for culture-aware text order. The records are first bound through
 * reflection, which gives scripts and keys the same member names. Each test then hands a Lua body
 * to a shared runner, which executes it in a coroutine during one frame, and reads the globals the
 * body left behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/reflect/ClassBuilder.h"
#include "engine/core/reflect/Registry.h"
#include "src/luahost/SortUtil.h"
#include "tests/src/luahost/HostFixture.h"

namespace qelt::test {
namespace {

// The values rise with the rank, so sorting by Rank ascending gives Bronze, Silver, Gold, which
// differs from the alphabetical order of the names.
enum class RowRank : std::int32_t { Bronze = 1, Silver = 2, Gold = 3 };

struct SortInfo {
    std::string Name;
};

// A record of the kind the game's tables list: numbers, texts, a flag, an enum, a nested record.
struct SortRow {
    std::int32_t Level = 0;
    std::string Name;
    float Score = 0;
    std::int64_t Id = 0;
    bool Vip = false;
    RowRank Rank = RowRank::Bronze;
    std::shared_ptr<SortInfo> Info;
    // Computed on each call and bound as a property, so that a key can be tested on a value that
    // has no field behind it.
    std::string title() const { return "T" + Name; }
    // A record made on each read, which lives only as long as the read.
    std::shared_ptr<SortInfo> made() const { return std::make_shared<SortInfo>(SortInfo{"m" + Name}); }
};

// Another record whose Name holds a number, to mix types under one key.
struct SortOther {
    // Same member name as in SortRow but an integer, so a list holding both record types meets two
    // types under the key 'Name'.
    std::int32_t Name = 0;
};

}  // namespace

QELT_REFLECT_ENUM(RowRank, "RowRank") {
    e.value("Bronze", RowRank::Bronze).value("Silver", RowRank::Silver).value("Gold", RowRank::Gold);
}
QELT_REFLECT(SortInfo) {
    cls.constructor<>();
    cls.field("Name", &SortInfo::Name);
}
// The strings are what scripts and sort keys use. Title and Made are bound with a getter alone,
// while the fields can also be assigned, which row() relies on when it fills a record.
QELT_REFLECT(SortRow) {
    cls.constructor<>();
    cls.field("Level", &SortRow::Level);
    cls.field("Name", &SortRow::Name);
    cls.field("Score", &SortRow::Score);
    cls.field("Id", &SortRow::Id);
    cls.field("Vip", &SortRow::Vip);
    cls.field("Rank", &SortRow::Rank);
    cls.field("Info", &SortRow::Info);
    cls.property("Title", &SortRow::title);
    cls.property("Made", &SortRow::made);
}
QELT_REFLECT(SortOther) {
    cls.constructor<>();
    cls.field("Name", &SortOther::Name);
}

namespace {

// Scripts sort from the game's frame handler, inside its coroutines.
class SortUtilTest : public HostFixture {
protected:
    // Wraps the body in an Update function that runs it once inside a coroutine. 'started' is set
    // before the body, so a body that fails is not run again, and 'done' is set after it, so it
    // stays unset if an assert or error cuts the body short. The body must not yield, because
    // nothing resumes the coroutine.
    void run(std::string_view body) {
        startHost(std::string(R"(
            function row(level, name, fields)
                local r = SortRow()
                r.Level, r.Name = level, name
                for k, v in pairs(fields or {}) do r[k] = v end
                return r
            end
            function names(list, member)
                local out = {}
                for i, r in ipairs(list) do out[i] = tostring(r[member or 'Name']) end
                return table.concat(out, ',')
            end
            function Update()
                if started then return end
                started = true
                coroutine.wrap(function()
                    local _, main = coroutine.running()
                    assert(not main, 'not main')
                    )") +
                  std::string(body) + R"(
                    done = true
                end)()
            end
        )");
        frame();
        EXPECT_EQ(exceptions(), 0);
        EXPECT_TRUE(env().get<bool>("done").value_or(false));
    }
    std::string text(const std::string& global) { return env().get<std::string>(global).value_or("<none>"); }
};

// Level descending puts the two 5s first, and Name then orders each group: a, c and B, a, b. The
// capital comes first because plain keys compare character codes. Sort works in place and returns
// the same table, which rawequal confirms.
TEST_F(SortUtilTest, FirstKeyDecidesAndTiesGoToTheNext) {
    run(R"(
        local list = { row(3, 'b'), row(5, 'a'), row(3, 'B'), row(5, 'c'), row(3, 'a') }
        assert(rawequal(SortUtil.Sort(list, { '!Level', 'Name' }), list), [=[rawequal(SortUtil.Sort(list, { '!Level', 'Name' }), list)]=])
        byLevelThenName = names(list, 'Level') .. '|' .. names(list)
        SortUtil.Sort(list, { '!Name' })
        descendingName = names(list)
        -- Keys past the third, and ties under every key keeping their order (the two a rows).
        SortUtil.Sort(list, { 'Level', '!Name' })
        SortUtil.Sort(list, { 'Vip', 'Score', 'Id', 'Name' })
        fourKeys = names(list) .. '|' .. names(list, 'Level')
    )");
    EXPECT_EQ(text("byLevelThenName"), "5,5,3,3,3|a,c,B,a,b");
    EXPECT_EQ(text("descendingName"), "c,b,a,a,B");
    // The list enters the last sort as b3, a3, B3, c5, a5. Vip, Score and Id are equal in all
    // rows, so Name decides, and the two a rows keep their order, a3 before a5.
    EXPECT_EQ(text("fourKeys"), "B,a,a,b,c|3,3,5,3,5");
}

// Chinese names sort by pronunciation under "#", with punctuation ignored and Han ahead of Latin as
// the Chinese collation orders scripts; without it by character code.
TEST_F(SortUtilTest, CultureAwareKeysCollateChineseAndIgnorePunctuation) {
    run(R"(
        local function list()
            return { row(1, '张三'), row(1, '「李四」'), row(1, '王五'), row(1, '阿明'), row(1, '赵·六'), row(1, 'b'),
                     row(1, 'A') }
        end
        ordinal = names(SortUtil.Sort(list(), { 'Name' }))
        collated = names(SortUtil.Sort(list(), { '#Name' }))
        collatedDesc = names(SortUtil.Sort(list(), { '!#Name' }))
        -- Ordinal order is that of UTF-16 code units: characters beyond the basic plane come before U+FF5E.
        local wide = { row(1, '～'), row(1, '😀'), row(1, 'z') }
        wideOrder = names(SortUtil.Sort(wide, { 'Name' }))
        same = SortUtil.Sort(row(1, '《王五》'), row(1, '王五'), '#Name')
    )");
    // By code, Latin letters come first, then the opening bracket U+300C, then the Han characters
    // from U+5F20 to U+963F.
    EXPECT_EQ(text("ordinal"), "A,b,「李四」,张三,王五,赵·六,阿明");
    EXPECT_EQ(text("collated"), "阿明,「李四」,王五,张三,赵·六,A,b");
    // No two names tie, so the reversed key gives the exact mirror of the collated order.
    EXPECT_EQ(text("collatedDesc"), "b,A,赵·六,张三,王五,「李四」,阿明");
    // The emoji U+1F600 is stored as a surrogate pair starting with 0xD83D, which is below 0xFF5E,
    // although its code point is higher.
    EXPECT_EQ(text("wideOrder"), "z,😀,～");
    // The brackets are ignored under '#', so the two names compare equal. The fallback -9 is no
    // comparison result, so a missing value cannot pass as one.
    EXPECT_EQ(env().get<int>("same").value_or(-9), 0);
}

// Every case sorts a freshly built list, so the order left by one case cannot help the next. The
// Score case shows its rule in numbers: 1.5, 5.5, 9.5 would give b, c, a, but the expected c, b, a
// is Level descending. Mismatches are collected rather than asserted one by one, so a failure
// names each key list that went wrong along with the order it gave.
TEST_F(SortUtilTest, MemberKindsAndNestedMembers) {
    run(R"(
        local function info(name) local i = SortInfo() i.Name = name return i end
        local function list()
            return {
                row(1, 'a', { Score = 9.5, Id = 5000000000, Vip = true, Rank = RowRank.Silver, Info = info('y') }),
                row(2, 'b', { Score = 1.5, Id = 7, Vip = false, Rank = RowRank.Gold, Info = info('x') }),
                row(3, 'c', { Score = 5.5, Id = 6000000000, Vip = true, Rank = RowRank.Bronze, Info = info('z') }),
            }
        end
        local cases = {
            { { 'Score', '!Level' }, 'c,b,a' },  -- a float key leaves the order to the next key
            { { 'Id' }, 'b,a,c' }, { { '!Id' }, 'c,a,b' },
            { { 'Vip', 'Level' }, 'b,a,c' }, { { '!Vip', '!Level' }, 'c,a,b' },
            { { 'Rank' }, 'c,a,b' },
            { { 'Info.Name' }, 'b,a,c' }, { { '!Info.Name' }, 'c,a,b' },
            { { '!Title' }, 'c,b,a' }, { { '!Made.Name' }, 'c,b,a' },
        }
        results = {}
        for i, case in ipairs(cases) do
            local got = names(SortUtil.Sort(list(), case[1]))
            if got ~= case[2] then results[#results + 1] = table.concat(case[1], ' ') .. ': ' .. got end
        end
        mismatches = table.concat(results, '; ')
    )");
    EXPECT_EQ(text("mismatches"), "");
}

// Covers the forms of Sort that compare two values and return -1, 0 or 1. With levels 1 and 2,
// '!Level' gives 1 because a belongs after b. The form without keys depends on the sort just
// before it: the names tie there, so '!Level' decides again. A nil element compares as equal, a
// nil list yields a new empty table, and an empty key list leaves the order alone.
TEST_F(SortUtilTest, ComparisonsEmptyListsAndEngineObjects) {
    // Created before the script runs, since its body looks both objects up by name.
    GameObject::create("b");
    GameObject::create("a");
    run(R"(
        local a, b = row(1, 'x'), row(2, 'x')
        assert(SortUtil.Sort(1, 2, false) == -1 and SortUtil.Sort(1, 2, true) == 1 and SortUtil.Sort(4, 4, true) == 0, 'SortUtil.Sort(1, 2, false) == -1 and SortUtil.Sort(1, 2, true) == 1 and SortUtil.Sort(4, 4, true) == 0')
        assert(SortUtil.Sort(5000000001, 5000000000, false) == 1, 'SortUtil.Sort(5000000001, 5000000000, false) == 1')
        assert(SortUtil.Sort(a, b, '!Level') == 1 and SortUtil.Sort(a, b, 'Name') == 0, [=[SortUtil.Sort(a, b, '!Level') == 1 and SortUtil.Sort(a, b, 'Name') == 0]=])
        assert(SortUtil.Sort(nil, b, 'Level') == 0, [=[SortUtil.Sort(nil, b, 'Level') == 0]=])
        -- The two-element form compares by the keys of the last sort.
        SortUtil.Sort({ a, b }, { 'Name', '!Level' })
        assert(SortUtil.Sort(a, b) == 1 and SortUtil.Sort(b, a) == -1 and SortUtil.Sort(a, a) == 0, 'SortUtil.Sort(a, b) == 1 and SortUtil.Sort(b, a) == -1 and SortUtil.Sort(a, a) == 0')
        local empty = SortUtil.Sort(nil, { 'Level' })
        assert(type(empty) == 'table' and #empty == 0, [=[type(empty) == 'table' and #empty == 0]=])
        local list = { b, a }
        assert(rawequal(SortUtil.Sort(list, {}), list) and list[1] == b, 'rawequal(SortUtil.Sort(list, {}), list) and list[1] == b')
        assert(#SortUtil.Sort({}, { 'Level' }) == 0, [=[#SortUtil.Sort({}, { 'Level' }) == 0]=])
        local objects = SortUtil.Sort({ GameObject.Find('b'), GameObject.Find('a') }, { 'name' })
        objectNames = objects[1].name .. objects[2].name
    )");
    EXPECT_EQ(text("objectNames"), "ab");
}

// Errors reach the script as Lua errors that pcall can catch, with the offending key in the
// message. After the failed mixed sort the odd record is still in second place.
TEST_F(SortUtilTest, UnknownMembersAndMixedTypesFailToTheScript) {
    run(R"(
        local list = { row(2, 'b'), row(1, 'a') }
        local ok, err = pcall(SortUtil.Sort, list, { 'Nope' })
        unknown = tostring(ok) .. ' ' .. tostring(err)
        local other = SortOther() other.Name = 3
        local mixed = { row(2, 'b'), other, row(1, 'a') }
        ok, err = pcall(SortUtil.Sort, mixed, { 'Name' })
        mixedError = tostring(ok) .. ' ' .. tostring(err)
        unchanged = tostring(rawequal(mixed[2], other))
        ok, err = pcall(SortUtil.Sort, { row(1, 'a'), 'text' }, { 'Name' })
        notObject = tostring(ok)
    )");
    EXPECT_NE(text("unknown").find("false"), std::string::npos);
    EXPECT_NE(text("unknown").find("SortRow has no field or property 'Nope'"), std::string::npos);
    EXPECT_NE(text("mixedError").find("key 'Name' compares a"), std::string::npos) << text("mixedError");
    EXPECT_EQ(text("unchanged"), "true");
    EXPECT_EQ(text("notObject"), "false");
}

// HeapSort works in place and leaves the largest number first; lists of one or no elements pass
// through unchanged. MakeHeap takes a zero-based root and a size: in 9, 1, 2 the root 9 changes
// places with its smaller child 1, giving 1, 9, 2. The smallest value thus rises to the root.
TEST_F(SortUtilTest, HeapSortLeavesIntegersDescending) {
    run(R"(
        local small = { 3, 1, 2 }
        SortUtil.HeapSort(small)
        heap = table.concat(small, ',')
        local many = { 5, -1, 9, 9, 0, 3, 7, -8, 2, 2, 6 }
        SortUtil.HeapSort(many)
        heapMany = table.concat(many, ',')
        local step = { 9, 1, 2 }
        SortUtil.MakeHeap(step, 0, 3)
        sifted = table.concat(step, ',')
        local single = { 4 }
        SortUtil.HeapSort(single)
        local none = {}
        SortUtil.HeapSort(none)
        assert(single[1] == 4 and #none == 0, 'single[1] == 4 and #none == 0')
    )");
    EXPECT_EQ(text("heap"), "3,2,1");
    EXPECT_EQ(text("heapMany"), "9,9,7,6,5,3,2,2,0,-1,-8");
    EXPECT_EQ(text("sifted"), "1,9,2");
}

}  // namespace
}  // namespace qelt::test
