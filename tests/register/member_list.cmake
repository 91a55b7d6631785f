# The member list of the main window against real local and central databases, driven offscreen.
vostrin_test(NAME register_member_list_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/member_list_test.cpp LIBS vostrin_register vostrin_data)
