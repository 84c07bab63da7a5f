-- The game side of the demo: the game server named by the launcher setting "game_server"
-- (host:port). The link connects, sends its connect packet, waits for the reply, says hello and
-- then logs what the server pushes. Without a server (or a socket client) the game loop runs on its own.
local GameLink = {}
GameLink.__index = GameLink

local TYPE_CONNECT, TYPE_MESSAGE = 2, 3
local CONNECT_WAIT = 5

-- One frame: the body length as 2 bytes big-endian, then the body (the type byte first).
local function frame(msgType, payload)
    payload = payload or ''
    return string.pack('>I2', #payload + 1) .. string.char(msgType) .. payload
end

function GameLink.new(say)
    local self = setmetatable({}, GameLink)
    self.say = say
    local defines = FirstUtil and FirstUtil.GameDefineDic
    local server = defines and defines['game_server'] or ''
    self.host, self.port = string.match(server, '^([^:]+):(%d+)$')
    self.received_count = 0
    self.phase = 'offline'
    if not self.host then
        say('no game server configured')
    elseif not (ProtoLayer and SocketLayer) then
        say('game server ' .. server .. ' configured; the socket client is not open to scripts')
    else
        say('game server at ' .. server)
        self.phase = 'connect'
    end
    return self
end

function GameLink:fail(text)
    self.say(text)
    self:close()
    self.phase = 'offline'
end

-- One step per frame; true once the game loop is up (connected and greeted, or running offline).
function GameLink:step(time)
    if self.phase == 'offline' or self.phase == 'online' then
        if self.proto then self.proto:ReceiveAll() end
        return true
    end
    if self.phase == 'connect' then
        self.proto = ProtoLayer(4096, frame(CProto.PType_Ping))
        self.proto:SetType(1)
        self.proto.client:Connect(self.host, tonumber(self.port))
        self.since = time
        self.phase = 'connecting'
    elseif self.phase == 'connecting' then
        local client = self.proto.client
        if client.connectback then
            if not client.connectbackResult then return self:fail('game server unreachable') or true end
            self.proto:DoConnect(frame(TYPE_CONNECT))
            self.phase = 'handshake'
        elseif time - self.since > CONNECT_WAIT then
            return self:fail('game server did not answer the connect') or true
        end
    elseif self.phase == 'handshake' then
        local state, reply = self.proto:DoCheckConnectBack(nil)
        if state == 2 and reply then
            local status, session = string.unpack('>BI4', reply, 4)
            if status ~= 0 then return self:fail('game server refused the connect: ' .. status) or true end
            self.say(string.format('connected to the game server, session %d', session))
            self.proto:SendBytes(frame(TYPE_MESSAGE, 'hello'))
            self.phase = 'online'
            return true
        elseif self.proto.client.IsSockeException or time - self.since > CONNECT_WAIT then
            return self:fail('game server handshake failed') or true
        end
    end
    return false
end

function GameLink:received(bytes, socketType)
    self.received_count = self.received_count + 1
    self.say(string.format('message type %d on socket %d: %s', string.byte(bytes, 1) or -1, socketType,
        string.sub(bytes, 2)))
end

function GameLink:close()
    if self.proto then
        self.proto:Close(true)
        self.proto = nil
    end
end

-- Ends the run with the given exit code when the scripts can reach the application.
function GameLink.quit(code)
    local ok = pcall(function() Application.Quit(code) end)
    if not ok then pcall(function() LuaCallHostUtil.Quit(code) end) end
end

return GameLink
