-- A small lit scene for the frames the client draws (--capture, --window): a floor, a cube, a sphere
-- and a column under a low sun and a blue lamp. Headless runs (no graphics device) skip it.
local DemoScene = {}

local function shape(name, mesh, position, scale, color, lit)
    local go = GameObject(name)
    go:AddComponent('MeshFilter').sharedMesh = mesh
    local material = Material(lit)
    material:SetColor('_Color', color)
    go:AddComponent('MeshRenderer').sharedMaterial = material
    go.transform.position = position
    go.transform.localScale = scale
    return go
end

function DemoScene.show(say)
    if SystemInfo.graphicsDeviceName == 'Null Device' then return end
    local ok, err = pcall(function()
        -- The game has taken over: the loading screen makes way for the scene.
        local loading = GameObject.Find('FirstLoadingView')
        if loading then loading:SetActive(false) end

        local eye = GameObject('SceneCamera')
        local camera = eye:AddComponent('Camera')
        camera.backgroundColor = Color(0.05, 0.06, 0.1, 1)
        camera.cullingMask = ~(1 << 5)
        camera.depth = -1
        eye.transform.position = Vector3(0, 3.2, -9)
        eye.transform.eulerAngles = Vector3(18, 0, 0)

        -- A post pass over the camera's picture: copied into a temporary texture, then drawn back
        -- through the vignette pass of the built-in colour shader, so the frames darken at the corners.
        local post = CommandBuffer()
        post.name = 'ScenePost'
        local vignette = Material(Shader.Find('Qelt/ColorAdjust'))
        vignette:SetFloat('_Vignette', 1.4)
        local picture = RenderTargetIdentifier(BuiltinRenderTextureType.CameraTarget)
        local copy = RenderTargetIdentifier('_ScenePost')
        post:GetTemporaryRT('_ScenePost', -1, -1)
        post:Blit(picture, copy)
        LuaCallHostUtil.Blit(post, copy, picture, vignette, 1)
        post:ReleaseTemporaryRT('_ScenePost')
        camera:AddCommandBuffer(CameraEvent.AfterEverything, post)

        local lit = Shader.Find('Qelt/Lit')
        shape('Floor', Mesh.Cube(), Vector3(0, -0.05, 1), Vector3(7, 0.1, 7), Color(0.55, 0.55, 0.5, 1), lit)
        shape('Cube', Mesh.Cube(), Vector3(-1.1, 0.5, 0.6), Vector3(1, 1, 1), Color(0.9, 0.35, 0.2, 1), lit)
        shape('Sphere', Mesh.Sphere(), Vector3(0.8, 0.6, -0.4), Vector3(1.2, 1.2, 1.2), Color(0.95, 0.95, 0.95, 1), lit)
        shape('Column', Mesh.Cube(), Vector3(0.3, 1.2, 2.2), Vector3(0.6, 2.4, 0.6), Color(0.3, 0.75, 0.4, 1), lit)

        local sun = GameObject('Sun')
        local sunLight = sun:AddComponent('Light')
        sunLight.color = Color(1, 0.92, 0.8, 1)
        sunLight.intensity = 0.9
        sun.transform.eulerAngles = Vector3(45, 35, 0)

        local lamp = GameObject('Lamp')
        local lampLight = lamp:AddComponent('Light')
        lampLight.type = Light.LightType.Point
        lampLight.color = Color(0.35, 0.55, 1, 1)
        lampLight.intensity = 1.6
        lampLight.range = 5
        lamp.transform.position = Vector3(1.9, 1.4, -1.6)
        say('scene: floor, cube, sphere and column under a sun and a lamp, darkened at the corners by a post pass')
    end)
    if not ok then say('scene unavailable: ' .. tostring(err)) end
end

return DemoScene
