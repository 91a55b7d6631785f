vostrin_test(NAME data_admin_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/admin_regional_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/admin_national_test.cpp LIBS vostrin_data)
