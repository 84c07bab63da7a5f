-- Push notifications of the demo: registers the device with the push service (keys from the launcher
-- settings "tpns_access_id" and "tpns_access_key"), binds the player's account and prints every
-- message and notification the service delivers.
local Push = {}

function Push.start(say)
    local proxy = TPNSProxy and TPNSProxy.Instance
    if not proxy then
        say('push: not available')
        return
    end
    local defines = FirstUtil and FirstUtil.GameDefineDic
    local accessId = defines and tonumber(defines['tpns_access_id'] or '')
    local accessKey = defines and defines['tpns_access_key'] or ''
    if accessId and accessKey ~= '' then
        proxy:SetAccessId(accessId)
        proxy:SetAccessKey(accessKey)
    end

    local receiver = proxy.Receiver
    receiver.OnTextMessage = function(m)
        say('push message: ' .. m.Title .. ' - ' .. m.Content)
    end
    receiver.OnNotificationShowedResult = function(r)
        say('push notification shown: ' .. r.Title .. ' - ' .. r.Content)
    end
    receiver.OnNotificationClickedResult = function(r)
        say('push notification opened: ' .. r.Title)
    end

    proxy:RegisterPush(function(token)
        say('push registered, token ' .. token)
        proxy:BindAccount('demo-player', function(account)
            say('push account bound: ' .. account)
        end, function(code, msg)
            say('push account not bound: ' .. code .. ' ' .. msg)
        end)
    end, function(code, msg)
        say('push registration failed: ' .. code .. ' ' .. msg)
    end)
end

return Push
