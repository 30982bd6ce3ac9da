# Readers of outside data in the program: the scripted-input file.
cv_fuzzer(player_events_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/player_events_file.cpp LIBS cv_player)
# Title texts that reach the program starter and the desktop's associations.
cv_fuzzer(player_external SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/player_external.cpp LIBS cv_player)
