# The member's detail tabs and the data-aware controls, offscreen against a fresh local database and,
# for the national office, the central one.
vostrin_test(NAME register_detail_tabs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/detail_tabs_test.cpp ${CMAKE_CURRENT_LIST_DIR}/detail_tabs_central_test.cpp
  LIBS vostrin_register vostrin_data Qt6::Test)
