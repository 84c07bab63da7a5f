-- The game side of the demo: the game server named by the launcher setting "game_server"
-- (host:port) and the messages it pushes. The socket client is reached only where the scripts
-- can see it; without it the game loop runs on its own.
local GameLink = {}
GameLink.__index = GameLink

function GameLink.new(say)
    local self = setmetatable({}, GameLink)
    self.say = say
    local defines = FirstUtil and FirstUtil.GameDefineDic
    local server = defines and defines['game_server'] or ''
    self.host, self.port = string.match(server, '^([^:]+):(%d+)$')
    self.received_count = 0
    if not self.host then
        say('no game server configured')
    elseif not (ProtoLayer and SocketLayer) then
        say('game server ' .. server .. ' configured; the socket client is not open to scripts')
    else
        say('game server at ' .. server)
    end
    return self
end

-- True once the game loop is up.
function GameLink:step(time)
    return true
end

function GameLink:received(bytes, socketType)
    self.received_count = self.received_count + 1
    self.say(string.format('message type %d (%d bytes) on socket %d', string.byte(bytes, 1) or -1, #bytes, socketType))
end

function GameLink:close()
end

-- Ends the run with the given exit code when the scripts can reach the application.
function GameLink.quit(code)
    local ok = pcall(function() Application.Quit(code) end)
    if not ok then pcall(function() LuaCallHostUtil.Quit(code) end) end
end

return GameLink
