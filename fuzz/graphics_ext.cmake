# Readers of outside data in the graphics engine: driver modules, BMP files, font files.
foreach(name graphics_driver_module graphics_bmp_load graphics_font_files)
  cv_fuzzer(${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp LIBS cv_graphics)
endforeach()
