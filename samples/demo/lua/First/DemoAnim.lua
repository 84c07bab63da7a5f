-- The demo's animation: a small block that hops and slides by turns. Both clips come from the
-- installed bundle "anim/demoanim"; the script mixes them through the playable proxies, and each
-- clip's animation event (PlayEffect near its end) reaches the script, which switches to the other.
local DemoAnim = {}

local MAX_SWITCHES = 6

local function build(say, bundle)
    local hopClip, slideClip = bundle:LoadAsset('hop'), bundle:LoadAsset('slide')
    bundle:Unload(false)
    if not hopClip or not slideClip then
        say('animation unavailable: the bundle lacks its clips')
        return
    end
    local go = GameObject('Dancer')
    go.transform.localPosition = Vector3(2.2, 0.4, 0.5)
    go.transform.localScale = Vector3(0.4, 0.4, 0.4)
    if SystemInfo.graphicsDeviceName ~= 'Null Device' then
        pcall(function()
            go:AddComponent('MeshFilter').sharedMesh = Mesh.Cube()
            local material = Material(Shader.Find('Qelt/Lit'))
            material:SetColor('_Color', Color(0.95, 0.8, 0.2, 1))
            go:AddComponent('MeshRenderer').sharedMaterial = material
        end)
    end
    local animator = go:AddComponent('Animator')
    local receiver = go:AddComponent('AnimEventReceiver')

    local graph = PlayableGraph.Create('Dancer')
    local hop, slide = AnimationClipPlayableProxy(), AnimationClipPlayableProxy()
    hop:Create(graph, hopClip)
    slide:Create(graph, slideClip)
    local mixer = AnimationMixerPlayableProxy()
    mixer:Create(graph, 2, true)
    mixer:ConnectInputClipProxy(0, hop, 0, 1.0)
    mixer:ConnectInputClipProxy(1, slide, 0, 0.0)
    local output = AnimationPlayableOutputProxy()
    output:Create(graph, 'Animation', animator)
    output:SetSourcePlayableMix(mixer)
    graph:Play()

    local playing, switches = 'hop', 0
    receiver.OnPlayEffect = function(clipName)
        if clipName ~= playing or switches >= MAX_SWITCHES then return end
        switches = switches + 1
        local from = playing
        playing = from == 'hop' and 'slide' or 'hop'
        -- The clip about to play starts over, so each turn is one whole hop or slide.
        local next = playing == 'hop' and hop or slide
        next:SetTime(0)
        mixer:SetInputWeightClipProxy(hop, playing == 'hop' and 1 or 0)
        mixer:SetInputWeightClipProxy(slide, playing == 'slide' and 1 or 0)
        say(string.format('animation event PlayEffect(%s) at x=%.2f y=%.2f: %s -> %s', clipName,
            go.transform.localPosition.x, go.transform.localPosition.y, from, playing))
    end
    say(string.format('animation: Dancer plays hop (%.1f s) and slide (%.1f s) from bundle anim/demoanim',
        hopClip.length, slideClip.length))
end

function DemoAnim.start(say)
    local work = UpdateWork and UpdateWork.Instance
    if not work then
        say('animation unavailable: no UpdateWork')
        return
    end
    local ok, err = pcall(function()
        local path = work:GetAbPath('anim/demoanim', true, true)
        work:LoadHttpAssetByWWW(path, 4, function(bundle)
            if not bundle then
                say('animation unavailable: cannot load ' .. tostring(path))
                return
            end
            local built, problem = pcall(build, say, bundle)
            if not built then say('animation unavailable: ' .. tostring(problem)) end
        end)
    end)
    if not ok then say('animation unavailable: ' .. tostring(err)) end
end

return DemoAnim
