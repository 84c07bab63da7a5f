-- A grass field at the right front of the lit scene: WindBlows draws the instanced blades of the tile
-- block that qelt-pack built from grass/field.txt (installed bundle "grass/demograss"), the wind bends
-- them and a wandering ball pushes them aside. The soil under the field takes two lamps through
-- PointLight, and WeatherSystem blends the lighting from a clear day into a stormy dusk: the lamps
-- come up, a blue one fades in, the blades turn darker and the wind picks up. Headless runs (no
-- graphics device) skip it.
local GrassScene = {}

local FIELD_CENTRE = Vector3(1.0, 0, -2.6)
local FADE_START, FADE_TIME = 0.3, 0.9

local field, pusher, weather, block, materials, sceneCamera
local startedAt, said = nil, nil
local palette = {}

local function light(name, position, color, intensity, range)
    local go = GameObject(name)
    go.transform.position = position
    local l = go:AddComponent('Light')
    l.type = Light.LightType.Point
    l.color = color
    l.intensity = intensity
    l.range = range
    -- The lamps light only the objects their PointLight names, not the whole scene.
    l.enabled = false
    return l
end

local function mix(a, b, t)
    return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
end

local function weatherState(name, grass, wind)
    local model = WeatherModel()
    model.name = name
    model.fadeinTime = FADE_TIME
    model.grassAdjust = grass
    model.rainAmount = wind
    return model
end

local function plant(say, bundle)
    local asset = bundle:LoadAsset('field')
    bundle:Unload(false)
    if not asset then
        say('grass unavailable: the bundle lacks its field')
        return
    end
    local go = GameObject('GrassField')
    field = go:AddComponent('WindBlows')
    field.TileDatas = asset.bytes
    field.SizeX, field.SizeZ, field.PatchX = 1.8, 1.8, 3
    field.ViewDistance = 400
    field.Meshes = { Mesh.Quad() }
    field.Materials = materials
    field.WindDirAngle, field.WindSpeed, field.WaveIntensity = 30, 1.5, 0.06
    field:Init()
    say(string.format('grass: %d tiles, %d bytes, from bundle grass/demograss', 9, #asset.bytes))
end

function GrassScene.show(say, time)
    if SystemInfo.graphicsDeviceName == 'Null Device' then return end
    local ok, err = pcall(function()
        if not SceneShaders.Register() then error('the grass shaders do not compile') end
        local eye = GameObject.Find('SceneCamera')
        sceneCamera = eye and eye:GetComponent('Camera')
        local grassShader = Shader.Find('Qelt/Grass')
        local green, dry = Material(grassShader), Material(grassShader)
        green:SetColor('_Color', Color(0.45, 0.85, 0.3, 1))
        dry:SetColor('_Color', Color(0.8, 0.75, 0.35, 1))
        materials = { green, dry }

        -- Dark soil under the field, lit by the lamps of the current weather.
        local root = GameObject('GrassScene')
        local soil = GameObject('Soil')
        soil.transform:SetParent(root.transform, false)
        soil.transform.position = FIELD_CENTRE + Vector3(0, 0.006, 0)
        soil.transform.localScale = Vector3(2.0, 0.01, 2.0)
        soil:AddComponent('MeshFilter').sharedMesh = Mesh.Cube()
        local soilMaterial = Material(Shader.Find('Qelt/PointLit'))
        soilMaterial:SetColor('_Color', Color(0.35, 0.28, 0.2, 1))
        local soilRenderer = soil:AddComponent('MeshRenderer')
        soilRenderer.sharedMaterial = soilMaterial
        local lamps = soil:AddComponent('PointLight')
        lamps.Renderer = soilRenderer
        local corner = FIELD_CENTRE + Vector3(-0.8, 0.35, -0.8)
        local far = FIELD_CENTRE + Vector3(0.8, 0.35, 0.6)
        lamps.Light1 = { light('LampDay', corner, Color(1, 0.8, 0.5, 1), 0.5, 1.2),
                         light('LampDusk', corner, Color(1, 0.55, 0.2, 1), 2.2, 1.8) }
        lamps.Light2 = { light('BlueOff', far, Color(0, 0, 0, 1), 0, 0.01),
                         light('BlueDusk', far, Color(0.3, 0.5, 1, 1), 1.8, 1.6) }

        pusher = GameObject('GrassPusher')
        pusher:AddComponent('MeshFilter').sharedMesh = Mesh.Sphere()
        local ball = Material(Shader.Find('Qelt/Lit'))
        ball:SetColor('_Color', Color(0.95, 0.3, 0.6, 1))
        pusher:AddComponent('MeshRenderer').sharedMaterial = ball
        pusher.transform.localScale = Vector3(0.22, 0.22, 0.22)
        local push = pusher:AddComponent('PushGrass')
        push.pushStrength, push.pushRadius = 0.35, 0.45

        weather = root:AddComponent('WeatherSystem')
        -- The weather states are the script's own records; the component applies the lamps of each.
        palette.states = { weatherState('clear', Color(1, 1, 1, 1), 0.06),
                        weatherState('storm', Color(0.55, 0.6, 0.75, 1), 0.2) }
        weather:InitPointLights(root)
        palette.sky = sceneCamera and sceneCamera.backgroundColor or Color(0.05, 0.06, 0.1, 1)
        palette.green, palette.dry = Color(0.45, 0.85, 0.3, 1), Color(0.8, 0.75, 0.35, 1)
        block = MaterialPropertyBlock()
        weather:RefreshPointLights(0, block, true)
        startedAt = time

        local work = UpdateWork and UpdateWork.Instance
        if not work then error('no UpdateWork to load the field') end
        local path = work:GetAbPath('grass/demograss', true, true)
        work:LoadHttpAssetByWWW(path, 4, function(bundle)
            if not bundle then
                say('grass unavailable: cannot load ' .. tostring(path))
                return
            end
            local planted, problem = pcall(plant, say, bundle)
            if not planted then say('grass unavailable: ' .. tostring(problem)) end
        end)
        say('grass scene: soil under two lamps, a pusher, and the weather going from clear to storm')
    end)
    if not ok then say('grass scene unavailable: ' .. tostring(err)) end
end

function GrassScene.step(time)
    if not startedAt then return end
    local since = time - startedAt
    -- The pusher wanders through the field in a loop.
    local a = since * 2.2
    pusher.transform.position = FIELD_CENTRE + Vector3(math.cos(a) * 0.5, 0.25, math.sin(a * 0.8) * 0.45)

    local t = math.max(0, math.min(1, (since - FADE_START) / FADE_TIME))
    weather:LitLerpPointLights(0, 1, t, block, false)
    local clear, storm = palette.states[1], palette.states[2]
    local strength = clear.rainAmount + (storm.rainAmount - clear.rainAmount) * t
    if sceneCamera then sceneCamera.backgroundColor = mix(palette.sky, Color(0.02, 0.02, 0.05, 1), t) end
    local tint = mix(clear.grassAdjust, storm.grassAdjust, t)
    materials[1]:SetColor('_Color', Color(palette.green.r * tint.r, palette.green.g * tint.g, palette.green.b * tint.b, 1))
    materials[2]:SetColor('_Color', Color(palette.dry.r * tint.r, palette.dry.g * tint.g, palette.dry.b * tint.b, 1))
    if t >= 1 and not said then
        said = true
        weather.mCurrentWeatherIndex = 1
        print('[demo] weather: clear -> ' .. storm.name)
    end

    if not field then return end
    -- The wind fields are plain data; the scene hands them to the grass shader itself.
    local angle = math.rad(field.WindDirAngle)
    field.WaveIntensity = strength
    Shader.SetGlobalVector('_Wind',
        Vector4(math.cos(angle), math.sin(angle), field.WaveIntensity, field.WindSpeed * (1 + 2 * t)))
    Shader.SetGlobalFloat('_WindTime', since)
    if sceneCamera then field:CheckVisible(sceneCamera) end
end

return GrassScene
