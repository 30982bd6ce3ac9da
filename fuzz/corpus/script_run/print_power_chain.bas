FOR i = 0 TO 3
  PRINT i;EXT
PRINT ""
PRINT  SSEP -1
  PRINT " ";
NEXT
PRINT ""^^^^^^^^^^^
