-- Scene effects in front of the lit scene: a mirror pool reflecting a bobbing, spinning cube, and a fog of
-- war over a patch of ground that a walker uncovers as it goes. Headless runs (no graphics device)
-- skip it. The mirror's script manager records the reflection whenever the pool is about to be drawn.
local EffectsScene = {}

local EYE_LAYER = 9
local sceneCamera = nil
local walker = nil
local startedAt = nil

MirrorReflectionMgr = MirrorReflectionMgr or {}

function MirrorReflectionMgr.OnWillRenderObject(mirror)
    if not sceneCamera then return end
    mirror:UpdateCommandCache()
    mirror:AddCommandBuffer(sceneCamera)
end

local function shape(name, mesh, position, scale, material)
    local go = GameObject(name)
    go:AddComponent('MeshFilter').sharedMesh = mesh
    go:AddComponent('MeshRenderer').sharedMaterial = material
    go.transform.position = position
    go.transform.localScale = scale
    return go
end

local function colored(shaderName, color)
    local material = Material(Shader.Find(shaderName))
    material:SetColor('_Color', color)
    return material
end

function EffectsScene.show(say, time)
    if SystemInfo.graphicsDeviceName == 'Null Device' then return end
    local ok, err = pcall(function()
        local eye = GameObject.Find('SceneCamera')
        sceneCamera = eye and eye:GetComponent('Camera')

        -- The mirror pool, front left, with a cube floating and turning above it.
        local floater = shape('Floater', Mesh.Cube(), Vector3(-0.65, 0.55, -4.7), Vector3(0.35, 0.35, 0.35),
            colored('Qelt/Lit', Color(0.95, 0.8, 0.2, 1)))
        local float = floater:AddComponent('FloatingObj')
        float.offset = Vector3(0.2, 0.15, 0)
        float.frequency = 1.5
        floater:AddComponent('EffectRotation').Speed = Vector3(0, 120, 40)
        local pool = GameObject('MirrorPool')
        pool.transform.position = Vector3(-0.65, 0.01, -5.4)
        local poolShape = shape('MirrorSurface', Mesh.Cube(), Vector3(-0.65, 0.005, -5.4), Vector3(1.2, 0.01, 1.4),
            colored('Qelt/Effects/MirrorSurface', Color(0.1, 0.15, 0.25, 1)))
        poolShape.transform:SetParent(pool.transform, true)
        -- The surface renderer is the pool's own; the mirror goes on the object that draws it.
        local mirror = poolShape:AddComponent('MirrorReflection')
        mirror.TextureSize = 256
        mirror.Renderers = { floater:GetComponent('MeshRenderer') }

        -- The fog of war, front right: a fog camera above a patch of fog-aware ground.
        LayerMask.SetLayerName(EYE_LAYER, 'Layer1')
        if sceneCamera then sceneCamera.cullingMask = sceneCamera.cullingMask & ~(1 << EYE_LAYER) end
        shape('FogGround', Mesh.Cube(), Vector3(0.65, 0.005, -5.4), Vector3(1.2, 0.01, 1.2),
            colored('Qelt/Effects/FogOfWarLit', Color(0.5, 0.75, 0.45, 1)))
        local fogObject = GameObject('FogOfWar')
        fogObject.transform.position = Vector3(0.65, 10, -5.4)
        local fogCamera = fogObject:AddComponent('Camera')
        fogCamera.farClipPlane = 30
        fogCamera.depth = -2
        local fog = fogObject:AddComponent('FogOfWar')
        fog.halfWidth = 0.6
        fog.halfHeight = 0.6
        fog.fogColor = Color(0.2, 0.25, 0.35, 1)

        walker = shape('Walker', Mesh.Sphere(), Vector3(0.65, 0.1, -5.0), Vector3(0.16, 0.16, 0.16),
            colored('Qelt/Lit', Color(0.9, 0.9, 1, 1)))
        local reveal = shape('WalkerSight', Mesh.Sphere(), Vector3(0.65, 0, -5.0), Vector3(0.35, 0.05, 0.35),
            colored('Qelt/Unlit', Color(1, 1, 1, 1)))
        reveal.layer = EYE_LAYER
        reveal.transform:SetParent(walker.transform, true)
        startedAt = time
        say('effects: a mirror pool under a floating cube, and a fog of war the walker uncovers')
    end)
    if not ok then say('effects scene unavailable: ' .. tostring(err)) end
end

function EffectsScene.step(time)
    if not walker or not startedAt then return end
    -- The walker circles the fog patch, leaving a trail of revealed ground.
    local t = (time - startedAt) * 1.6
    walker.transform.position = Vector3(0.65 + math.cos(t) * 0.35, 0.1, -5.4 + math.sin(t) * 0.35)
end

return EffectsScene
