# Readers of stored text: paragraphs through the validator, and the three text objects.
cv_fuzzer(text_read SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_read.cpp LIBS cv_text)
# The font scan cache the system font provider keeps between runs.
cv_fuzzer(text_fontscan_cache SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_fontscan_cache.cpp LIBS cv_text)
cv_fuzzer(text_layout SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_layout.cpp LIBS cv_text)
# Formula sources: the tokenizer over the command table, the box layout and the drawing.
cv_fuzzer(text_formula SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_formula.cpp LIBS cv_text)
# Inline items in paragraph text: fields 20 (fitted text, formula, picture box) and objects 18.
cv_fuzzer(text_inline_items SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_inline_items.cpp LIBS cv_text)
# The phonetic table of the ideographs: index entries, context blocks and their counts.
cv_fuzzer(text_phonetic_table SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_phonetic_table.cpp LIBS cv_text)
