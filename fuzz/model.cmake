cv_fuzzer(model_title_open SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model_title_open.cpp LIBS cv_model cv_parts cv_shapes cv_text)
