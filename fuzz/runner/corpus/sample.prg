* A new year's archive: made, refused a second time, entered, and left.
? "make C:\ARCH2027:", MKDIR("C:\ARCH2027")
? "make it again:", MKDIR("C:\ARCH2027")
? "enter it:", CHDIR("\ARCH2027")
? "now in:", CURDIR(), "on drive", CURDRIVE()
? "remove it while current:", RMDIR("C:\ARCH2027")
? "back to the root:", CHDIR("\")
? "remove it:", RMDIR("C:\ARCH2027")
? "cursor on:", ISCURSOR()
SET CURSOR OFF
? "after SET CURSOR OFF:", ISCURSOR()
