TPRINT X ESPS 	T$																																			Év																																		I																									

PRINT i
FOR i = 5 TO 1 STEP -1
  PRINT0i;
NEXT i
PRINT ""
			t=
