-- The demo's sound: music from the demo bank while the game runs, a click to start it, and a fade on quit.
local DemoSound = {}

local MUSIC_KEY = 1
local playing = false

function DemoSound.start(say)
    local ok, err = pcall(function()
        FmodUtil.LoadBank('Demo', true)
        FmodUtil.PlayOneShot('event:/click', 1.0, Vector3(1, 0, 0))
        FmodUtil.Play('event:/music', MUSIC_KEY)
        FmodUtil.SetVolume(MUSIC_KEY, 0.8)
    end)
    if ok then
        playing = true
        say('sound: music event:/music playing from bank Demo after a click')
    else
        say('sound unavailable: ' .. tostring(err))
    end
end

function DemoSound.stop(say)
    if not playing then return end
    playing = false
    FmodUtil.StopEvent(MUSIC_KEY, true)
    FmodUtil.UnloadBank('Demo')
    say('sound: music fading out, bank Demo unloaded')
end

return DemoSound
