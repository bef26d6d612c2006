# Search: the road objects the road queries hand out and map matching and
# the route settings keep (CRutObject), and the same with the road's
# network record (CRutFullInfo).
list(APPEND VALDRIN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CRutObject.cpp ${CMAKE_CURRENT_LIST_DIR}/CRutFullInfo.cpp)
list(APPEND VALDRIN_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CRutObject_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CRutFullInfo_test.cpp)

# Road names of road objects on the Liechtenstein set the compiler writes:
# a program of its own, as it runs the built compiler.
find_package(nlohmann_json 3 REQUIRED)
corvane_test(RutObjectRoundTrip_tests PER_CASE HEAVY FIXTURES set.li dump.li
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RutObjectRoundTrip_test.cpp
  DEPS Valdrin nlohmann_json::nlohmann_json)
add_dependencies(RutObjectRoundTrip_tests mapmaker)
