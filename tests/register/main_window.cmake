# The main window's frame, driven offscreen.
vostrin_test(NAME register_main_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_window_test.cpp LIBS vostrin_register)
