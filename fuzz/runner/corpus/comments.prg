* comment
? 1 // two
? "a//b&&c" && tail
? MKDIR()
