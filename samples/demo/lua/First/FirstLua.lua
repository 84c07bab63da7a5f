-- The demo's first script: brings the resources up to the host's version, then runs the game loop.
local Build = require 'First.FirstBuild'
local ResUpdate = require 'First.ResUpdate'
local GameLink = require 'First.GameLink'
local DemoSound = require 'First.DemoSound'
local Push = require 'First.Push'
local Ranking = require 'First.Ranking'
local PhysicsScene = require 'First.PhysicsScene'
local DemoScene = require 'First.DemoScene'
local DemoPanel = require 'First.DemoPanel'
local EffectsScene = require 'First.EffectsScene'
local DemoVideo = require 'First.DemoVideo'
local GrassScene = require 'First.GrassScene'

local function say(text)
    print('[demo] ' .. text)
end

say('first scripts ' .. Build.name .. ' running')
Push.start(say)
require('First.DemoAnim').start(say)

local state = 'update'
local updater = ResUpdate.new(say)
local link = nil
local firstUpdate = true
local gameTime = 0
local doneAt = nil
local updateStart = nil

function Update(time, realtime, deltaTime)
    if firstUpdate then
        firstUpdate = false
        say(string.format('first Update at %.3f s real time', realtime))
    end
    gameTime = time
    if state == 'update' then
        updateStart = updateStart or realtime
        if updater:step() then
            state = 'game'
            say(updater:summary())
            -- The last file may have landed between frames: count to that moment, not to this frame.
            say(string.format('resource update took %.3f s', (updater.finishedAt or realtime) - updateStart))
            link = GameLink.new(say)
        end
    elseif state == 'game' then
        local ok, up = pcall(link.step, link, time)
        if not ok then
            say('game link stopped: ' .. tostring(up))
            link:close()
            link.phase, up = 'offline', true
        end
        if up and doneAt == nil then
            doneAt = time
            say('game loop running')
            DemoSound.start(say)
            Ranking.show(say)
            PhysicsScene.start(say, time)
            DemoScene.show(say)
            DemoVideo.show(say)
            local okPanel, err = pcall(DemoPanel.show, say)
            if not okPanel then say('panel failed: ' .. tostring(err)) end
            EffectsScene.show(say, time)
            GrassScene.show(say, time)
            -- Device and platform records come from the platform SDK (the substitute native side here).
            local okInfo, device = pcall(PlatformUtil.GetDeviceInfo)
            if okInfo and device then
                say('device: ' .. tostring(device.deviceName) .. ', ' .. tostring(device.osVersion))
            end
        end
        PhysicsScene.step(time)
        EffectsScene.step(time)
        GrassScene.step(time)
        -- Long enough to see the server's first push.
        if doneAt ~= nil and time - doneAt > 1.5 then
            state = 'done'
            GameLink.quit(updater.failed and 3 or 0)
        end
    end
end

function OnApplicationQuit()
    if link then link:close() end
    DemoSound.stop(say)
    say(string.format('quit after %.2f s of game time', gameTime))
end

function ListenerToc(bytes, socketType)
    if link then link:received(bytes, socketType) end
end

function ListenerAllToc(bytes, socketType)
    if link then link:received(bytes, socketType) end
end
