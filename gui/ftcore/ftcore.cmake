# Input-method engine (plain C-style code, no platform calls) and the
# built-in dictionaries, compiled in from gui/ftcore/data/ by a build step.
set(ftcore_dir ${CMAKE_CURRENT_LIST_DIR})
set(ftcore_english_cpp ${CMAKE_CURRENT_BINARY_DIR}/ftcore/ImeEnglishDictionaryData.cpp)
add_custom_command(
  OUTPUT ${ftcore_english_cpp}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${ftcore_dir}/data/english.ftd -DOUTPUT=${ftcore_english_cpp}
          -DSYMBOL=kImeEnglishDictionary -P ${ftcore_dir}/embed.cmake
  DEPENDS ${ftcore_dir}/data/english.ftd ${ftcore_dir}/embed.cmake
  COMMENT "Embedding the built-in English dictionary"
  VERBATIM)
set(ftcore_chinese_cpp ${CMAKE_CURRENT_BINARY_DIR}/ftcore/ImeChineseDictionaryData.cpp)
add_custom_command(
  OUTPUT ${ftcore_chinese_cpp}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${ftcore_dir}/data/chinese.ftd -DOUTPUT=${ftcore_chinese_cpp}
          -DSYMBOL=kImeChineseDictionary -P ${ftcore_dir}/embed.cmake
  DEPENDS ${ftcore_dir}/data/chinese.ftd ${ftcore_dir}/embed.cmake
  COMMENT "Embedding the built-in Chinese dictionary"
  VERBATIM)

target_sources(Paneworks PRIVATE
  ${ftcore_dir}/FtdContainer.cpp
  ${ftcore_dir}/ImeKeyMap.cpp
  ${ftcore_dir}/ImeEnglish.cpp
  ${ftcore_dir}/ImeChinese.cpp
  ${ftcore_dir}/ImeChineseSearch.cpp
  ${ftcore_dir}/ImeChinesePhrases.cpp
  ${ftcore_dir}/ImeChineseSentence.cpp
  ${ftcore_dir}/ImeEngine.cpp
  ${ftcore_dir}/ImeBuiltinDictionary.cpp
  ${ftcore_english_cpp})
target_include_directories(Paneworks PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# The Chinese character container of gui/ftcore/data/ carries stroke data
# under the LGPL: it is linked into the tests, benchmarks and imequery, never
# into the library.
add_library(ImeChineseFixture STATIC ${ftcore_dir}/ImeChineseFixture.cpp ${ftcore_chinese_cpp})
target_include_directories(ImeChineseFixture PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(ImeChineseFixture PUBLIC Paneworks)

target_sources(Paneworks_tests PRIVATE
  ${ftcore_dir}/tests/FtdContainer_test.cpp
  ${ftcore_dir}/tests/ImeEnglish_test.cpp
  ${ftcore_dir}/tests/ImeEngine_test.cpp
  ${ftcore_dir}/tests/ImeChinese_test.cpp)
target_include_directories(Paneworks_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(Paneworks_tests PRIVATE CORVANE_FTCORE_DATA="${ftcore_dir}/data")
target_link_libraries(Paneworks_tests PRIVATE z ImeChineseFixture)

# The committed English container: an independent decoder against its
# listing (and against a listing damaged on purpose, which it must reject),
# and a byte-for-byte rebuild where wamerican-small and npm are present.
add_test(NAME imedict.verify COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/imedict/verify)
add_test(NAME imedict.verify_rejects_a_wrong_frequency
  COMMAND sh -c "sed '1s/\t[0-9]*$/\t7/' \"$0\"/english-words.txt > damaged-words.txt && python3 \"$1\" \"$0\"/english.ftd damaged-words.txt"
          ${ftcore_dir}/data ${CMAKE_SOURCE_DIR}/tools/imedict/verify
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(imedict.verify_rejects_a_wrong_frequency PROPERTIES WILL_FAIL TRUE)
add_test(NAME imedict.rebuild COMMAND ${CMAKE_SOURCE_DIR}/tools/imedict/rebuild-check)
set_tests_properties(imedict.rebuild PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

# The committed Chinese container: an independent decoder against its
# listing and the Debian sources (a listing with one reading changed must be
# rejected), and a byte-for-byte rebuild.
add_test(NAME imedict.verify_chinese COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/imedict/verify-chinese)
set_tests_properties(imedict.verify_chinese PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
add_test(NAME imedict.verify_chinese_rejects_a_wrong_reading
  COMMAND sh -c "sed '3s/\tshi\t/\tsi\t/' \"$0\"/chinese-entries.txt > damaged-entries.txt && python3 \"$1\" \"$0\"/chinese.ftd damaged-entries.txt"
          ${ftcore_dir}/data ${CMAKE_SOURCE_DIR}/tools/imedict/verify-chinese
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(imedict.verify_chinese_rejects_a_wrong_reading PROPERTIES WILL_FAIL TRUE)
add_test(NAME imedict.rebuild_chinese COMMAND ${CMAKE_SOURCE_DIR}/tools/imedict/rebuild-check-chinese)
set_tests_properties(imedict.rebuild_chinese PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
