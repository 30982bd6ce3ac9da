FUNCTION F(x)
  F = x * 2 + 1
END FUNCTION
FUNCTION G(a, BYVAL b%)
  G = F(a) - b%
  a = a + 1
END FUNCTION
DIM m(3, 3)
s = 0
FOR i = 1 TO 50
  s = s + F(i) * G(s, 2)
  m(i MOD 3 + 1, 2) = F(F(i)) / (i + 7)
NEXT
PRINT s; m(1, 2)
