-- The resource update after the launcher: fetch the host's file list, skip every file whose copy in
-- the platform folder already has the listed CRC, download the rest through the verified write.
local ResUpdate = {}
ResUpdate.__index = ResUpdate

-- Downloads in flight at once, unless the launcher setting "update_parallel" says otherwise. Each
-- arrived body starts the next download from its callback, as it arrives, without waiting for a
-- frame, while its file is still being written; files being written are held to a few times that
-- many, so that a slow disk does not gather the whole update in memory.
local PARALLEL = 32
local WRITES_PER_DOWNLOAD = 4
-- How long the file list may take before the update gives up, as the file downloads' own time-out.
local LIST_TIMEOUT_SECONDS = 60

local function parallelSetting()
    local defines = FirstUtil and FirstUtil.GameDefineDic
    local value = tonumber(defines and defines['update_parallel'] or '')
    if value and value >= 1 then return math.floor(value) end
    return PARALLEL
end

local function now()
    local ok, t = pcall(function() return Time.realtimeSinceStartup end)
    return ok and t or nil
end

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

local SEND = { 'SendWebRequest', 'Send', 'send' }
local function send(www) call(www, SEND) end
local function isDone(www) return prop(www, { 'isDone', 'IsDone' }) == true end

function ResUpdate.new(say)
    local self = setmetatable({}, ResUpdate)
    self.say = say
    self.work = UpdateWork and UpdateWork.Instance
    self.phase = 'list'
    self.files = {}
    self.next = 1
    self.inFlight = 0     -- verified writes started and not yet reported
    self.downloading = 0  -- of those, the ones whose body has not arrived
    self.parallel = parallelSetting()
    self.downloaded, self.current, self.failed = 0, 0, false
    return self
end

function ResUpdate:tips(text, percent)
    if percent then self.work.ProcessPercent = percent end
    if text then self.work.InfoTips = text end
end

function ResUpdate:request(name, version)
    local url = self.work:ChangePath(name, version or '', false)
    -- No "Begin download file" line per file: a large update would print thousands; a failed file
    -- is still reported by name.
    self.byteType = self.byteType or UpdateWork.LoadType.Byte
    local www = self.work:GetWebRequest(url, self.byteType, false, false, 60)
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

-- Whether a copy can be there at all: a folder that does not exist (all of them on a first update)
-- is looked at once, not once per file in it. `folders` remembers each folder's answer.
local function mayExist(folders, path)
    local folder = string.match(path, '^(.*)/[^/]*$')
    if not folder then return true end
    local known = folders[folder]
    if known == nil then
        local handle = io.open(folder, 'rb')
        known = handle ~= nil
        if handle then handle:close() end
        folders[folder] = known
    end
    return known
end

local function isCurrent(file, target, folders)
    local path = target .. file.name
    -- A file that is not there costs a failed open at most, not a raised error.
    if not mayExist(folders, path) then return false end
    local handle = io.open(path, 'rb')
    if not handle then return false end
    handle:close()
    local ok, crc = pcall(FirstUtil.CRC32file, path)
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
        self.phase = 'listing'
        self.listSince = os.time()
        -- The list is taken as it arrives, not at the next frame's step. That request has no
        -- time-out of its own, so the frames watch it: a host that never answers ends the update.
        self.work:LoadHttpAssetByWWW(self.work:ChangePath('files.txt', '', false), 1,
            function(text) if self.phase == 'listing' then self:guarded(self.listed, text) end end)
    elseif self.phase == 'listing' and os.time() - self.listSince > LIST_TIMEOUT_SECONDS then
        self:listed(nil)
    elseif self.phase == 'downloading' then
        self:progress()
    end
    return self.phase == 'done'
end

-- The count on the loading screen, once a frame: the screen shows no more often than that, and
-- files finish many times a frame.
function ResUpdate:progress()
    local finished = self.downloaded + self.current
    self:tips(string.format('%s %d/%d', self.progressText, finished, #self.files),
        finished * 100 / math.max(#self.files, 1))
end

-- Runs a step that a callback starts; a failure there ends the update instead of escaping.
function ResUpdate:guarded(fn, ...)
    local ok, problem = pcall(fn, self, ...)
    if not ok then
        self.say('resource update stopped: ' .. tostring(problem))
        self.phase = 'done'
    end
end

function ResUpdate:listed(text)
    if text == nil or text == '' then
        self.say('file list unavailable')
        self.failed = true
        self.phase = 'done'
        return
    end
    self:parseList(text)
    -- Every file's copy is looked at before the first download starts: once writes are under way,
    -- looking a name up in a folder they write into waits behind their flushes, and the pipe runs dry.
    local folders, target = {}, FirstUtil.TargetPath
    for _, file in ipairs(self.files) do file.current = isCurrent(file, target, folders) end
    self.progressText = FirstLang.FIRST_MSG_14
    self.phase = 'downloading'
    self:fill()
    if self.phase == 'downloading' then self:progress() end
end

-- Starts downloads until the pipe is full; every verified write reports back through finished().
function ResUpdate:fill()
    while self.downloading < self.parallel and self.inFlight < self.parallel * WRITES_PER_DOWNLOAD
        and self.next <= #self.files do
        local file = self.files[self.next]
        self.next = self.next + 1
        if file.current then
            self.current = self.current + 1
        else
            self.inFlight = self.inFlight + 1
            self.downloading = self.downloading + 1
            file.downloading = true
            self.work:WriteHttpOutAssetAsync(self:request(file.name, file.crc), file.name, file.crc, nil,
                function(result) self:finished(file, result) end,
                function() self:arrived(file) end)
        end
    end
    if self.inFlight == 0 and self.next > #self.files then
        self:tips(self.failed and FirstLang.FIRST_MSG_12 or FirstLang.FIRST_MSG_21, 100)
        self.finishedAt = now()
        self.phase = 'done'
    end
end

function ResUpdate:settle(file)
    if file.downloading then
        file.downloading = false
        self.downloading = self.downloading - 1
    end
end

function ResUpdate:arrived(file)
    self:settle(file)
    self:guarded(self.fill)
end

function ResUpdate:finished(file, result)
    self:settle(file)
    self.inFlight = self.inFlight - 1
    if result == 0 then
        self.downloaded = self.downloaded + 1
    else
        self.failed = true
        self.say('download of ' .. file.name .. ' ended with ' .. tostring(result))
    end
    self:guarded(self.fill)
end

function ResUpdate:summary()
    return string.format('resources: %d files, %d downloaded, %d current%s', #self.files, self.downloaded,
        self.current, self.failed and ', some failed' or '')
end

return ResUpdate
