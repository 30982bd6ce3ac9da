# Readers of outside data in the program: the scripted-input file.
cv_fuzzer(player_events_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/player_events_file.cpp LIBS cv_player)
