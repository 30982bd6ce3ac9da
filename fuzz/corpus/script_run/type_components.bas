TYPE Pt
  x AS INTEGER
  y AS DOUBLE
  name AS STRING * 3
  v(2) AS INTEGER
END TYPE
DIM p AS Pt, arr(2) AS Pt
p.x = 5
p.y = 1.5
p.name = "abcdef"
p.v(2) = 9
arr(2) = p
arr(2).x = 6
PRINT p.x; " "; p.y; " "; p.name; " "; p.v(2); " "; arr(2).x; " "; arr(2).name
