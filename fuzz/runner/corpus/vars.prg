x := "A"
y = 2
? x, y, NIL, .T., .f., -1.5
MKDIR(@x)
? RMDIR(x,)
