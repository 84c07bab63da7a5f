-- The demo's video: the clip "intro" from the installed bundle "video/demovideo" plays, looping, on a
-- quad above the scene through a VideoPlayer that overrides the quad's main texture; every pass
-- reaches the script through LuaCallHostUtil's loop-point subscription. Headless runs skip it.
local DemoVideo = {}

local MAX_PASSES_TOLD = 3

local function build(say, bundle)
    local asset = bundle:LoadAsset('intro')
    bundle:Unload(false)
    local clip = asset and VideoClip.FromTextAsset(asset)
    if not clip then
        say('video unavailable: the bundle lacks its clip')
        return
    end
    local screen = GameObject('VideoScreen')
    screen:AddComponent('MeshFilter').sharedMesh = Mesh.Quad()
    screen:AddComponent('MeshRenderer').sharedMaterial = Material(Shader.Find('Qelt/Unlit'))
    screen.transform.position = Vector3(-1.5, 2.9, 1.5)
    screen.transform.localScale = Vector3(1.4, 1.05, 1)

    local player = screen:AddComponent('VideoPlayer')
    player.playOnAwake = false
    player.renderMode = VideoPlayer.VideoRenderMode.MaterialOverride
    player.isLooping = true
    player.clip = clip
    local passes = 0
    LuaCallHostUtil.AddVideoPlayerLoopPointReached(player, function(source)
        passes = passes + 1
        if passes <= MAX_PASSES_TOLD then
            say(string.format('video: pass %d of %s ended at frame %d', passes, clip.name, source.frame))
        end
    end)
    LuaCallHostUtil.AddVideoPlayerErrorReceived(player, function(_, message)
        say('video error: ' .. tostring(message))
    end)
    player:Play()
    say(string.format('video: %s plays on a quad, %dx%d, %d frames, %.1f s', clip.name, player.width,
        player.height, player.frameCount, player.length))
end

function DemoVideo.show(say)
    if SystemInfo.graphicsDeviceName == 'Null Device' then return end
    local work = UpdateWork and UpdateWork.Instance
    if not work then
        say('video unavailable: no UpdateWork')
        return
    end
    local ok, err = pcall(function()
        local path = work:GetAbPath('video/demovideo', true, true)
        work:LoadHttpAssetByWWW(path, 4, function(bundle)
            if not bundle then
                say('video unavailable: cannot load ' .. tostring(path))
                return
            end
            local built, problem = pcall(build, say, bundle)
            if not built then say('video unavailable: ' .. tostring(problem)) end
        end)
    end)
    if not ok then say('video unavailable: ' .. tostring(err)) end
end

return DemoVideo
