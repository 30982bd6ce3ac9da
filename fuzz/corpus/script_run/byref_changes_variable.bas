FUNCTION Bump(BYREF n AS INTEGER)
  n = n + 1
END FUNCTION
k% = 5
r = Bump(k%)
PRINT k%
