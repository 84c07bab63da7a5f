LC = {"id","name","Prefab"}
L1 = {101001,"slime","monster/slime"}
L1 = {1,nil}
