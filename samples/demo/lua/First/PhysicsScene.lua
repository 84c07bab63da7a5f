-- A small physics scene: a crate and a ball fall onto a floor; the ball reports its contacts, and
-- once both have landed rays are cast down and across the scene and their hits printed.
local PhysicsScene = {}

local startedAt = nil
local reported = false
local objects = {}
local say = print

local function add(go, typeName)
    return go:AddComponent(typeName)
end

local function place(name, position)
    local go = GameObject(name)
    go.transform.position = position
    objects[#objects + 1] = go
    return go
end

local function describe(hit)
    return string.format('%s at (%.2f, %.2f, %.2f), distance %.2f', hit.collider.gameObject.name,
        hit.point.x, hit.point.y, hit.point.z, hit.distance)
end

function PhysicsScene.start(sayFunction, time)
    say = sayFunction
    local ok, err = pcall(function()
        add(place('Floor', Vector3(0, -0.5, 0)), 'BoxCollider').size = Vector3(10, 1, 10)
        local crate = place('Crate', Vector3(0, 1.5, 0))
        add(crate, 'BoxCollider')
        add(crate, 'Rigidbody').mass = 4
        local ball = place('Ball', Vector3(2, 2.5, 0))
        add(ball, 'SphereCollider').radius = 0.5
        add(ball, 'Rigidbody')
        add(ball, 'CollisionEvent3D'):addListener(function(name, other)
            say(string.format('physics: %s with %s, relative speed %.2f', name, other.gameObject.name,
                other.relativeVelocity.magnitude))
        end, true, false, true)
    end)
    if ok then
        startedAt = time
        say('physics: a crate and a ball dropped onto the floor')
    else
        say('physics scene unavailable: ' .. tostring(err))
    end
end

function PhysicsScene.step(time)
    if not startedAt or reported or time - startedAt < 1.0 then return end
    reported = true
    local hit = RaycastHit()
    for _, x in ipairs({ 0, 2 }) do
        if Physics.Raycast(Vector3(x, 5, 0), Vector3(0, -1, 0), hit) then
            say(string.format('physics: ray down at x=%d hits %s', x, describe(hit)))
        end
    end
    if not Physics.Raycast(Vector3(0, 5, 0), Vector3(0, 1, 0), hit, 100) then
        say('physics: ray up from (0, 5, 0) hits nothing')
    end
    local across = Physics.RaycastAll(Vector3(-5, 0.25, 0), Vector3(1, 0, 0), 20)
    local names = {}
    for i = 0, across.Length - 1 do names[#names + 1] = describe(across[i]) end
    say('physics: ray across at y=0.25 hits ' .. table.concat(names, '; '))
    say(string.format('physics: %d colliders within 1.5 of the origin', Physics.OverlapSphere(Vector3(0, 0.5, 0), 1.5).Length))
end

function PhysicsScene.stop()
    for _, go in ipairs(objects) do Object.Destroy(go) end
    objects = {}
end

return PhysicsScene
