-- A ranking as game screens show it: players sorted by several keys, names in the players' own order
-- (collated, punctuation ignored) and, for comparison, by character codes.
local Ranking = {}

local players = {
    { '赵·六', 3 }, { '阿明', 5 }, { 'Bob', 5 }, { '《王五》', 1 }, { 'alice', 3 },
}

local function names(list)
    local out = {}
    for i, go in ipairs(list) do out[i] = go.name end
    return table.concat(out, ' ')
end

function Ranking.show(say)
    local ok, err = pcall(function()
        local list = {}
        for i, p in ipairs(players) do
            local go = GameObject(p[1])
            go.layer = p[2]
            list[i] = go
        end
        say('ranking by collated name: ' .. names(SortUtil.Sort(list, { '#name' })))
        say('ranking by character codes: ' .. names(SortUtil.Sort(list, { 'name' })))
        say('ranking by level, then name: ' .. names(SortUtil.Sort(list, { '!layer', '#name' })))
        for _, go in ipairs(list) do Object.Destroy(go) end
    end)
    if not ok then say('ranking unavailable: ' .. tostring(err)) end
end

return Ranking
