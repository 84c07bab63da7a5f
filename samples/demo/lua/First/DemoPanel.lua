-- A small panel of the interface toolkit's widgets: a title with a gradient and an outline, an
-- input field that keeps emoji out, a dropdown built from a template, and a fade-in animation.
local DemoPanel = {}

local function child(parent, name, w, h, x, y)
    local go = DefaultUI.CreateUIElementRoot(name, Vector2(w, h))
    go.transform:SetParent(parent.transform, false)
    go.transform.anchoredPosition = Vector2(x or 0, y or 0)
    return go
end

local function label(parent, name, w, h, text)
    local go = child(parent, name, w, h)
    local t = go:AddComponent('Text')
    DefaultUI.SetDefaultTextValues(t)
    t.fontSize = 24
    t.raycastTarget = false
    t.text = text or ''
    return t
end

-- The dropdown's list template: Template/Viewport/Content/Item (a toggle) with its label.
local function dropdown(parent)
    local box = child(parent, 'Dropdown', 300, 50, 0, -60)
    box:AddComponent('Image').color = Color(0.2, 0.2, 0.3, 1)
    local caption = label(box, 'Label', 280, 40)
    local template = child(box, 'Template', 300, 150, 0, -100)
    template:AddComponent('Image').color = Color(0.1, 0.1, 0.2, 1)
    local viewport = child(template, 'Viewport', 300, 150)
    local content = child(viewport, 'Content', 300, 150)
    local rows = content:AddComponent('VerticalLayoutGroup')
    rows.childControlHeight = false
    rows.childForceExpandHeight = false
    local item = child(content, 'Item', 300, 50)
    item:AddComponent('Image').color = Color(0.3, 0.3, 0.4, 1)
    item:AddComponent('Toggle')
    local itemLabel = label(item, 'Item Label', 280, 40)
    local d = box:AddComponent('Dropdown')
    d.template = template.transform
    d.captionText = caption
    d.itemText = itemLabel
    return d
end

function DemoPanel.show(say)
    if CommonVar.GameFont == nil then
        local loading = GameObject.Find('Text_loadingcr')
        if loading ~= nil then CommonVar.GameFont = loading:GetComponent('Text').font end
    end
    local root = DefaultUI.CreateUIElementRoot('DemoPanel', Vector2(600, 400))
    root:AddComponent('Canvas')
    root:AddComponent('GraphicRaycaster')
    local group = root:AddComponent('CanvasGroup')

    local title = DefaultUI.CreateTextUnder(root.transform, 40)
    title.text = 'QELT widgets'
    title.transform.anchoredPosition = Vector2(0, 150)
    title.transform.sizeDelta = Vector2(500, 60)
    local gradient = title.gameObject:AddComponent('TextGradient')
    gradient:SetTopColor(Color(1, 0.85, 0.2, 1))
    gradient:SetBottomColor(Color(1, 0.4, 0, 1))
    local outline = title.gameObject:AddComponent('CustomOutline')
    outline.effectColor = Color(0, 0, 0, 1)
    outline.effectDistance = Vector2(2, 2)

    local fieldGo = child(root, 'Name', 300, 50, 0, 60)
    fieldGo:AddComponent('Image').color = Color(1, 1, 1, 0.3)
    local field = fieldGo:AddComponent('TamsuInputField')
    field.textComponent = label(fieldGo, 'Text', 280, 40)
    field.text = 'Player 1'
    say(string.format('panel input "%s"; emoji refused: %s, 名 refused: %s', field.text,
        tostring(field:IsEmojiStr(' 😀 ')), tostring(field:IsEmojiStr(' 名 '))))

    local d = dropdown(root)
    d:AddOptions({ 'Easy', 'Normal', 'Hard' })
    d:Show()
    say(string.format('panel dropdown open: %s with %d options', tostring(d.isExpanded), d.optionCount))
    d.value = 2
    d:Hide()
    say('panel dropdown shows "' .. d:GetOptionText(d.value) .. '"')
    -- The field takes focus: its text shows selected, as after a tap, with the caret's highlight.
    field:ActivateInputField()

    local helper = root:AddComponent('UIAnimationHelper')
    helper:AddPlayable()
    local info = helper.playable_list[0]
    info.name = 'open'
    info.last_time = 0.6
    local fade = info.action_list[info:AddAction(4)]
    fade.bind_obj = root
    fade:SetFArg(1, 0)
    fade:SetFArg(2, 1)
    fade.last_time = 0.5
    local grow = info.action_list[info:AddAction(1)]
    grow.bind_obj = root
    for i, v in ipairs({ 0.8, 0.8, 1, 1, 1, 1 }) do grow:SetFArg(i, v) end
    grow.last_time = 0.5
    helper:StartPlayWithName('open', function() say('panel animation done, alpha ' .. group.alpha) end)
    return root
end

return DemoPanel
