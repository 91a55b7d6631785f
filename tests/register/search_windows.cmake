# The advanced search window, the named lists and the group commands, offscreen against a filled
# local database and a filled central one.
vostrin_test(NAME register_search_windows_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_windows_test.cpp
  LIBS vostrin_register vostrin_data)
