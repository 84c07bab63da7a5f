-- Authoring a small roguelike level from the project's tables, the way the map tool's scripts do:
-- paint the 30 x 30 collision grid with the square brush, check cells by casting rays at the chunk
-- colliders, lay out a 6 x 4 roguelike map (bricks, events, decorations) and save the result as a
-- Lua table in the persistent data folder.
--
-- The data folder is <project>/game/client/Assets, so the tables are found under <project>/game and
-- the map types under <project>/ExcelConfig; the pictures come from <project>/art.

local MAP_ID = 101
local project = Application.dataPath .. '/../../..'
EditorAssetLoader.BindFolder(project .. '/art')
RogueLikeDefine.CurMapId = MAP_ID

local report = {}
local function say(line)
    report[#report + 1] = line
    print('[author_map] ' .. line)
end

-- The collision grid: everything walkable (white), a red wall ring painted with a 2-cell brush,
-- and a blue pool painted with a 4-cell brush; the brush is clipped at the grid's edges.
local grid = GameObject('CollisionGrid'):AddComponent('Block')
local codes = {}
for i = 1, grid._width * grid._height do codes[i] = BlockType.white end
grid:CreateBlocksRender(codes)
local S = Block.GetSCALE()
-- The brush starts at round((SCALE / 2 + world) / SCALE), so world (c - 0.5) * SCALE starts at c.
local function paint(col, row, brush, code)
    grid._brushSize = brush
    grid:SetBlocks((col - 0.5) * S + 0.01, (row - 0.5) * S + 0.01, code)
end
for i = 0, 28, 2 do
    paint(i, 0, 2, BlockType.red)
    paint(i, 28, 2, BlockType.red)
    paint(0, i, 2, BlockType.red)
    paint(28, i, 2, BlockType.red)
end
paint(12, 12, 4, BlockType.blue)
paint(29, 29, 4, BlockType.grass5)

-- Picks: a ray straight down through the centre of a cell finds its chunk, and the hit point
-- converts back to the cell.
local function pick(col, row)
    local hit = RaycastHit()
    local origin = Block.GetVector3Pos(col, row) + Vector3(0, 10, 0)
    if not Physics.Raycast(origin, Vector3(0, -1, 0), hit, 100, 1 << 2) then return nil end
    local x = Block.ChangeWorldValue2LogicValue(hit.point.x)
    local z = Block.ChangeWorldValue2LogicValue(hit.point.z)
    return grid.BlockCodeList[x + z * grid._width], x, z
end
local picks = {}
for _, cell in ipairs({{0, 0}, {13, 13}, {5, 5}, {29, 29}}) do
    local code, x, z = pick(cell[1], cell[2])
    picks[#picks + 1] = string.format('{x=%d,z=%d,code=%d}', x, z, code)
    say(string.format('pick %d,%d -> code %d', x, z, code))
end

-- The roguelike map: a root with the cell container and the four layer containers.
local root = GameObject('RoguelikeMap')
local info = root:AddComponent('RoguelikeInfo')
info.MapId = MAP_ID
local cells = GameObject('Cells')
cells.transform:SetParent(root.transform, false)
for _, name in ipairs({'行走层', '装饰一层', '事件层', '装饰二层'}) do
    GameObject(name).transform:SetParent(root.transform, false)
end

local WIDTH, HEIGHT = 6, 4
local map = {}
for y = 0, HEIGHT - 1 do
    for x = 0, WIDTH - 1 do
        local go = GameObject('Cell ' .. y .. '_' .. x)
        go.transform:SetParent(cells.transform, false)
        go.transform.localPosition = Vector3(x * 64, y * 64, 0)
        go.transform.localScale = Vector3(64, 64, 1)
        local cell = go:AddComponent('RoguelikeBlock')
        cell:SetInfo(x, y, MAP_ID)
        map[#map + 1] = cell
    end
end
local function cellAt(x, y) return map[y * WIDTH + x + 1] end

-- Bricks everywhere, moss on the middle row; laid out right to left so the sibling order has work.
for i = #map, 1, -1 do
    local cell = map[i]
    cell:CreateMoveBlock(cell.PosY == 2 and 10002 or 10001)
end

-- Events chosen from the current map's event list, decorations from its decoration list.
local eventNames = RogueLikeEventIdAttribute.GetNames()
say('event choices: ' .. #eventNames .. ', first ' .. eventNames[0])
local function placeEvent(x, y, eventId)
    local go = cellAt(x, y):CreateEventBlock()
    local event = go:GetComponent('RoguelikeEvent')
    event:SetEventId(RogueLikeEventIdAttribute.GetMapTypeByIdx(RogueLikeEventIdAttribute.GetDefaultIndex(eventId)))
    event:UpdateEvent()
end
placeEvent(0, 0, 1001)
placeEvent(4, 1, 1002)
placeEvent(2, 3, 1003)
local rail = cellAt(3, 2):CreateDecorationAfterBlock():GetComponent('RoguelikeDecoration')
rail:SetEventId(RogueLikeDecorationAttribute.GetMapTypeByIdx(0))
rail:UpdateEvent()
local pillar = cellAt(5, 3):CreateDecorationBeforeBlock():GetComponent('RoguelikeDecoration')
pillar:SetEventId(1005)
pillar:UpdateEvent()
-- A second event on a filled cell is refused; a cleared cell can be filled again.
assert(cellAt(0, 0):CreateEventBlock() == nil)
cellAt(4, 1):ClearEvent()
placeEvent(4, 1, 1002)

local mapTypes = MapTypeAttribute.GetNames()
say('map type ' .. mapTypes[1] .. ' = ' .. MapTypeAttribute.GetMapTypeByIdx(1))
info:SetRawi('maps/' .. MAP_ID, root:AddComponent('RawImage'))

-- Save: the collision codes, every cell's layer ids, and the objects of each layer in order.
local function layerNames(name)
    local layer = root.transform:Find(name)
    local out = {}
    for i = 0, layer.childCount - 1 do out[#out + 1] = string.format('%q', layer:GetChild(i).gameObject.name) end
    return '{' .. table.concat(out, ',') .. '}'
end
local rows = {}
for _, cell in ipairs(map) do
    rows[#rows + 1] = string.format('{x=%d,y=%d,layout3=%d,layout4=%d,layout5=%d,layout6=%d}', cell.PosX, cell.PosY,
        cell._layout3Id, cell._layout4Id, cell._layout5Id, cell._layout6Id)
end
local gridCodes = {}
for i = 0, #grid.BlockCodeList - 1 do gridCodes[#gridCodes + 1] = grid.BlockCodeList[i] end
local out = table.concat({
    'return {',
    '  mapId = ' .. MAP_ID .. ',',
    '  mapType = ' .. string.format('%q', mapTypes[0]) .. ',',
    '  grid = {width=' .. grid._width .. ',height=' .. grid._height .. ',codes={' .. table.concat(gridCodes, ',') .. '}},',
    '  picks = {' .. table.concat(picks, ',') .. '},',
    '  cells = {' .. table.concat(rows, ',') .. '},',
    '  bricks = ' .. layerNames('行走层') .. ',',
    '  events = ' .. layerNames('事件层') .. ',',
    '  decorationsAfter = ' .. layerNames('装饰一层') .. ',',
    '  decorationsBefore = ' .. layerNames('装饰二层') .. ',',
    '}',
}, '\n')
local path = Application.persistentDataPath .. '/map_' .. MAP_ID .. '.lua'
local file = assert(io.open(path, 'w'))
file:write(out, '\n')
file:close()
say('saved ' .. path)
