-- exported from roguelikeevent.xlsx
local dt_roguelikeevent = {
LC = {"id","map_id","type","name","Atlas","icon","moveY","Layout"},
L1001 = {1001,101,0,"入口","roguelike_map","start",0,5},
L1002 = {1002,101,5,"木箱","roguelike_map","chest",0,5},
L1003 = {1003,101,1,"巢穴","roguelike_map","nest",0,5},
L1004 = {1004,101,1016,"铁轨","roguelike_map","rail",0,4},
L1005 = {1005,101,1022,"石柱","roguelike_map","pillar",0,6},
L2001 = {2001,102,5,"别处的箱子","roguelike_map","chest",0,5},
}
return dt_roguelikeevent
