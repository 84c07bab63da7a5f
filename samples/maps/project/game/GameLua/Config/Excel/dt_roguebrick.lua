-- exported from roguebrick.xlsx
local dt_roguebrick = {
LC = {"id","Atlas","icon","moveY"},
L10001 = {10001,"roguelike_map","floor",0},
L10002 = {10002,"roguelike_map","floor_moss",2},
}
return dt_roguebrick
