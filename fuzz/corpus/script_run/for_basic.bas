FOR i = 1 TO 3
  PRINT i;
NEXT
PRINT ""
PRINT i
FOR i = 3 TO 1 STEP -1
  PRINT i;
NEXT i
PRINT ""
FOR i = 1 TO 0
  PRINT "never"
NEXT
FOR d# = 1 TO 2 STEP 0.5
  PRINT d#; " ";
NEXT
PRINT ""
