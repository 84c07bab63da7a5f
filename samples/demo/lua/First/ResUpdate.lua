-- The resource update after the launcher: fetch the host's file list, skip every file whose copy in
-- the platform folder already has the listed CRC, download the rest through the verified write.
local ResUpdate = {}
ResUpdate.__index = ResUpdate

-- Downloads in flight at once; requests finish between frames, so more in flight means fewer frames.
local PARALLEL = 32

local function call(object, names, ...)
    for _, name in ipairs(names) do
        local ok, member = pcall(function() return object[name] end)
        if ok and type(member) == 'function' then return member(object, ...) end
    end
    error('no ' .. names[1] .. ' on ' .. tostring(object))
end

local function prop(object, names)
    for _, name in ipairs(names) do
        local ok, value = pcall(function() return object[name] end)
        if ok and value ~= nil then
            if type(value) == 'function' then return value(object) end
            return value
        end
    end
    return nil
end

local function send(www) call(www, { 'SendWebRequest', 'Send', 'send' }) end
local function isDone(www) return prop(www, { 'isDone', 'IsDone' }) == true end

function ResUpdate.new(say)
    local self = setmetatable({}, ResUpdate)
    self.say = say
    self.work = UpdateWork and UpdateWork.Instance
    self.phase = 'list'
    self.files = {}
    self.next = 1
    self.running = {}
    self.downloaded, self.current, self.failed = 0, 0, false
    return self
end

function ResUpdate:tips(text, percent)
    if percent then self.work.ProcessPercent = percent end
    if text then self.work.InfoTips = text end
end

function ResUpdate:request(name, version)
    local url = self.work:ChangePath(name, version or '', false)
    local www = self.work:GetWebRequest(url, UpdateWork.LoadType.Byte, false, true, 60)
    send(www)
    return www
end

function ResUpdate:parseList(text)
    for line in string.gmatch(text or '', '[^\r\n]+') do
        local name, crc, size = string.match(line, '^([^,]+),([0-9a-f]+),(%d+)$')
        if name then
            self.files[#self.files + 1] = { name = name, crc = crc, size = tonumber(size) }
        end
    end
end

function ResUpdate:isCurrent(file)
    local ok, crc = pcall(FirstUtil.CRC32file, FirstUtil.TargetPath .. file.name)
    return ok and crc == file.crc
end

-- One step per frame; true once the update has ended (well or not).
function ResUpdate:step()
    if self.phase == 'done' then return true end
    local ok, finished = pcall(self.advance, self)
    if ok then return finished end
    -- An operation the scripts cannot reach is a gap of this build, not a failed download.
    self.say('resource update stopped: ' .. tostring(finished))
    self.phase = 'done'
    return true
end

function ResUpdate:advance()
    if not self.work then
        self.say('no launcher driver: resource update skipped')
        self.phase = 'done'
        return true
    end
    if self.phase == 'list' then
        self:tips(FirstLang.FIRST_MSG_8, 0)
        self.listRequest = self:request('files.txt')
        self.phase = 'listing'
    elseif self.phase == 'listing' then
        if not isDone(self.listRequest) then return false end
        local text = self.work:GetWebData(self.listRequest, UpdateWork.LoadType.Text, false, 3006)
        self.listRequest = nil
        if text == nil or text == '' then
            self.say('file list unavailable')
            self.failed = true
            self.phase = 'done'
            return true
        end
        self:parseList(text)
        self.phase = 'files'
    elseif self.phase == 'files' then
        for i = #self.running, 1, -1 do
            local job = self.running[i]
            if isDone(job.www) then
                table.remove(self.running, i)
                local result = self.work:WriteHttpOutAsset(job.www, job.file.name, job.file.crc, nil, nil)
                if result == 0 then
                    self.downloaded = self.downloaded + 1
                else
                    self.failed = true
                    self.say('download of ' .. job.file.name .. ' ended with ' .. tostring(result))
                end
            end
        end
        -- Freed slots are refilled in the same frame, so a download never waits a frame to start.
        while #self.running < PARALLEL and self.next <= #self.files do
            local file = self.files[self.next]
            self.next = self.next + 1
            if self:isCurrent(file) then
                self.current = self.current + 1
            else
                self.running[#self.running + 1] = { file = file, www = self:request(file.name, file.crc) }
            end
        end
        local total = math.max(#self.files, 1)
        local finished = self.downloaded + self.current
        self:tips(string.format('%s %d/%d', FirstLang.FIRST_MSG_14, finished, #self.files), finished * 100 / total)
        if #self.running == 0 and self.next > #self.files then
            self:tips(self.failed and FirstLang.FIRST_MSG_12 or FirstLang.FIRST_MSG_21, 100)
            self.phase = 'done'
            return true
        end
    end
    return false
end

function ResUpdate:summary()
    return string.format('resources: %d files, %d downloaded, %d current%s', #self.files, self.downloaded,
        self.current, self.failed and ', some failed' or '')
end

return ResUpdate
