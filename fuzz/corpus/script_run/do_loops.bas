k = 0
DO
  k = k + 1
LOOP UNTIL k > 3
PRINT k
DO WHILE k > 0
  k = k - 1
LOOP
PRINT k
DO UNTIL k = 2
  k = k + 1
LOOP
PRINT k
DO
  k = k + 1
  IF k = 7 THEN EXIT DO
LOOP
PRINT k
DO
  k = k - 1
LOOP WHILE k > 5
PRINT k
