# Opening a large written title and loading every page, against reading the same bytes.
cv_bench(model_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model_bench.cpp LIBS cv_model cv_titlewriter)
